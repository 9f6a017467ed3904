// A purchase write whose connection goes before its answer comes: the server may or may not have
// recorded it. The counter notes each write under a key of its own before sending it, and finds
// out by a fence on that key alone whether the write stands, whatever else happened to the
// worker's purchases meanwhile.
#include "HeldWrites.h"
#include "SaleHarness.h"
#include "db/DbError.h"
#include "db/FbClient.h"
#include "support/Relay.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <memory>
#include <thread>

using namespace qm::test;

namespace {

const QString kLostAdvice =
    QStringLiteral("Połączenie z serwerem bazy danych zostało przerwane. Sprawdź sieć i serwer "
                   "bazy danych, a potem powtórz czynność.");

// Where the line goes during a purchase write.
enum class Point {
    BeforeExecute,        // while the write's transaction starts: nothing of it reaches the server
    DuringExecute,        // the server shuts the attachment down: it cancels the write
    DuringExecuteCable,   // a pulled cable: the server finishes the procedure, keeps it open
    AfterServerCommitted, // the server commits while its answer cannot reach the workstation
    AfterCommit,          // the write was answered; the line goes afterwards
};

// A database of its own, since the tests shut the program's attachments down, and a relay between
// the station and the server.
class LostWrite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new TestDatabase("lostwrite");
        QString workers;
        for (int w = 930; w <= 979; ++w)
            workers += QStringLiteral("INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (%1, "
                                      "'Pracownik %1');\n")
                           .arg(w);
        db_->sql(workers + "INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (999, 'Inny');");
        directory_ = new qm::workers::WorkerDirectory(loadedDirectory(*db_));
        held_ = new HeldWrites(*db_);
    }
    static void TearDownTestSuite() {
        delete held_;
        delete directory_;
        delete db_;
    }

    qm::db::DeploymentSettings throughRelay() const {
        qm::db::DeploymentSettings s = db_->settings();
        s.port = QString::number(relay.port());
        return s;
    }

    // Completes the purchase while the line goes at the point; the completion's lost-connection
    // report is expected unless the write was answered. keepHeld: the hold stays on after the
    // line goes (a commit held past the moment the counter settles), until the test closes it.
    void completeLosing(SaleStation& s, Point point, bool keepHeld = false) {
        s.dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
        if (point == Point::AfterCommit) {
            EXPECT_TRUE(s.finalize());
            s.dialogs.verify();
            relay.cutWorkstations();
            return;
        }
        s.dialogs.expectError(kLostAdvice);
        const int gate = point == Point::BeforeExecute          ? 1
                         : point == Point::AfterServerCommitted ? 3
                                                                : 2;
        const qint64 before = held_->holds();
        held_->open(gate);
        std::thread breaker([&] {
            if (!waitUntil(20000, [&] { return held_->holds() > before; })) {
                ADD_FAILURE() << "the write was not held within 20 s";
            } else if (point == Point::DuringExecute) {
                db_->sql("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = 'QUELMORA';");
            } else {
                relay.cutWorkstations();
            }
            if (!keepHeld)
                held_->close();
        });
        EXPECT_FALSE(s.finalize());
        breaker.join();
        s.dialogs.verify();
    }

    static TestDatabase* db_;
    static qm::workers::WorkerDirectory* directory_;
    static HeldWrites* held_;
    Relay relay{3050};
};

TestDatabase* LostWrite::db_ = nullptr;
qm::workers::WorkerDirectory* LostWrite::directory_ = nullptr;
HeldWrites* LostWrite::held_ = nullptr;

// Each case sells the label "1/KEY/1" to its own worker, loses the write at a point, lets the
// server and other workstations change things, and completes again. In the end the standing
// purchases are exactly what the operator was told: every entry recorded once.
TEST_F(LostWrite, EntryIsRecordedOnceWhateverBecameOfTheLostWrite) {
    const QString other = QStringLiteral(
        "Te zakupy zostały zapisane dla pracownika wpisanego wtedy, gdy połączenie z bazą danych "
        "zostało przerwane, a nie dla obecnego pracownika %1:\n„Szezlong %2” (etykieta "
        "„1/%2/1”): pracownik %3");
    struct Case {
        const char* what;
        int key;
        Point point;
        bool cornerSofa; // a "Narożnik" under the same key, scanned with the same label
        // SQL after the scan, before the first completion, and after the loss; %1 stands for the
        // key, %2 for the worker.
        const char* before;
        const char* meanwhile;
        int workerAfter; // the worker confirmed before completing again; 0: the same
        bool otherBuyerNotice;
        const char* expected; // the standing purchases of the key, "%2" for the worker
    } cases[] = {
        {"lost before the execute", 9101, Point::BeforeExecute, false, "", "", 0, false,
         "%2|1/9101/1|Szezlong 9101"},
        {"lost during the execute, the server cancels it", 9102, Point::DuringExecute, false, "",
         "", 0, false, "%2|1/9102/1|Szezlong 9102"},
        {"the server committed, its answer lost", 9103, Point::AfterServerCommitted, false, "", "",
         0, false, "%2|1/9103/1|Szezlong 9103"},
        {"lost after the commit", 9104, Point::AfterCommit, false, "", "", 0, false,
         "%2|1/9104/1|Szezlong 9104"},
        {"the worker changed; the lost write stands for the earlier one", 9105,
         Point::AfterServerCommitted, false, "", "", 945, true, "%2|1/9105/1|Szezlong 9105"},
        {"the worker changed; the lost write does not stand", 9106, Point::DuringExecute, false, "",
         "", 945, false, "945|1/9106/1|Szezlong 9106"},
        {"another workstation sold the worker the label's other part meanwhile", 9107,
         Point::DuringExecute, false, "",
         "INSERT INTO ARTICLES (ODWO_ID, NAME, AMOUNT) VALUES (%1, 'Narożnik %1', 0);\n"
         "INSERT INTO PURCHASES (USER_ID, ARTICLE_ID, LABEL, NAME) SELECT %2, ARTICLE_ID, "
         "'1/%1/1', NAME FROM ARTICLES WHERE ODWO_ID = %1 AND NAME = 'Narożnik %1';",
         0, false, "%2|1/9107/1|Narożnik 9107\n%2|1/9107/1|Szezlong 9107"},
        {"the worker's earlier purchase of the label released meanwhile", 9108,
         Point::AfterServerCommitted, false,
         "INSERT INTO ARTICLES (ODWO_ID, NAME, AMOUNT) VALUES (9108, 'Narożnik 9108', 0);\n"
         "INSERT INTO PURCHASES (USER_ID, ARTICLE_ID, LABEL, NAME) SELECT %2, ARTICLE_ID, "
         "'1/9108/1', NAME FROM ARTICLES WHERE ODWO_ID = 9108 AND NAME = 'Narożnik 9108';",
         "UPDATE PURCHASES SET CANCELLED_AT = CURRENT_TIMESTAMP WHERE LABEL = '1/%1/1' AND "
         "NAME = 'Narożnik %1';",
         0, false, "%2|1/9108/1|Szezlong 9108"},
        {"one label, two articles: the first ran out and came back, the second's write lost", 9109,
         Point::DuringExecute, true,
         "UPDATE ARTICLES SET AMOUNT = 0 WHERE ODWO_ID = 9109 AND NAME = 'Narożnik 9109';\n"
         "INSERT INTO PURCHASES (USER_ID, ARTICLE_ID, LABEL, NAME) SELECT 999, ARTICLE_ID, "
         "'9109', NAME FROM ARTICLES WHERE ODWO_ID = 9109 AND NAME = 'Narożnik 9109';",
         "UPDATE PURCHASES SET CANCELLED_AT = CURRENT_TIMESTAMP WHERE USER_ID = 999 AND LABEL = "
         "'%1';\nUPDATE ARTICLES SET AMOUNT = 1 WHERE ODWO_ID = %1 AND NAME = 'Narożnik %1';",
         0, false, "%2|1/9109/1|Narożnik 9109\n%2|1/9109/1|Szezlong 9109"},
    };
    int worker = 930;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString w = QString::number(worker++);
        const QString key = QString::number(c.key);
        const auto fill = [&](const char* text) {
            return QString::fromUtf8(text)
                .replace(QLatin1String("%1"), key)
                .replace(QLatin1String("%2"), w);
        };
        // The corner sofa's part comes first under the key, so it is the first entry.
        db_->sql((c.cornerSofa ? article(c.key, "Narożnik " + key, 1) : QString()) +
                 article(c.key, "Szezlong " + key, 3));
        SaleStation s(throughRelay(), *directory_);
        s.chooseSellMode();
        s.confirmWorker(w);
        s.scan("1/" + key + "/1");
        if (*c.before)
            db_->sql(fill(c.before));
        completeLosing(s, c.point);
        if (c.point != Point::AfterCommit && c.point != Point::BeforeExecute) {
            ASSERT_EQ(s.journal.records().size(), 1u);
            EXPECT_EQ(s.journal.records().front().buyer, w.toInt());
        }
        if (*c.meanwhile)
            db_->sql(fill(c.meanwhile));

        if (c.point == Point::AfterCommit) {
            // The next sale attaches again without a word.
            db_->sql(article(c.key + 50, "Puf", 1));
            s.chooseSellMode();
            s.confirmWorker(w);
            s.scan(QString::number(c.key + 50));
        }
        if (c.workerAfter)
            s.confirmWorker(QString::number(c.workerAfter));
        // Once the server has committed, the write stands: wait for the commit to end.
        if (c.point == Point::AfterServerCommitted) {
            EXPECT_TRUE(waitUntil(20000, [&] { return standingOfKey(*db_, c.key).size() >= 1; }));
        }
        s.dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
        if (c.otherBuyerNotice)
            s.dialogs.expectInformation(other.arg(QString::number(c.workerAfter), key, w));
        EXPECT_TRUE(s.finalize());
        s.dialogs.verify();
        s.expectReset();
        EXPECT_EQ(standingOfKey(*db_, c.key).join('\n'), fill(c.expected));
        EXPECT_TRUE(s.journal.records().empty());
        relay.releaseServerSides();
    }
}

// A pulled cable leaves the server holding the lost write's transaction open, with its key and the
// article's row, until it notices the workstation is gone. Completing again meanwhile settles the
// lost write first: its key is held, so after a bounded wait the operator is told that it is not
// known yet, and the entry stays unwritten; once the server lets the write go, the entry is
// recorded once. The same while a commit that will stand is still held: the entry then leaves the
// basket as recorded.
TEST_F(LostWrite, OwnOpenWriteHoldingTheArticleIsNamedAsSuch) {
    const struct {
        const char* what;
        int key;
        Point point;
    } cases[] = {
        {"cable pulled during the execute", 9201, Point::DuringExecuteCable},
        {"cable pulled while the server commits", 9202, Point::AfterServerCommitted},
    };
    int worker = 940;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString w = QString::number(worker++);
        const QString key = QString::number(c.key);
        const QString name = "Szezlong " + key;
        db_->sql(article(c.key, name, 3));
        SaleStation s(throughRelay(), *directory_);
        s.chooseSellMode();
        s.confirmWorker(w);
        s.scan("1/" + key + "/1");
        // A held commit stays held until the test lets it go, after the cut.
        completeLosing(s, c.point, c.point == Point::AfterServerCommitted);

        s.dialogs.expectQuestion(kStatement, false)
            .expectQuestion(kFinish, true)
            .expectInformation(QStringLiteral("Tych pozycji nie zapisano teraz: serwer bazy danych "
                                              "wciąż kończy ich wcześniejszy zapis, przerwany "
                                              "utratą połączenia, i nie wiadomo jeszcze, czy "
                                              "zostanie zapisany. Zostają w koszyku; zakończ "
                                              "zakupy ponownie za chwilę:\n„%1” (etykieta "
                                              "„1/%2/1”)")
                                   .arg(name, key));
        EXPECT_TRUE(s.finalize());
        s.dialogs.verify();
        EXPECT_EQ(s.basket(), (Rows{{name, "1/" + key + "/1"}}));

        held_->close();
        relay.releaseServerSides();
        EXPECT_TRUE(waitUntil(20000, [&] { return programAttachments(*db_) <= 1; }));
        s.dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
        EXPECT_TRUE(s.finalize());
        s.dialogs.verify();
        EXPECT_EQ(standingOfKey(*db_, c.key), QStringList{w + "|1/" + key + "/1|" + name});
        EXPECT_TRUE(s.journal.records().empty());
    }
}

// The operator gives up on an entry whose write lost its answer: the counter asks the server and
// says exactly what became of it, whether the purchase is cancelled or the entry deleted.
TEST_F(LostWrite, DroppedEntryIsSettledAndNamedWithItsOutcome) {
    const struct {
        const char* what;
        int key;
        Point point;
        const char* question;
        void (qm::counter::SaleCounter::*handler)();
        const char* outcome;
        int standing;
    } drops[] = {
        {"cancelled, the write stands", 9301, Point::AfterServerCommitted,
         "Czy na pewno anulować obecne zakupy?",
         &qm::counter::SaleCounter::CancelCurrentSellingButtonClick,
         "ZAPISANY (nie skanuj go ponownie)", 1},
        {"deleted, the write was lost", 9302, Point::DuringExecute,
         "Czy na pewno usunąć zaznaczoną pozycję?",
         &qm::counter::SaleCounter::DeleteCurrentSummaryPositionButtonClick, "NIE ZAPISANY", 0},
    };
    int worker = 943;
    for (const auto& d : drops) {
        SCOPED_TRACE(d.what);
        const QString w = QString::number(worker++);
        const QString key = QString::number(d.key);
        db_->sql(article(d.key, "Szezlong " + key, 3));
        SaleStation s(throughRelay(), *directory_);
        s.chooseSellMode();
        s.confirmWorker(w);
        s.scan("1/" + key + "/1");
        completeLosing(s, d.point);
        if (d.point == Point::AfterServerCommitted) {
            EXPECT_TRUE(waitUntil(20000, [&] { return !standingOfKey(*db_, d.key).empty(); }));
        }
        s.basketView.setSelectionSource([] { return std::optional<int>(0); });
        s.dialogs.expectQuestion(QString::fromUtf8(d.question), true)
            .expectInformation(QStringLiteral("Połączenie z bazą danych zostało przerwane w "
                                              "trakcie zapisu tych zakupów. Sprawdzono je teraz "
                                              "w bazie danych:\npracownik %1: „Szezlong %2” "
                                              "(etykieta „1/%2/1”): %3")
                                   .arg(w, key, QString::fromUtf8(d.outcome)));
        s.run([&] { (s.counter.*d.handler)(); });
        s.dialogs.verify();
        EXPECT_TRUE(s.basket().empty());
        EXPECT_EQ(standingOfKey(*db_, d.key).size(), d.standing);
        EXPECT_TRUE(s.journal.records().empty());
        relay.releaseServerSides();
    }
}

} // namespace

namespace {

// The commit of a purchase is held in the server while the workstation's line is cut: the write
// is in the server's hands when the operator acts. Neither cancelling at this workstation nor a
// second program of the same user starting and closing may call it "NIE ZAPISANY": the first
// finds its key held and says it is not known yet, the second leaves the first's record alone.
// Once the commit lands, the record settles as what the database holds.
TEST_F(LostWrite, WriteStillInTheServersHandsIsNeverCalledNotRecorded) {
    const int key = 9401;
    const QString w = QStringLiteral("942");
    const QString name = QStringLiteral("Szezlong 9401");
    db_->sql(article(key, name, 3));
    SaleStation s(throughRelay(), *directory_);
    s.chooseSellMode();
    s.confirmWorker(w);
    s.scan("1/9401/1");
    completeLosing(s, Point::AfterServerCommitted, true);
    ASSERT_EQ(s.journal.records().size(), 1u);

    // A second program of the same user, on the same journal, starts and closes.
    {
        SaleStation other(throughRelay(), *directory_, s.journal.path());
        other.recovery.settleAtStart();
        other.run([&] { other.counter.settleBeforeClose(true); });
        other.dialogs.verify();
        EXPECT_EQ(other.journal.records().size(), 1u);
    }

    // Cancelling while the commit is still held: not known yet, the record stays.
    s.dialogs.expectQuestion(QStringLiteral("Czy na pewno anulować obecne zakupy?"), true)
        .expectInformation(QStringLiteral("Połączenie z bazą danych zostało przerwane w trakcie "
                                          "zapisu tych zakupów. Sprawdzono je teraz w bazie "
                                          "danych:\npracownik 942: „Szezlong 9401” (etykieta "
                                          "„1/9401/1”): nadal nie wiadomo, bo nie udało się "
                                          "sprawdzić (serwer bazy danych wciąż kończy ten "
                                          "zapis); zostaje w dzienniku stanowiska i zostanie "
                                          "sprawdzony przy następnym uruchomieniu programu"));
    s.run([&] { s.counter.CancelCurrentSellingButtonClick(); });
    s.dialogs.verify();
    EXPECT_EQ(s.journal.records().size(), 1u);

    // The commit lands; the close settles the record as recorded, exactly once.
    held_->close();
    EXPECT_TRUE(waitUntil(20000, [&] { return standingOfKey(*db_, key).size() == 1; }));
    s.dialogs.expectInformation(
        QStringLiteral("Połączenie z bazą danych zostało przerwane w trakcie zapisu tych "
                       "zakupów. Przed zamknięciem programu sprawdzono je w bazie danych:\n"
                       "pracownik 942: „Szezlong 9401” (etykieta „1/9401/1”): ZAPISANY (nie "
                       "skanuj go ponownie)"));
    s.run([&] { s.counter.settleBeforeClose(true); });
    s.dialogs.verify();
    EXPECT_TRUE(s.journal.records().empty());
    EXPECT_EQ(standingOfKey(*db_, key), QStringList{w + "|1/9401/1|" + name});
    relay.releaseServerSides();
}

} // namespace

namespace {

const QString kAtStart =
    QStringLiteral("Przy poprzedniej pracy programu połączenie z bazą danych zostało przerwane w "
                   "trakcie zapisu tych zakupów. Sprawdzono je teraz w bazie danych:");
const QString kAtClose =
    QStringLiteral("Połączenie z bazą danych zostało przerwane w trakcie zapisu tych zakupów. "
                   "Przed zamknięciem programu sprawdzono je w bazie danych:");
const QString kDropped =
    QStringLiteral("Połączenie z bazą danych zostało przerwane w trakcie zapisu tych zakupów. "
                   "Sprawdzono je teraz w bazie danych:");
const QString kRecorded = QStringLiteral("ZAPISANY (nie skanuj go ponownie)");
const QString kNotRecorded = QStringLiteral("NIE ZAPISANY");
const QString kStillHeld = QStringLiteral(
    "nadal nie wiadomo, bo nie udało się sprawdzić (serwer bazy danych wciąż kończy ten zapis); "
    "zostaje w dzienniku stanowiska i zostanie sprawdzony przy następnym uruchomieniu programu");
const QString kEarlierWriteHeld = QStringLiteral(
    "Tych pozycji nie zapisano teraz: serwer bazy danych wciąż kończy ich wcześniejszy zapis, "
    "przerwany utratą połączenia, i nie wiadomo jeszcze, czy zostanie zapisany. Zostają w "
    "koszyku; zakończ zakupy ponownie za chwilę:\n„%1” (etykieta „%2”)");

// Whether the server holds the key as fenced: no write with it can commit any more.
bool fenced(const TestDatabase& db, const QString& key) {
    return db
        .query(QStringLiteral("SELECT COUNT(*) AS N FROM WRITE_KEYS WHERE WRITE_KEY = '%1' AND "
                              "FENCED_AT IS NOT NULL;")
                   .arg(key))
        .contains(QRegularExpression("N\\s+1"));
}

// Every way the operator leaves a purchase whose write lost its answer, at every point the answer
// can be lost: before the execute (nothing reached the server), during it (the server shuts the
// attachment down and cancels the write), and with the commit held in the server past the moment
// the counter settles (the line cut, the answer lost). Whatever the path tells is what the
// database ends with once the hold is over: recorded, not recorded (the key fenced), or not known
// yet, in which case the record stays and the next start tells what it became. A termination
// signal cannot tell anybody: it leaves every record for the next start to tell.
//
// Cancelling with the commit held and deleting after the execute was cancelled are the tests
// above.
TEST_F(LostWrite, EveryPathTellsWhatTheDatabaseEndsWith) {
    enum class Path { Retry, Cancel, Delete, CloseTab, Signal, Start };
    const struct {
        Path path;
        const char* what;
    } paths[] = {{Path::Retry, "completed again"}, {Path::Cancel, "cancelled"},
                 {Path::Delete, "entry deleted"},  {Path::CloseTab, "the close tab"},
                 {Path::Signal, "a signal"},       {Path::Start, "killed, started again"}};
    const struct {
        Point point;
        const char* what;
    } points[] = {{Point::BeforeExecute, "lost before the execute"},
                  {Point::DuringExecute, "lost during the execute"},
                  {Point::AfterServerCommitted, "commit held past the settling, answer lost"}};
    QTemporaryDir journals;
    int n = 0;
    for (const auto& p : paths) {
        for (const auto& l : points) {
            if ((p.path == Path::Cancel && l.point == Point::AfterServerCommitted) ||
                (p.path == Path::Delete && l.point == Point::DuringExecute))
                continue;
            SCOPED_TRACE(std::string(p.what) + ", " + l.what);
            ++n;
            const int key = 9500 + n;
            const QString w = QString::number(950 + n);
            const QString name = QStringLiteral("Szezlong %1").arg(key);
            const QString label = QStringLiteral("1/%1/1").arg(key);
            const QString journalPath = journals.filePath(QStringLiteral("%1/x.json").arg(key));
            const auto told = [&](const QString& heading, const QString& outcome) {
                return heading + QStringLiteral("\npracownik %1: „%2” (etykieta „%3”): %4")
                                     .arg(w, name, label, outcome);
            };
            const bool sent = l.point != Point::BeforeExecute;
            const bool held = l.point == Point::AfterServerCommitted;
            const QString now = held ? kStillHeld : kNotRecorded;
            db_->sql(article(key, name, 3));

            auto s = std::make_unique<SaleStation>(throughRelay(), *directory_, journalPath);
            s->chooseSellMode();
            s->confirmWorker(w);
            s->scan(label);
            completeLosing(*s, l.point, held);
            ASSERT_EQ(s->journal.records().size(), sent ? 1u : 0u);
            const QString writeKey = sent ? s->journal.records().front().key : QString();

            switch (p.path) {
            case Path::Retry: {
                s->dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
                if (held)
                    s->dialogs.expectInformation(kEarlierWriteHeld.arg(name, label));
                EXPECT_TRUE(s->finalize());
                const auto& done = s->counter.lastCompletion();
                ASSERT_EQ(done.entries.size(), 1u);
                EXPECT_EQ(done.entries[0].outcome, held ? qm::counter::EntryOutcome::NotKnownYet
                                                        : qm::counter::EntryOutcome::Recorded);
                ASSERT_EQ(done.entries[0].earlier.size(), sent ? 1u : 0u);
                if (sent) {
                    EXPECT_EQ(done.entries[0].earlier[0].outcome,
                              held ? qm::counter::WriteOutcome::Unknown
                                   : qm::counter::WriteOutcome::NotRecorded);
                }
                EXPECT_EQ(s->basket().size(), held ? 1u : 0u);
                break;
            }
            case Path::Cancel:
                s->dialogs.expectQuestion(QStringLiteral("Czy na pewno anulować obecne zakupy?"),
                                          true);
                if (sent)
                    s->dialogs.expectInformation(told(kDropped, now));
                s->run([&] { s->counter.CancelCurrentSellingButtonClick(); });
                break;
            case Path::Delete:
                s->basketView.setSelectionSource([] { return std::optional<int>(0); });
                s->dialogs.expectQuestion(QStringLiteral("Czy na pewno usunąć zaznaczoną pozycję?"),
                                          true);
                if (sent)
                    s->dialogs.expectInformation(told(kDropped, now));
                s->run([&] { s->counter.DeleteCurrentSummaryPositionButtonClick(); });
                break;
            case Path::CloseTab:
                if (sent)
                    s->dialogs.expectInformation(told(kAtClose, now));
                s->run([&] { s->counter.settleBeforeClose(true); });
                break;
            case Path::Signal:
                s->run([&] { s->counter.settleBeforeClose(false); });
                break;
            case Path::Start:
                s.reset();
                s = std::make_unique<SaleStation>(throughRelay(), *directory_, journalPath);
                if (sent)
                    s->dialogs.expectInformation(told(kAtStart, now));
                s->recovery.settleAtStart();
                break;
            }
            s->dialogs.verify();
            // Not known yet keeps the record; so does a signal, which told nobody.
            const bool kept = held || (sent && p.path == Path::Signal);
            EXPECT_EQ(s->journal.records().size(), kept ? 1u : 0u);
            if (sent && !held && p.path != Path::Retry) {
                EXPECT_TRUE(fenced(*db_, writeKey));
            }

            held_->close();
            if (held) {
                EXPECT_TRUE(waitUntil(20000, [&] { return standingOfKey(*db_, key).size() == 1; }));
            }
            relay.releaseServerSides();
            if (p.path == Path::Retry && held) {
                s->dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
                EXPECT_TRUE(s->finalize());
                const auto& done = s->counter.lastCompletion();
                ASSERT_EQ(done.entries.size(), 1u);
                EXPECT_EQ(done.entries[0].outcome, qm::counter::EntryOutcome::Recorded);
                ASSERT_EQ(done.entries[0].earlier.size(), 1u);
                EXPECT_EQ(done.entries[0].earlier[0].outcome, qm::counter::WriteOutcome::Recorded);
                s->dialogs.verify();
                s->expectReset();
            } else if (kept) {
                // The program ends; its next start tells what the write became.
                s.reset();
                s = std::make_unique<SaleStation>(throughRelay(), *directory_, journalPath);
                s->dialogs.expectInformation(told(kAtStart, held ? kRecorded : kNotRecorded));
                s->recovery.settleAtStart();
                s->dialogs.verify();
            }
            EXPECT_TRUE(s->journal.records().empty());
            EXPECT_EQ(standingOfKey(*db_, key).size(), p.path == Path::Retry || held ? 1 : 0);
        }
    }
}

} // namespace

namespace {

// The server shuts the workstation's attachment down at the worst moments of a completion: while
// the write's commit runs (the write was executed, its commit not answered), and while the
// completion asks whether an earlier lost write stands (its fence waiting for a commit the server
// still holds). Nothing is counted as recorded that is not: the entry stays in the basket as not
// known yet, and completing again once the server is done records it exactly once.
TEST_F(LostWrite, AttachmentShutDownMidCompletionCountsNothingUnrecorded) {
    const QString killAll =
        QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = 'QUELMORA';");
    const QString killClaim = QStringLiteral(
        "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID IN (SELECT MON$ATTACHMENT_ID FROM "
        "MON$STATEMENTS WHERE MON$STATE = 1 AND MON$SQL_TEXT CONTAINING 'CLAIM_WRITE_KEY');");
    const auto claimRunning = [&] {
        return db_
            ->query("SELECT COUNT(*) AS RUNNING FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                    "MON$SQL_TEXT CONTAINING 'CLAIM_WRITE_KEY';")
            .contains(QRegularExpression("RUNNING\\s+1"));
    };
    const struct {
        const char* what;
        int key;
        bool duringSettling;
        qm::counter::WriteOutcome earlier; // what the retry finds the first write became
    } cases[] = {
        {"shut down while the commit runs", 9601, false, qm::counter::WriteOutcome::NotRecorded},
        {"shut down while the earlier write is settled", 9602, true,
         qm::counter::WriteOutcome::Recorded},
    };
    int worker = 970;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString w = QString::number(worker++);
        const QString key = QString::number(c.key);
        const QString name = "Szezlong " + key;
        const QString label = "1/" + key + "/1";
        db_->sql(article(c.key, name, 3));
        SaleStation s(throughRelay(), *directory_);
        s.chooseSellMode();
        s.confirmWorker(w);
        s.scan(label);

        // The write is executed; its commit is held in the server.
        const qint64 before = held_->holds();
        held_->open(3);
        s.dialogs.expectQuestion(kStatement, false)
            .expectQuestion(kFinish, true)
            .expectError(kLostAdvice);
        std::thread breaker([&] {
            if (!waitUntil(20000, [&] { return held_->holds() > before; }))
                return;
            if (c.duringSettling) {
                relay.cutWorkstations(); // the commit goes on in the server
            } else {
                db_->sql(killAll);
                held_->close();
            }
        });
        EXPECT_FALSE(s.finalize());
        breaker.join();
        s.dialogs.verify();
        ASSERT_EQ(s.counter.lastCompletion().entries.size(), 1u);
        EXPECT_EQ(s.counter.lastCompletion().entries[0].outcome,
                  qm::counter::EntryOutcome::NotKnownYet);
        EXPECT_EQ(s.basket(), (Rows{{name, label}}));
        EXPECT_EQ(s.journal.records().size(), 1u);

        if (c.duringSettling) {
            // Completing again: the fence waits for the held commit, and the server shuts the
            // fence's attachment down.
            std::thread killer([&] {
                if (waitUntil(20000, claimRunning))
                    db_->sql(killClaim);
            });
            s.dialogs.expectQuestion(kStatement, false)
                .expectQuestion(kFinish, true)
                .expectInformation(kEarlierWriteHeld.arg(name, label));
            s.finalize();
            killer.join();
            s.dialogs.verify();
            const auto& done = s.counter.lastCompletion();
            ASSERT_EQ(done.entries.size(), 1u);
            EXPECT_EQ(done.entries[0].outcome, qm::counter::EntryOutcome::NotKnownYet);
            EXPECT_EQ(s.basket(), (Rows{{name, label}}));
            EXPECT_EQ(s.journal.records().size(), 1u);
            held_->close();
            EXPECT_TRUE(waitUntil(20000, [&] { return standingOfKey(*db_, c.key).size() == 1; }));
            relay.releaseServerSides();
        }

        s.dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
        EXPECT_TRUE(s.finalize());
        s.dialogs.verify();
        const auto& done = s.counter.lastCompletion();
        ASSERT_EQ(done.entries.size(), 1u);
        EXPECT_EQ(done.entries[0].outcome, qm::counter::EntryOutcome::Recorded);
        ASSERT_EQ(done.entries[0].earlier.size(), 1u);
        EXPECT_EQ(done.entries[0].earlier[0].outcome, c.earlier);
        s.expectReset();
        EXPECT_TRUE(s.journal.records().empty());
        EXPECT_EQ(standingOfKey(*db_, c.key), QStringList{w + "|" + label + "|" + name});
    }
}

} // namespace
