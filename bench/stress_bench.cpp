// A fair day of faults: K counters, each a process of its own reaching the server through a relay
// of its own, sell random labels to random workers through the counter's own logic (in-memory
// controls, an operator who declines the statement and the sold-out release and confirms the
// rest). At random moments of their writes the relays' faults strike: the counter's process is
// killed (SIGKILL; it is started again and settles its journal at start), its line is cut (the
// server's side left open for a while, as a pulled cable leaves it) or goes silent for a while
// (past the call's deadline, or not); every so often the server itself is crashed. Each counter
// notes every outcome it told, from the completion's structured result and the settled writes,
// never from the notices' sentences. When the faults are done, every counter settles what is not
// known yet, and a read as SYSDBA compares each told outcome with the database.
//
// The parts: setting up (the stock, the database, the relays), driving (a counter's run, in its
// own process), injecting faults (the parent, at the relays), checking (FairDayChecks.h).
//
// Run on demand, as root (the crash needs it), alone on the machine:
//   build/bench/bench_stress [--counters K] [--faults F] [--seconds T] [--seed S] [--pause-ms P]
//                            [--crash-every C]
//   K counters (default 4); the day ends after F injected faults (default 1000) or T seconds
//   (default 300), whichever comes first; S seeds everything (printed); baskets are held 0..2P ms
//   before completion (default 50); the server is crashed every C seconds (default 30, 0 never).
// Exits non-zero when a check fails, when fewer than F faults struck, or when a counter does
// not end.
#include "FairDayChecks.h"
#include "core/Dialogs.h"
#include "core/GridTable.h"
#include "counter/SaleCounter.h"
#include "db/Catalogue.h"
#include "db/Connection.h"
#include "support/MemorySaleControls.h"
#include "support/Relay.h"
#include "support/TestDatabase.h"
#include "workers/WorkerDirectory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using qm::counter::BasketEntry;
using qm::counter::EntryOutcome;
using qm::counter::SaleCounter;
using qm::counter::SettledPurchase;
using qm::counter::WriteOutcome;

namespace {

// The stock: label keys 8001..8200, one article each, but every twentieth key (8010, 8030, ...)
// holds a corner sofa's left and right part under one key. 1 to 40 pieces per article: enough
// for a day of a thousand faults at the writes, while the articles with few pieces still run out
// under the counters' hands.
constexpr int kFirstKey = 8001;
constexpr int kKeys = 200;
constexpr int kMostPieces = 40;
// The worker list: IDs 5001..5040, each held by one worker only.
constexpr int kFirstWorker = 5001;
constexpr int kWorkers = 40;

constexpr int kMostCounters = 16;
constexpr int kMostLabelsPerPurchase = 3;
constexpr int kCompletionTries = 3;
constexpr unsigned long kRetryPauseMs = 200; // between completion tries after an error
constexpr int kCallTimeoutSeconds = 5;       // the counters' deadline: the shortest allowed
constexpr qint64 kSettleLimitMs = 90'000;    // a counter's last settling, at most
constexpr qint64 kEndGraceMs = 150'000;      // the day's end to every counter ended

bool pairedKey(int key) {
    return key % 20 == 10;
}

// The article names under a label key, in the order they are inserted.
QStringList articlesOf(int key) {
    if (pairedKey(key))
        return {QStringLiteral("Narożnik %1 lewy").arg(key),
                QStringLiteral("Narożnik %1 prawy").arg(key)};
    static const char* const kinds[] = {"Komoda dębowa", "Szafa przesuwna", "Fotel uszak",
                                        "Stół rozkładany", "Łóżko tapicerowane"};
    return {QStringLiteral("%1 %2").arg(QString::fromUtf8(kinds[key % 5])).arg(key)};
}

// Every label of the day is unique: the counter, its process's life and a sequence number.
QString labelText(int counter, int life, int seq, int key) {
    return QStringLiteral("%1-%2-%3/%4/1")
        .arg(counter, 2, 10, QLatin1Char('0'))
        .arg(life, 3, 10, QLatin1Char('0'))
        .arg(seq, 5, 10, QLatin1Char('0'))
        .arg(key);
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

QString field(QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    text.remove(QLatin1Char('\r'));
    return text;
}

struct Options {
    int counters = 4;
    int faults = 1000;
    int seconds = 300;
    quint32 seed = 0;
    bool seedGiven = false;
    int pauseMs = 50;
    int crashEvery = 30;
    // A counter's own run.
    int child = -1;
    int life = 0;
    qm::db::DeploymentSettings settings;
    QString journal, out;
};

[[noreturn]] void usage(const QString& problem) {
    std::fprintf(stderr,
                 "bench_stress: %s\nusage: bench_stress [--counters K] [--faults F] [--seconds T] "
                 "[--seed S] [--pause-ms P] [--crash-every C]\n",
                 problem.toLocal8Bit().constData());
    std::exit(2);
}

Options parseOptions(const QStringList& args) {
    Options o;
    const auto number = [&](qsizetype& i, int least, int most) {
        if (i + 1 >= args.size())
            usage(args[i] + QStringLiteral(" needs a value"));
        bool ok = false;
        const int n = args[++i].toInt(&ok);
        if (!ok || n < least || n > most)
            usage(QStringLiteral("%1 takes a whole number from %2 to %3")
                      .arg(args[i - 1])
                      .arg(least)
                      .arg(most));
        return n;
    };
    const auto text = [&](qsizetype& i) {
        if (i + 1 >= args.size())
            usage(args[i] + QStringLiteral(" needs a value"));
        return args[++i];
    };
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--counters"))
            o.counters = number(i, 1, kMostCounters);
        else if (a == QLatin1String("--faults"))
            o.faults = number(i, 0, 1'000'000);
        else if (a == QLatin1String("--seconds"))
            o.seconds = number(i, 1, 3600);
        else if (a == QLatin1String("--pause-ms"))
            o.pauseMs = number(i, 0, 60'000);
        else if (a == QLatin1String("--crash-every"))
            o.crashEvery = number(i, 0, 3600);
        else if (a == QLatin1String("--seed")) {
            bool ok = false;
            o.seed = text(i).toUInt(&ok);
            if (!ok)
                usage(QStringLiteral("--seed takes a whole number from 0 to 4294967295"));
            o.seedGiven = true;
        } else if (a == QLatin1String("--child"))
            o.child = number(i, 0, kMostCounters - 1);
        else if (a == QLatin1String("--life"))
            o.life = number(i, 0, 999);
        else if (a == QLatin1String("--port"))
            o.settings.port = text(i);
        else if (a == QLatin1String("--database"))
            o.settings.database = text(i);
        else if (a == QLatin1String("--user"))
            o.settings.user = text(i);
        else if (a == QLatin1String("--charset"))
            o.settings.charset = text(i);
        else if (a == QLatin1String("--journal"))
            o.journal = text(i);
        else if (a == QLatin1String("--out"))
            o.out = text(i);
        else
            usage(QStringLiteral("unknown option %1").arg(a));
    }
    if (o.child >= 0 && (o.out.isEmpty() || o.journal.isEmpty()))
        usage(QStringLiteral("a counter's run needs --out and --journal"));
    if (o.child >= 0) {
        // Only the loopback; the password comes in the environment, never on the command line.
        o.settings.server = QStringLiteral("127.0.0.1");
        o.settings.password = qEnvironmentVariable("QUELMORA_DB_PASSWORD");
        o.settings.timeoutSeconds = kCallTimeoutSeconds;
    }
    return o;
}

// ---------------------------------------------------------------------------------------------
// Driving: one counter's run (a child process). It notes each fact in its report as it happens,
// one line each, written through at once: a kill loses nothing it has told.

// The operator: declines the statement and the sold-out release, confirms the rest (finishing,
// cancelling, deleting an entry); counts the boxes it is shown.
class Operator : public qm::Questions {
public:
    qm::ModalResult messageDialog(const QString& message, qm::DialogKind,
                                  const QStringList&) override {
        if (message.startsWith(QStringLiteral("Czy zakończyć")) ||
            message.startsWith(QStringLiteral("Czy na pewno anulować")) ||
            message.startsWith(QStringLiteral("Czy na pewno usunąć")))
            return qm::ModalResult::Yes;
        return qm::ModalResult::No;
    }
    void information(const QString&) override { ++notices; }
    void errorReport(const QString& text) override {
        ++errors;
        lastError = text;
    }
    QString inputBox(const QString&, const QString&, const QString& defaultText) override {
        return defaultText;
    }

    long notices = 0, errors = 0;
    QString lastError;
};

class CounterRun {
public:
    explicit CounterRun(const Options& o)
        : index_(o.child), life_(o.life), pauseMs_(o.pauseMs), report_(o.out),
          connection_(o.settings), catalogue_(connection_),
          journal_(QDir(o.journal).filePath(QStringLiteral("niepewne-zakupy.json"))),
          recovery_(operator_, connection_, catalogue_, journal_),
          basketView_(SaleCounter::basketViewColumns()),
          checkView_(SaleCounter::checkViewColumns()),
          counter_(
              operator_, catalogue_, directory_, controls_, basketView_, checkView_, recovery_,
              [] {}, connection_.codec()) {
        std::seed_seq seq{o.seed, quint32(o.child) + 1, quint32(o.life)};
        rng_.seed(seq);
        if (!report_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            throw std::runtime_error("cannot write the report " + o.out.toStdString());
        line({QStringLiteral("life"), QString::number(life_)});
        recovery_.setToldObserver([this](const QString&, const std::vector<SettledPurchase>& s) {
            for (const SettledPurchase& p : s)
                settled(p);
        });
        // The server may be down (crashed) or the line still cut: the start waits for it, as an
        // operator starting the program again would.
        const qint64 until = nowMs() + 60'000;
        for (;;) {
            try {
                connection_.open();
                const long before = operator_.errors + operator_.notices;
                directory_.load(catalogue_, operator_);
                if (directory_.workerCount() == kWorkers &&
                    operator_.errors + operator_.notices == before)
                    break;
            } catch (const std::exception&) {
            }
            if (nowMs() > until)
                throw std::runtime_error("the counter could not start within 60 s");
            QThread::msleep(200);
        }
        counter_.cxSellTabSheetShow();
        where_ = QStringLiteral("start");
        recovery_.settleAtStart();
    }

    // Sells until the day's end, then settles what is not known yet.
    void run() {
        while (!last_)
            purchase();
        where_ = QStringLiteral("close");
        const qint64 until = nowMs() + kSettleLimitMs;
        for (;;) {
            counter_.settleBeforeClose(true);
            bool left = true;
            try {
                left = !recovery_.leftovers().empty();
            } catch (const std::exception&) {
            }
            if (!left || nowMs() > until)
                break;
            QThread::msleep(500);
        }
        line({QStringLiteral("end")});
    }

    void anomaly(const QString& text) { line({QStringLiteral("anomaly"), field(text)}); }

private:
    void line(const QStringList& fields) {
        const QByteArray l = (fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8();
        if (report_.write(l) != l.size())
            throw std::runtime_error("cannot write the report");
    }

    void fact(const QString& label, const QString& article, const char* told, qint32 buyer,
              const QString& key = {}) {
        line({QStringLiteral("fact"), label, article, QString::fromLatin1(told),
              QString::number(buyer), key, where_});
    }

    void settled(const SettledPurchase& s) {
        if (!s.record.unreadable.isEmpty())
            return anomaly(QStringLiteral("unreadable journal record: ") + s.reason);
        const char* told =
            s.outcome == WriteOutcome::Recorded || s.outcome == WriteOutcome::Released ? "R"
            : s.outcome == WriteOutcome::NotRecorded                                   ? "N"
                                                                                       : "U";
        if (s.outcome == WriteOutcome::Released)
            anomaly(QStringLiteral("a write settled as released, though nobody released it"));
        if (*told == 'R')
            toldRecorded_ << s.record.labelText;
        fact(s.record.labelText, s.record.articleName, told, s.record.buyer, s.record.key);
    }

    // Asks the day whether to write; the answer may arm a fault at this counter's relay, or say
    // that the day is over (this write is the last, and without faults).
    void beginWrite(size_t entries) {
        std::printf("write %zu\n", entries);
        std::fflush(stdout);
        char word[16] = {};
        if (!std::fgets(word, sizeof word, stdin))
            throw std::runtime_error("the day ended without a word");
        if (std::strncmp(word, "last", 4) == 0)
            last_ = true;
    }
    void endWrite() {
        std::printf("done\n");
        std::fflush(stdout);
        char word[16] = {};
        if (!std::fgets(word, sizeof word, stdin))
            throw std::runtime_error("the day ended without a word");
    }

    void guarded(const std::function<void()>& handler) {
        const long before = operator_.errors;
        qm::runGuarded(operator_, handler);
        if (operator_.errors != before)
            line({QStringLiteral("error"), where_, field(operator_.lastError.section('\n', 0, 0))});
    }

    void purchase() {
        buyer_ =
            std::uniform_int_distribution<int>(kFirstWorker, kFirstWorker + kWorkers - 1)(rng_);
        controls_.chooseSellMode();
        where_ = QStringLiteral("scan");
        guarded([&] { counter_.SellRadioButtonClick(); });
        controls_.workerId = QString::number(buyer_);
        guarded([&] { counter_.WorkerIDEditKeyPress(SaleCounter::kEnter); });
        const int labels = std::uniform_int_distribution<int>(1, kMostLabelsPerPurchase)(rng_);
        for (int n = 0; n < labels; ++n) {
            const int key =
                std::uniform_int_distribution<int>(kFirstKey, kFirstKey + kKeys - 1)(rng_);
            controls_.productId = labelText(index_, life_, ++seq_, key);
            guarded([&] { counter_.ProductIDEditKeyPress(SaleCounter::kEnter); });
        }
        if (pauseMs_ > 0 && !counter_.arrayForShoppingProcess().empty())
            QThread::msleep(std::uniform_int_distribution<unsigned long>(
                0, 2 * static_cast<unsigned long>(pauseMs_))(rng_));
        // What the operator does when a completion leaves entries in the basket (an error, or an
        // earlier write not known yet): completes again, deletes an entry, cancels and scans the
        // same labels again for the same worker, or gives the purchase up.
        int scannedAgain = 0;
        for (int attempt = 1; !counter_.arrayForShoppingProcess().empty(); ++attempt) {
            if (attempt > kCompletionTries)
                break;
            if (attempt > 1) {
                QThread::msleep(kRetryPauseMs);
                const int choice = std::uniform_int_distribution<int>(0, 9)(rng_);
                if (choice < 2 && counter_.arrayForShoppingProcess().size() > 1) {
                    deleteFirst();
                } else if (choice < 4 && scannedAgain < 2) {
                    ++scannedAgain;
                    scanAgain();
                } else if (choice < 5) {
                    line({QStringLiteral("choice"), QStringLiteral("give up")});
                    break;
                } else {
                    line({QStringLiteral("choice"), QStringLiteral("complete again")});
                }
                if (counter_.arrayForShoppingProcess().empty())
                    break;
            }
            complete();
        }
        if (!counter_.arrayForShoppingProcess().empty())
            cancel();
        else if (controls_.sell) // nothing was taken into the basket: nothing to write or settle
            guarded([&] { counter_.CancelCurrentSellingButtonClick(); });
    }

    // The first entry deleted. It leaves the basket unrecorded by any write of its own not
    // settled here: those are told by the settling, after this.
    void deleteFirst() {
        const BasketEntry entry = counter_.arrayForShoppingProcess().front();
        beginWrite(1);
        where_ = QStringLiteral("delete");
        fact(entry.labelText, entry.articleName, "N", buyer_);
        basketView_.setSelectionSource([] { return std::optional<int>(0); });
        guarded([&] { counter_.DeleteCurrentSummaryPositionButtonClick(); });
        basketView_.setSelectionSource({});
        line({QStringLiteral("choice"), QStringLiteral("delete")});
        endWrite();
    }

    // The purchase cancelled, and its labels scanned again for the same worker, who still stands
    // at the counter: those the cancel did not tell recorded ("nie skanuj go ponownie").
    void scanAgain() {
        const std::vector<BasketEntry> basket = counter_.arrayForShoppingProcess();
        toldRecorded_.clear();
        cancel();
        line({QStringLiteral("choice"), QStringLiteral("scan again")});
        controls_.chooseSellMode();
        where_ = QStringLiteral("scan");
        guarded([&] { counter_.SellRadioButtonClick(); });
        controls_.workerId = QString::number(buyer_);
        guarded([&] { counter_.WorkerIDEditKeyPress(SaleCounter::kEnter); });
        QSet<QString> labels;
        for (const BasketEntry& e : basket) {
            if (labels.contains(e.labelText) || toldRecorded_.contains(e.labelText))
                continue;
            labels << e.labelText;
            controls_.productId = e.labelText;
            guarded([&] { counter_.ProductIDEditKeyPress(SaleCounter::kEnter); });
        }
    }

    void complete() {
        const std::vector<BasketEntry> basket = counter_.arrayForShoppingProcess();
        beginWrite(basket.size());
        where_ = QStringLiteral("completion");
        for (const BasketEntry& e : basket)
            line({QStringLiteral("sent"), e.labelText, e.articleName, QString::number(buyer_)});
        const qint64 start = nowMs();
        guarded([&] { counter_.FinalizeSellButtonClick(); });
        const qint64 took = nowMs() - start;
        const auto& result = counter_.lastCompletion();
        for (const auto& r : result.entries) {
            for (const SettledPurchase& s : r.earlier)
                settled(s);
            const QString& label = r.entry.labelText;
            const QString& article = r.entry.articleName;
            switch (r.outcome) {
            case EntryOutcome::Recorded:
            case EntryOutcome::StandsForEarlierBuyer:
                fact(label, article, "R", r.buyer);
                break;
            case EntryOutcome::ReleasedSince:
                anomaly(QStringLiteral("an entry stood and was released, though nobody released "
                                       "it"));
                fact(label, article, "R", r.buyer);
                break;
            case EntryOutcome::SoldOut:
            case EntryOutcome::Refused:
                fact(label, article, "N", r.buyer);
                break;
            case EntryOutcome::NotKnownYet:
                fact(label, article, "U", r.buyer);
                break;
            case EntryOutcome::NotReached:
                break; // as it was: nothing told of it
            }
        }
        line({QStringLiteral("try"), QString::number(took),
              counter_.arrayForShoppingProcess().empty() ? QStringLiteral("1")
                                                         : QStringLiteral("0")});
        endWrite();
    }

    // The purchase given up. The entries leave the basket unrecorded by any write of their own
    // that is not settled here: those are told by the settling, after this.
    void cancel() {
        const std::vector<BasketEntry> basket = counter_.arrayForShoppingProcess();
        beginWrite(basket.size());
        where_ = QStringLiteral("cancel");
        for (const BasketEntry& e : basket)
            fact(e.labelText, e.articleName, "N", buyer_);
        guarded([&] { counter_.CancelCurrentSellingButtonClick(); });
        if (!counter_.arrayForShoppingProcess().empty() || controls_.sell)
            anomaly(QStringLiteral("cancelling did not empty the basket"));
        endWrite();
    }

    int index_, life_, pauseMs_;
    bool last_ = false;
    std::mt19937 rng_;
    QFile report_;
    Operator operator_;
    qm::db::Connection connection_;
    qm::db::Catalogue catalogue_;
    qm::workers::WorkerDirectory directory_;
    qm::counter::PurchaseJournal journal_;
    qm::counter::PurchaseRecovery recovery_;
    qm::test::MemorySaleControls controls_;
    qm::GridTable basketView_;
    qm::GridTable checkView_;
    SaleCounter counter_;
    QString where_ = QStringLiteral("start");
    qint32 buyer_ = 0;
    int seq_ = 0;
    QSet<QString> toldRecorded_; // labels the last settling told recorded
};

int runCounter(const Options& o) {
    std::unique_ptr<CounterRun> run;
    try {
        run = std::make_unique<CounterRun>(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_stress: counter %d could not start: %s\n", o.child, e.what());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    try {
        run->run();
    } catch (const std::exception& e) {
        try {
            run->anomaly(QStringLiteral("stopped: ") + QString::fromUtf8(e.what()));
        } catch (const std::exception&) {
        }
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Setting up.

struct Article {
    int key;
    QString name;
    int pieces;
};

QString makeStock(std::mt19937& rng, std::vector<Article>& articles) {
    QString sql;
    std::uniform_int_distribution<int> pieces(1, kMostPieces);
    for (int key = kFirstKey; key < kFirstKey + kKeys; ++key)
        for (const QString& name : articlesOf(key)) {
            articles.push_back({key, name, pieces(rng)});
            sql += QStringLiteral("INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, NAME_OF_FABRIC, "
                                  "NAME_OF_CORPUS, AMOUNT, QBM, PRICE) VALUES (%1, 'S-%1', "
                                  "'%2', 'Tkanina %1', 'Korpus %1', %3, 1.25, 899);\n")
                       .arg(key)
                       .arg(name)
                       .arg(articles.back().pieces);
        }
    static const char* const names[] = {"Anna", "Piotr", "Zofia", "Łukasz", "Małgorzata"};
    static const char* const surnames[] = {"Kowalska", "Wiśniewski", "Wójcik", "Żak", "Nowak"};
    for (int n = 0; n < kWorkers; ++n)
        sql += QStringLiteral("INSERT INTO WORKERS (REFERENCE_NUMBER, NAME, SURNAME, ADDRESS) "
                              "VALUES (%1, '%2', '%3', 'Jasienica');\n")
                   .arg(kFirstWorker + n)
                   .arg(QString::fromUtf8(names[n % 5]), QString::fromUtf8(surnames[n / 8 % 5]));
    return sql;
}

// The value lines of an isql list-mode answer whose one column is called ROW_TEXT.
QStringList rowTexts(const QString& answer) {
    static const QString column = QStringLiteral("ROW_TEXT");
    QStringList rows;
    for (const QString& l : answer.split(QLatin1Char('\n')))
        if (l.startsWith(column) && (l.size() == column.size() || l.at(column.size()).isSpace()))
            rows << l.mid(column.size()).trimmed();
    return rows;
}

// Article name -> (amount, standing purchases), read as SYSDBA.
std::map<QString, int> amounts(const qm::test::TestDatabase& db) {
    std::map<QString, int> out;
    for (const QString& r : rowTexts(
             db.query(QStringLiteral("SELECT NAME || '|' || AMOUNT AS ROW_TEXT FROM ARTICLES;")))) {
        out[r.section(QLatin1Char('|'), 0, 0)] = r.section(QLatin1Char('|'), 1, 1).toInt();
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Injecting faults: at a counter's relay, at a random packet of its write.

enum FaultKind { Kill, Cut, ShortSilence, LongSilence, Crash, kFaultKinds };
const char* const kFaultNames[kFaultKinds] = {
    "counter killed (SIGKILL)", "line cut, the server's side left open a while",
    "line silent below the deadline", "line silent past the deadline", "server crashed"};

struct Faults {
    std::atomic<long> struck[kFaultKinds] = {};
    long total() const {
        long n = 0;
        for (const auto& s : struck)
            n += s.load();
        return n;
    }
};

// One counter as the day sees it: its process, its relay, its line's pending repairs.
struct Station {
    int index = 0;
    int life = 0;
    std::unique_ptr<qm::test::Relay> relay;
    std::unique_ptr<QProcess> process;
    std::atomic<pid_t> pid{0};
    std::atomic<bool> killedByUs{false};
    std::atomic<qint64> silentUntil{0}, releaseAt{0};
    bool ready = false, ended = false;
    int restarts = 0, unexpectedEnds = 0;
    QByteArray pending; // a partial line of its output
};

class Day {
public:
    Day(const Options& o, const qm::test::TestDatabase& db, QString dir)
        : o_(o), settings_(db.settings()), dir_(std::move(dir)), rng_(o.seed ^ 0x5eedu) {
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("QUELMORA_DB_PASSWORD"), settings_.password);
        for (int i = 0; i < o.counters; ++i) {
            auto s = std::make_unique<Station>();
            s->index = i;
            s->relay = std::make_unique<qm::test::Relay>(quint16(settings_.port.toUInt()));
            QDir(dir_).mkpath(QStringLiteral("journal-%1").arg(i));
            stations_.push_back(std::move(s));
        }
    }

    int run() {
        for (auto& s : stations_)
            start(*s);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [this] { onTick(); });
        tick.start(20);
        startedAt_ = nowMs();
        while (!std::all_of(stations_.begin(), stations_.end(),
                            [](const auto& s) { return s->ended; })) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            if (ending_ && nowMs() > endedAt_ + kEndGraceMs)
                break;
        }
        tick.stop();
        if (crash_.joinable())
            crash_.join();
        int stuck = 0;
        for (auto& s : stations_)
            if (!s->ended) {
                ++stuck;
                s->process->kill();
                s->process->waitForFinished(10'000);
            }
        return stuck;
    }

    const Faults& faults() const { return faults_; }
    double seconds() const { return double(endedAt_ - startedAt_) / 1000.0; }
    bool reachedFaults() const { return faults_.total() >= o_.faults; }
    QString report(int i) const { return QDir(dir_).filePath(QStringLiteral("counter-%1").arg(i)); }
    const std::vector<std::unique_ptr<Station>>& stations() const { return stations_; }
    long arms() const { return arms_; }
    long writes() const { return writes_; }

private:
    void start(Station& s) {
        s.process = std::make_unique<QProcess>();
        QProcess& p = *s.process;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setProcessEnvironment(env_);
        QObject::connect(&p, &QProcess::readyReadStandardOutput, [this, &s] { onOutput(s); });
        QObject::connect(
            &p, &QProcess::finished,
            [this, &s](int code, QProcess::ExitStatus status) { onFinished(s, code, status); });
        s.ready = false;
        s.pending.clear();
        s.killedByUs = false;
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"),
                 QString::number(s.index),
                 QStringLiteral("--life"),
                 QString::number(s.life),
                 QStringLiteral("--port"),
                 QString::number(s.relay->port()),
                 QStringLiteral("--database"),
                 settings_.database,
                 QStringLiteral("--user"),
                 settings_.user,
                 QStringLiteral("--charset"),
                 settings_.charset,
                 QStringLiteral("--seed"),
                 QString::number(o_.seed),
                 QStringLiteral("--pause-ms"),
                 QString::number(o_.pauseMs),
                 QStringLiteral("--journal"),
                 QDir(dir_).filePath(QStringLiteral("journal-%1").arg(s.index)),
                 QStringLiteral("--out"),
                 report(s.index)});
        if (!p.waitForStarted(10'000))
            throw std::runtime_error("a counter could not be started");
        s.pid = pid_t(p.processId());
    }

    void onFinished(Station& s, int code, QProcess::ExitStatus status) {
        s.pid = 0;
        s.relay->disarm();
        if (ending_ && status == QProcess::NormalExit && code == 0) {
            s.ended = true;
            return;
        }
        if (!s.killedByUs)
            ++s.unexpectedEnds;
        if (s.restarts >= 900 || s.unexpectedEnds > 20) {
            s.ended = true;
            return;
        }
        // Started again at once, as the operator would: it settles its journal at start.
        ++s.restarts;
        ++s.life;
        s.process.release()->deleteLater();
        start(s);
    }

    void onOutput(Station& s) {
        s.pending += s.process->readAllStandardOutput();
        for (qsizetype nl; (nl = s.pending.indexOf('\n')) >= 0;) {
            const QByteArray l = s.pending.left(nl).trimmed();
            s.pending.remove(0, nl + 1);
            if (l == "ready")
                s.ready = true;
            else if (l.startsWith("write "))
                onWrite(s, l.mid(6).toInt());
            else if (l == "done") {
                s.relay->disarm();
                s.process->write("ok\n");
            }
        }
    }

    void onWrite(Station& s, int entries) {
        if (ending_) {
            s.process->write("last\n");
            return;
        }
        ++writes_;
        std::bernoulli_distribution strike(0.7);
        if (strike(rng_)) {
            // A completion of n entries turns about n times (one committed call an entry, and
            // a start of the committing transaction after an attach; settling an earlier write
            // takes a few more); the fault strikes after one of its requests, chosen evenly.
            const int at = std::uniform_int_distribution<int>(1, std::max(1, entries) + 1)(rng_);
            const int roll = std::uniform_int_distribution<int>(0, 99)(rng_);
            const FaultKind kind = roll < 30   ? Kill
                                   : roll < 65 ? Cut
                                   : roll < 90 ? ShortSilence
                                               : LongSilence;
            const int releaseMs = std::uniform_int_distribution<int>(0, 2000)(rng_);
            const int silentMs = kind == LongSilence
                                     ? std::uniform_int_distribution<int>(5500, 6500)(rng_)
                                     : std::uniform_int_distribution<int>(50, 1500)(rng_);
            Station* st = &s;
            s.relay->armAfterRequests(at, [this, st, kind, releaseMs, silentMs] {
                switch (kind) {
                case Kill:
                    if (const pid_t pid = st->pid; pid > 0) {
                        st->killedByUs = true;
                        ::kill(pid, SIGKILL);
                    }
                    break;
                case Cut:
                    st->relay->cutWorkstations();
                    st->releaseAt = nowMs() + releaseMs;
                    break;
                case ShortSilence:
                case LongSilence:
                    st->relay->silence(true);
                    st->silentUntil = nowMs() + silentMs;
                    break;
                default:
                    break;
                }
                ++faults_.struck[kind];
            });
            ++arms_;
        }
        s.process->write("go\n");
    }

    void onTick() {
        const qint64 now = nowMs();
        for (auto& s : stations_) {
            if (const qint64 at = s->silentUntil; at > 0 && (ending_ || now >= at)) {
                s->silentUntil = 0;
                s->relay->silence(false);
            }
            if (const qint64 at = s->releaseAt; at > 0 && (ending_ || now >= at)) {
                s->releaseAt = 0;
                s->relay->releaseServerSides();
            }
        }
        const bool allReady = std::all_of(stations_.begin(), stations_.end(),
                                          [](const auto& s) { return s->ready || s->ended; });
        if (!ending_ && o_.crashEvery > 0 && allReady && !crashing_ &&
            now - lastCrash_ >= qint64(o_.crashEvery) * 1000) {
            if (crash_.joinable())
                crash_.join();
            crashing_ = true;
            lastCrash_ = now;
            crash_ = std::thread([this] {
                QProcess p;
                p.setProcessChannelMode(QProcess::ForwardedChannels);
                p.start(
                    QStringLiteral("bash"),
                    {qm::test::sourceDir() + QStringLiteral("/tests/support/firebird-server.sh"),
                     QStringLiteral("crash")});
                if (p.waitForStarted(10'000) && p.waitForFinished(60'000) &&
                    p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                    ++faults_.struck[Crash];
                else
                    crashFailed_ = true;
                crashing_ = false;
            });
        }
        if (!ending_ && (faults_.total() >= o_.faults || now - startedAt_ >= o_.seconds * 1000LL)) {
            ending_ = true;
            endedAt_ = now;
            for (auto& s : stations_) {
                s->relay->disarm();
                s->relay->silence(false);
                s->relay->releaseServerSides();
            }
        }
    }

    const Options& o_;
    qm::db::DeploymentSettings settings_;
    QString dir_;
    std::mt19937 rng_;
    QProcessEnvironment env_;
    std::vector<std::unique_ptr<Station>> stations_;
    Faults faults_;
    bool ending_ = false;
    qint64 startedAt_ = 0, endedAt_ = 0, lastCrash_ = 0;
    long arms_ = 0, writes_ = 0;
    std::thread crash_;
    std::atomic<bool> crashing_{false};

public:
    std::atomic<bool> crashFailed_{false};
};

// ---------------------------------------------------------------------------------------------
// Checking: the counters' reports and the database, read as SYSDBA, through FairDayChecks.h.

struct Reports {
    qm::bench::fairday::Day day;
    long lives = 0, tries = 0, completed = 0, errors = 0, anomalies = 0, ended = 0;
    std::map<QString, long> told;    // "where told" -> count
    std::map<QString, long> choices; // what the operator did after a completion left entries
    std::vector<qint64> tryMs;
    QStringList anomalyTexts;
};

Reports readReports(const Day& d, int counters) {
    using qm::bench::fairday::Told;
    Reports r;
    for (int i = 0; i < counters; ++i) {
        QFile f(d.report(i));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        bool endedLast = false;
        for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            const QStringList c = l.split(QLatin1Char('\t'));
            if (c[0] == QLatin1String("fact") && c.size() == 7) {
                const Told t = c[3] == QLatin1String("R")   ? Told::Recorded
                               : c[3] == QLatin1String("N") ? Told::NotRecorded
                                                            : Told::NotKnownYet;
                r.day.facts.push_back({c[1], c[2], t, c[4].toInt(), c[5]});
                ++r.told[c[6] + QLatin1Char(' ') + c[3]];
            } else if (c[0] == QLatin1String("sent") && c.size() == 4)
                r.day.sent << qm::bench::fairday::entryOf(c[1], c[2]);
            else if (c[0] == QLatin1String("try") && c.size() == 3) {
                ++r.tries;
                r.completed += c[2] == QLatin1String("1") ? 1 : 0;
                r.tryMs.push_back(c[1].toLongLong());
            } else if (c[0] == QLatin1String("error"))
                ++r.errors;
            else if (c[0] == QLatin1String("choice") && c.size() == 2)
                ++r.choices[c[1]];
            else if (c[0] == QLatin1String("life")) {
                ++r.lives;
                endedLast = false;
            } else if (c[0] == QLatin1String("end"))
                endedLast = true;
            else if (c[0] == QLatin1String("anomaly")) {
                ++r.anomalies;
                r.anomalyTexts << QStringLiteral("counter %1: %2").arg(i).arg(c.value(1));
            }
        }
        r.ended += endedLast ? 1 : 0;
    }
    return r;
}

qm::bench::fairday::Database readDatabase(const qm::test::TestDatabase& db,
                                          const std::map<QString, int>& atStart) {
    qm::bench::fairday::Database out;
    for (const QString& r : rowTexts(db.query(QStringLiteral(
             "SELECT LABEL || '|' || NAME || '|' || COALESCE(USER_ID, 0) || '|' || "
             "COALESCE(WRITE_KEY, '') || '|' || IIF(CANCELLED_AT IS NULL, 'S', 'C') AS ROW_TEXT "
             "FROM PURCHASES;")))) {
        const QStringList c = r.split(QLatin1Char('|'));
        if (c.size() != 5)
            throw std::runtime_error("unreadable purchase row: " + r.toStdString());
        out.purchases.push_back({c[0], c[1], c[3], c[2].toInt(), c[4] == QLatin1String("C")});
    }
    const auto now = amounts(db);
    for (const auto& [article, pieces] : atStart) {
        const auto it = now.find(article);
        out.stock[article] = {pieces, it == now.end() ? -1000 : it->second};
    }
    return out;
}

double percentile(std::vector<qint64> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))]);
}

void printList(bool pass, const QString& what, const QStringList& details = {}) {
    std::printf("  %s  %s\n", pass ? "PASS" : "FAIL", what.toUtf8().constData());
    for (qsizetype i = 0; i < details.size() && i < 12; ++i)
        std::printf("          %s\n", details[i].toUtf8().constData());
    if (details.size() > 12)
        std::printf("          ... and %lld more\n", static_cast<long long>(details.size() - 12));
}

int runStress(Options o) {
    if (!o.seedGiven)
        o.seed = quint32(std::random_device{}());
    std::mt19937 rng(o.seed);

    // Setting up.
    qm::test::TestDatabase db(QStringLiteral("stress"));
    std::vector<Article> articles;
    db.sql(makeStock(rng, articles));
    const auto stored = amounts(db);
    std::map<QString, int> atStart;
    int pieces = 0;
    for (const Article& a : articles) {
        atStart[a.name] = a.pieces;
        pieces += a.pieces;
    }
    if (stored != atStart)
        throw std::runtime_error("the stock was not stored as made");
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no folder for the counters' journals and reports");
    std::printf("bench_stress: a fair day of faults: %d counters, up to %d faults or %d s, seed "
                "%u, baskets held 0..%d ms, the server crashed every %d s\n",
                o.counters, o.faults, o.seconds, o.seed, 2 * o.pauseMs, o.crashEvery);
    std::printf("stock: %d label keys, %zu articles, %d pieces; %d workers\n", kKeys,
                articles.size(), pieces, kWorkers);
    std::fflush(stdout);

    // Driving and injecting faults.
    Day day(o, db, dir.path());
    const int stuck = day.run();

    // Checking.
    const Reports r = readReports(day, o.counters);
    const auto findings = qm::bench::fairday::check(r.day, readDatabase(db, atStart));
    const Faults& f = day.faults();
    std::printf("the day: %.1f s of faults, %ld writes, %ld of them armed with a fault\n",
                day.seconds(), day.writes(), day.arms());
    std::printf("faults injected: %ld\n", f.total());
    for (int k = 0; k < kFaultKinds; ++k)
        std::printf("  %6ld  %s\n", f.struck[k].load(), kFaultNames[k]);
    long restarts = 0, unexpected = 0;
    for (const auto& s : day.stations()) {
        restarts += s->restarts;
        unexpected += s->unexpectedEnds;
    }
    std::printf("counter processes: %ld lives (%ld restarts; %ld ended on their own)\n", r.lives,
                restarts, unexpected);
    std::printf("completions: %ld tries, %ld emptied the basket, median %.0f ms, 95th pct. %.0f "
                "ms; error reports %ld\n",
                r.tries, r.completed, percentile(r.tryMs, 0.5), percentile(r.tryMs, 0.95),
                r.errors);
    std::printf("the operator, after a completion that left entries:");
    for (const auto& [what, n] : r.choices)
        std::printf(" %s %ld;", what.toUtf8().constData(), n);
    std::printf("\n");
    std::printf("outcomes told (where, R recorded / N not recorded / U not known yet):");
    for (const auto& [what, n] : r.told)
        std::printf(" %s %ld;", what.toUtf8().constData(), n);
    std::printf("\nentries: %ld, recorded %ld, not recorded %ld; settled writes checked by key "
                "%ld; sent and never told (the counter killed first) %ld, of them standing %ld\n",
                findings.entries, findings.recorded, findings.notRecorded, findings.keysChecked,
                findings.untold, findings.untoldStanding);

    std::printf("checks (read as SYSDBA):\n");
    bool ok = true;
    const auto add = [&](bool pass, const QString& what, const QStringList& details = {}) {
        printList(pass, what, details);
        ok = ok && pass;
    };
    add(day.reachedFaults(),
        QStringLiteral("%1 faults injected, %2 asked for").arg(f.total()).arg(o.faults));
    add(!day.crashFailed_, QStringLiteral("every server crash came back"));
    add(stuck == 0 && r.ended == o.counters && unexpected == 0,
        QStringLiteral("every counter ended by itself and settled its journal (%1 of %2; %3 "
                       "stuck, %4 ended on their own)")
            .arg(r.ended)
            .arg(o.counters)
            .arg(stuck)
            .arg(unexpected));
    add(findings.disagreements.isEmpty(),
        QStringLiteral("every told outcome agrees with the database (%1 disagreements)")
            .arg(findings.disagreements.size()),
        findings.disagreements);
    add(findings.doubles.isEmpty(), QStringLiteral("no double sale"), findings.doubles);
    add(findings.belowZero.isEmpty(), QStringLiteral("no amount below 0"), findings.belowZero);
    add(findings.unbalanced.isEmpty(),
        QStringLiteral("pieces at the start = amount now + standing purchases, each article"),
        findings.unbalanced);
    add(findings.unsettled.isEmpty(),
        QStringLiteral("nothing left not known yet (%1)").arg(findings.unsettled.size()),
        findings.unsettled);
    add(r.anomalies == 0, QStringLiteral("no anomaly in the counters (%1)").arg(r.anomalies),
        r.anomalyTexts);
    add(findings.recorded > 0, QStringLiteral("the counters sold something"));
    std::printf("%s\n", ok ? "all checks passed" : "CHECKS FAILED");
    if (!ok) {
        dir.setAutoRemove(false);
        std::printf("the counters' reports and journals are kept in %s\n",
                    dir.path().toLocal8Bit().constData());
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench-stress"));
    const Options o = parseOptions(QCoreApplication::arguments());
    if (o.child >= 0)
        return runCounter(o);
    ::signal(SIGPIPE, SIG_IGN);
    try {
        return runStress(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_stress: %s\n", e.what());
    }
    return 1;
}
