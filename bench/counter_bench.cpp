// What the selling counter costs over the bare Firebird client, for its two database-bound
// operations: a scan in sell mode (lookup, basket, basket view) and the completion of a basket
// (one committed keyed call per entry). Both sides reach the server through one relay on the
// loopback, which counts the turns on the wire (a request and its answer) of each; completions
// of 1, 5 and 20 entries are measured straight through the relay and with the relay delaying each
// direction by 10 ms, a fair's Wi-Fi. A completion is timed from the operator's "TAK" to the
// finishing question, the wait the operator feels (the keys are noted on the disk before it).
// The bare loop records an entry with the fewest turns the protocol allows for the same
// purchase: TRY_WORKERS_PURCHASE with a key, sent with its statement in one call
// (execute-immediate) in a transaction kept open, which the server commits as each call ends.
// Run on demand: build/bench/bench_counter [iterations] [rounds] [delayed rounds]
//   iterations: scans (default 2000); rounds: completions of each size (default 30);
//   delayed rounds: completions of each size through the 10 ms line (default 4).
#include "BareAttachment.h"
#include "BenchSupport.h"
#include "core/Dialogs.h"
#include "core/GridTable.h"
#include "core/LabelKey.h"
#include "counter/SaleCounter.h"
#include "db/Catalogue.h"
#include "support/MemorySaleControls.h"
#include "support/Relay.h"
#include "support/TestDatabase.h"
#include "workers/WorkerDirectory.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Firebird;
using qm::bench::Clock;
using qm::bench::require;
using qm::bench::seconds;
using qm::bench::YesDialogs;
using qm::counter::SaleCounter;

namespace {

constexpr unsigned kWin1250 = 51;
constexpr int kBasketSize = 20;
constexpr int kFirstBasketKey = 990101;
constexpr qint32 kBuyer = 1001; // a demo worker whose ID is held by nobody else

std::string basketName(int k) {
    return "Komoda pomiarowa " + std::to_string(k + 1);
}
std::string basketLabel(int k) {
    return "12/" + std::to_string(kFirstBasketKey + k) + "/78";
}

// One attachment of the bare client, set up as the program sets up its own: a read-only
// read-committed no-wait transaction for lookups that is never committed, and a read-committed
// no-wait write transaction started for each write and committed right after it.
class BareClient : public qm::bench::BareAttachment {
public:
    explicit BareClient(const qm::db::DeploymentSettings& s) : BareAttachment(s) {
        lookup_ = att_->prepare(&st_, load_, 0, "SELECT * FROM GET_PRODUCT_INFO(?)", SQL_DIALECT_V6,
                                IStatement::PREPARE_PREFETCH_METADATA);
        lookupIn_ = textMessage({32});
        lookupInBuf_.resize(lookupIn_->getMessageLength(&st_));
        lookupOut_ = lookup_->getOutputMetadata(&st_);
        lookupOutBuf_.resize(lookupOut_->getMessageLength(&st_));
        const unsigned columns = lookupOut_->getCount(&st_);
        for (unsigned i = 0; i < columns; ++i) {
            const std::string alias = lookupOut_->getAlias(&st_, i);
            if (alias == qm::db::col::kName)
                nameColumn_ = int(i);
            else if (alias == qm::db::col::kAmount)
                amountColumn_ = int(i);
        }
        require(nameColumn_ >= 0 && amountColumn_ >= 0, "GET_PRODUCT_INFO has its columns");
        require((lookupOut_->getType(&st_, unsigned(nameColumn_)) & ~1u) == SQL_VARYING &&
                    (lookupOut_->getType(&st_, unsigned(amountColumn_)) & ~1u) == SQL_LONG,
                "GET_PRODUCT_INFO column types");

        // I_WRITE_KEY as text, I_USER_ID as an integer; I_ODWO_ID, I_LABEL, I_NAME as text, as
        // the program sends them; the answer's state as text.
        IMetadataBuilder* b = master_->getMetadataBuilder(&st_, 5);
        const unsigned lengths[] = {32, 0, 32, 200, 100};
        for (unsigned i = 0; i < 5; ++i) {
            if (i == 1) {
                b->setType(&st_, i, SQL_LONG + 1);
                b->setLength(&st_, i, sizeof(ISC_LONG));
                b->setScale(&st_, i, 0);
                continue;
            }
            b->setType(&st_, i, SQL_VARYING + 1);
            b->setLength(&st_, i, lengths[i]);
            b->setCharSet(&st_, i, kWin1250);
        }
        writeIn_ = b->getMetadata(&st_);
        b->release();
        writeInBuf_.resize(writeIn_->getMessageLength(&st_));
        writeOut_ = textMessage({32});
        writeOutBuf_.resize(writeOut_->getMessageLength(&st_));
        IXpbBuilder* tpb =
            master_->getUtilInterface()->getXpbBuilder(&st_, IXpbBuilder::TPB, nullptr, 0);
        for (auto tag : {isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait,
                         isc_tpb_autocommit})
            tpb->insertTag(&st_, tag);
        committing_ =
            att_->startTransaction(&st_, tpb->getBufferLength(&st_), tpb->getBuffer(&st_));
        tpb->dispose();
    }

    ~BareClient() {
        committing_->commit(&st_);
        writeOut_->release();
        writeIn_->release();
        lookupOut_->release();
        lookupIn_->release();
        lookup_->free(&st_);
    }

    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    // The scan's call: every row of the key fetched; returns the number of rows.
    int lookup(const std::string& key) {
        putText(lookupIn_, lookupInBuf_, 0, key);
        IResultSet* rs =
            lookup_->openCursor(&st_, load_, lookupIn_, lookupInBuf_.data(), lookupOut_, 0);
        int rows = 0;
        while (rs->fetchNext(&st_, lookupOutBuf_.data()) == IStatus::RESULT_OK)
            ++rows;
        rs->close(&st_);
        return rows;
    }

    // One recorded entry with the fewest turns the protocol allows: the keyed call that tests the
    // amount and records the purchase, sent with its statement, committed by the server as it
    // ends. True when it recorded the purchase.
    bool purchase(qint32 buyer, const std::string& key, const std::string& label,
                  const std::string& name) {
        fillPurchase(buyer, key, label, name);
        att_->execute(&st_, committing_, 0, kPurchaseSql, SQL_DIALECT_V6, writeIn_,
                      writeInBuf_.data(), writeOut_, writeOutBuf_.data());
        unsigned short len = 0;
        std::memcpy(&len, writeOutBuf_.data() + writeOut_->getOffset(&st_, 0), sizeof len);
        return std::string(reinterpret_cast<const char*>(writeOutBuf_.data()) +
                               writeOut_->getOffset(&st_, 0) + sizeof len,
                           len) == "RECORDED";
    }

private:
    static constexpr const char* kPurchaseSql =
        "EXECUTE PROCEDURE TRY_WORKERS_PURCHASE(?, ?, ?, ?, ?)";

    IMessageMetadata* textMessage(std::initializer_list<unsigned> lengths) {
        IMetadataBuilder* b = master_->getMetadataBuilder(&st_, unsigned(lengths.size()));
        unsigned i = 0;
        for (unsigned length : lengths) {
            b->setType(&st_, i, SQL_VARYING + 1);
            b->setLength(&st_, i, length);
            b->setCharSet(&st_, i, kWin1250);
            ++i;
        }
        IMessageMetadata* m = b->getMetadata(&st_);
        b->release();
        return m;
    }

    void putText(IMessageMetadata* m, std::vector<unsigned char>& buf, unsigned i,
                 const std::string& text) {
        const auto len = static_cast<unsigned short>(text.size());
        require(len <= m->getLength(&st_, i), "parameter text fits its message");
        const short notNull = 0;
        std::memcpy(buf.data() + m->getNullOffset(&st_, i), &notNull, sizeof notNull);
        unsigned char* at = buf.data() + m->getOffset(&st_, i);
        std::memcpy(at, &len, sizeof len);
        std::memcpy(at + sizeof len, text.data(), len);
    }

    void fillPurchase(qint32 buyer, const std::string& key, const std::string& label,
                      const std::string& name) {
        static const char digits[] = "0123456789ABCDEF";
        std::string writeKey(32, '0');
        for (char& c : writeKey)
            c = digits[keyBits_() & 15];
        putText(writeIn_, writeInBuf_, 0, writeKey);
        const short notNull = 0;
        std::memcpy(writeInBuf_.data() + writeIn_->getNullOffset(&st_, 1), &notNull,
                    sizeof notNull);
        const ISC_LONG id = buyer;
        std::memcpy(writeInBuf_.data() + writeIn_->getOffset(&st_, 1), &id, sizeof id);
        putText(writeIn_, writeInBuf_, 2, key);
        putText(writeIn_, writeInBuf_, 3, label);
        putText(writeIn_, writeInBuf_, 4, name);
    }

    IStatement* lookup_ = nullptr;
    IMessageMetadata* lookupIn_ = nullptr;
    IMessageMetadata* lookupOut_ = nullptr;
    std::vector<unsigned char> lookupInBuf_, lookupOutBuf_;
    int nameColumn_ = -1, amountColumn_ = -1;
    IMessageMetadata* writeIn_ = nullptr;
    IMessageMetadata* writeOut_ = nullptr;
    std::vector<unsigned char> writeInBuf_, writeOutBuf_;
    ITransaction* committing_ = nullptr;
    std::mt19937_64 keyBits_{std::random_device{}()};
};

// The counter of the sale tab with in-memory controls and views, as the window builds it.
struct Counter {
    Counter(qm::db::Connection& connection, qm::db::Catalogue& catalogue,
            qm::workers::WorkerDirectory& workers)
        : journal(journalDir.filePath(QStringLiteral("niepewne-zakupy.json"))),
          recovery(dialogs, connection, catalogue, journal),
          basketView(SaleCounter::basketViewColumns()), checkView(SaleCounter::checkViewColumns()),
          counter(dialogs, catalogue, workers, controls, basketView, checkView, recovery, [] {}) {
        counter.cxSellTabSheetShow();
    }
    void sellMode() {
        controls.chooseSellMode();
        counter.SellRadioButtonClick();
    }
    void scan(const QString& label) {
        controls.productId = label;
        counter.ProductIDEditKeyPress(SaleCounter::kEnter);
    }

    YesDialogs dialogs;
    // Each write is noted here before it is sent, as at the counter.
    QTemporaryDir journalDir;
    qm::counter::PurchaseJournal journal;
    qm::counter::PurchaseRecovery recovery;
    qm::test::MemorySaleControls controls;
    qm::GridTable basketView;
    qm::GridTable checkView;
    SaleCounter counter;
};

void benchScan(Counter& c, BareClient& bare, qm::test::Relay& relay, int iterations) {
    const QString label = QStringLiteral("12/990001/78");
    const std::string key = qm::labelKey(label).toStdString();
    long ourTurns = 0, bareTurns = 0;
    const auto oursOnce = [&] {
        const long turns = relay.turns();
        const auto start = Clock::now();
        c.scan(label);
        const double t = seconds(start);
        ourTurns += relay.turns() - turns;
        require(c.counter.arrayForShoppingProcess().size() == 2 && c.basketView.rows() == 2,
                "a scan puts both articles of the key into the basket");
        c.counter.CancelCurrentSellingButtonClick();
        c.sellMode();
        require(c.counter.arrayForShoppingProcess().empty(), "the basket is empty again");
        return t;
    };
    const auto bareOnce = [&] {
        const long turns = relay.turns();
        const auto start = Clock::now();
        const int rows = bare.lookup(key);
        const double t = seconds(start);
        bareTurns += relay.turns() - turns;
        require(rows == 2, "the bare lookup returns both articles");
        return t;
    };

    c.sellMode();
    for (int i = 0; i < 50; ++i) { // warm-up: statements prepared, pages cached
        oursOnce();
        bareOnce();
    }
    ourTurns = bareTurns = 0;
    // Rounds of scans of each side in turn, the order turning each round, so neither always
    // follows the other.
    constexpr int kRounds = 20;
    const int perRound = std::max(1, iterations / kRounds);
    double ours = 0, plain = 0;
    std::vector<double> ratios;
    for (int r = 0; r < kRounds; ++r) {
        double t[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const int side = (r + k) % 2;
            for (int i = 0; i < perRound; ++i)
                t[side] += side == 0 ? oursOnce() : bareOnce();
        }
        ours += t[0];
        plain += t[1];
        ratios.push_back(t[0] / t[1]);
    }
    std::sort(ratios.begin(), ratios.end());
    const int scans = perRound * kRounds;
    std::printf("scan in sell mode x %d (2 articles per key): counter %.1f us per scan, bare "
                "client lookup %.1f us, ratio %.2f; round by round (%d rounds): median %.2f, from "
                "%.2f to %.2f; turns on the wire per scan: counter %.2f, bare %.2f\n",
                scans, 1e6 * ours / scans, 1e6 * plain / scans, ours / plain, kRounds,
                ratios[ratios.size() / 2], ratios.front(), ratios.back(), double(ourTurns) / scans,
                double(bareTurns) / scans);
}

struct CompletionFigures {
    double ours = 0, bare = 0;          // seconds per completion, from the operator's "TAK"
    double ourTurns = 0, bareTurns = 0; // per recorded entry
    double clickTurns = 0;              // the counter's, per entry, from the click on
};

CompletionFigures benchCompletion(Counter& c, BareClient& bare, qm::test::Relay& relay, int size,
                                  int rounds, int& recorded) {
    std::vector<QString> labels;
    for (int k = 0; k < size; ++k)
        labels.push_back(QString::fromStdString(basketLabel(k)));

    long turns[3] = {0, 0, 0};
    Clock::time_point confirmed;
    long turnsConfirmed = 0;
    c.dialogs.answered = [&](const QString& question) {
        if (question == QStringLiteral("Czy zakończyć obecne zakupy?")) {
            turnsConfirmed = relay.turns();
            confirmed = Clock::now();
        }
    };
    const auto ours = [&] {
        c.sellMode();
        c.controls.workerId = QString::number(kBuyer);
        c.counter.WorkerIDEditKeyPress(SaleCounter::kEnter);
        for (const QString& label : labels)
            c.scan(label);
        require(c.counter.arrayForShoppingProcess().size() == size_t(size),
                "the basket holds all entries");
        const long questionsBefore = c.dialogs.questions;
        const long turnsBefore = relay.turns();
        c.counter.FinalizeSellButtonClick();
        const double t = seconds(confirmed);
        turns[0] += relay.turns() - turnsConfirmed;
        turns[2] += relay.turns() - turnsBefore;
        require(c.dialogs.questions - questionsBefore == 2, "both questions were asked");
        require(c.counter.arrayForShoppingProcess().empty() && c.counter.workerId().isEmpty(),
                "the completion recorded the basket and reset the counter");
        const auto& entries = c.counter.lastCompletion().entries;
        require(entries.size() == size_t(size) &&
                    std::all_of(entries.begin(), entries.end(),
                                [](const auto& e) {
                                    return e.outcome == qm::counter::EntryOutcome::Recorded;
                                }),
                "every entry's outcome is recorded");
        recorded += size;
        return t;
    };
    const auto bareLoop = [&] {
        const long turnsBefore = relay.turns();
        const auto start = Clock::now();
        for (int k = 0; k < size; ++k)
            require(bare.purchase(kBuyer, std::to_string(kFirstBasketKey + k), basketLabel(k),
                                  basketName(k)),
                    "the bare call records the purchase");
        const double t = seconds(start);
        turns[1] += relay.turns() - turnsBefore;
        recorded += size;
        return t;
    };

    ours(); // warm-up
    bareLoop();
    turns[0] = turns[1] = turns[2] = 0;
    CompletionFigures f;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) { // the order turns each round, so neither always goes first
            f.ours += ours();
            f.bare += bareLoop();
        } else {
            f.bare += bareLoop();
            f.ours += ours();
        }
    }
    c.dialogs.answered = nullptr;
    f.ours /= rounds;
    f.bare /= rounds;
    f.ourTurns = double(turns[0]) / rounds / size;
    f.bareTurns = double(turns[1]) / rounds / size;
    f.clickTurns = double(turns[2]) / rounds / size;
    return f;
}

void printCompletion(const char* line, int size, int rounds, const CompletionFigures& f) {
    std::printf("completion of %2d entries x %d, %s: counter %.2f ms (%.0f us per entry), "
                "bare client %.2f ms (%.0f us per entry), ratio %.2f; turns on the wire per "
                "recorded entry: counter %.2f (%.2f from the click), bare %.2f\n",
                size, rounds, line, 1e3 * f.ours, 1e6 * f.ours / size, 1e3 * f.bare,
                1e6 * f.bare / size, f.ours / f.bare, f.ourTurns, f.clickTurns, f.bareTurns);
}

int run(int iterations, int rounds, int delayedRounds) {
    qm::test::TestDatabase db(QStringLiteral("bench-counter"), true);
    QString articles =
        QStringLiteral("INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                       "(990001, 'B-1', 'Sofa pomiarowa L', 5, 1299);\n"
                       "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                       "(990001, 'B-2', 'Sofa pomiarowa P', 5, 1299);\n");
    for (int k = 0; k < kBasketSize; ++k)
        articles += QStringLiteral("INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) "
                                   "VALUES (%1, 'K-%2', '%3', 1000000, 349);\n")
                        .arg(kFirstBasketKey + k)
                        .arg(k + 1)
                        .arg(QString::fromStdString(basketName(k)));
    db.sql(articles);

    // Both sides reach the server through the same relay on the loopback.
    qm::test::Relay relay(quint16(db.settings().port.toUInt()));
    qm::db::DeploymentSettings settings = db.settings();
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = QString::number(relay.port());

    qm::db::Connection connection(settings);
    connection.open();
    qm::db::Catalogue catalogue(connection);
    qm::workers::WorkerDirectory workers;
    YesDialogs loadDialogs;
    workers.load(catalogue, loadDialogs);
    require(!workers.isEmpty() && loadDialogs.notices == 0, "the worker directory loads");

    Counter counter(connection, catalogue, workers);
    BareClient bare(settings);

    benchScan(counter, bare, relay, iterations);
    int recorded = 0;
    for (const int size : {1, 5, kBasketSize})
        printCompletion("straight through the relay", size, rounds,
                        benchCompletion(counter, bare, relay, size, rounds, recorded));
    relay.setDelay(10);
    for (const int size : {1, 5, kBasketSize})
        printCompletion("each direction delayed 10 ms", size, delayedRounds,
                        benchCompletion(counter, bare, relay, size, delayedRounds, recorded));
    relay.setDelay(0);
    require(counter.dialogs.notices == 0, "the counter showed no notice");

    const QString count = db.query(
        QStringLiteral(
            "SELECT COUNT(*) AS N FROM PURCHASES P JOIN ARTICLES A ON A.ARTICLE_ID = P.ARTICLE_ID "
            "WHERE A.ODWO_ID BETWEEN %1 AND %2;")
            .arg(kFirstBasketKey)
            .arg(kFirstBasketKey + kBasketSize - 1));
    const int inDatabase = count.simplified().section(QLatin1Char(' '), -1).toInt();
    std::printf("purchases recorded: %d in the database, %d expected\n", inDatabase, recorded);
    return inDatabase == recorded ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench-counter"));
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 30;
    const int delayedRounds = argc > 3 ? std::atoi(argv[3]) : 4;
    if (iterations <= 0 || rounds <= 0 || delayedRounds <= 0) {
        std::fprintf(stderr, "usage: bench_counter [iterations] [rounds] [delayed rounds]\n");
        return 2;
    }
    try {
        return run(iterations, rounds, delayedRounds);
    } catch (const FbException& e) {
        char text[1024];
        fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof text,
                                                                    e.getStatus());
        std::fprintf(stderr, "bench_counter: %s\n", text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_counter: %s\n", e.what());
    }
    return 1;
}
