// A purchase write whose connection goes before its answer comes: the server may or may not have
// recorded it. The counter notes each write under a key of its own before sending it; the journal
// is the one list of writes whose outcome is not known, consulted on every path, and a write is
// settled by a fence on its key alone, whatever else happened to the worker's purchases
// meanwhile. Whatever the operator does next, the database ends with the label standing exactly
// as often as the operator was told, never twice.
#include "HeldWrites.h"
#include "SaleHarness.h"
#include "core/StopRequest.h"
#include "db/DbError.h"
#include "support/Relay.h"

#include <QRegularExpression>
#include <memory>
#include <thread>

using namespace qm::test;
using qm::counter::EntryOutcome;
using qm::counter::WriteOutcome;

namespace {

// Where the line goes during a purchase write.
enum class Point {
    BeforeExecute,        // while the write's transaction starts: nothing of it reaches the server
    DuringExecute,        // the server shuts the attachment down: it cancels the write
    DuringExecuteCable,   // a pulled cable: the server finishes the procedure, keeps it open
    AfterServerCommitted, // the server commits while its answer cannot reach the workstation
    AfterCommit,          // the write was answered; the line goes afterwards
};

// Whether the server holds the key as fenced: no write with it can commit any more.
bool fenced(const TestDatabase& db, const QString& key) {
    return db
        .query(QStringLiteral("SELECT COUNT(*) AS N FROM WRITE_KEYS WHERE WRITE_KEY = '%1' AND "
                              "FENCED_AT IS NOT NULL;")
                   .arg(key))
        .contains(QRegularExpression("N\\s+1"));
}

// The program ends abruptly (killed) at the moment a box is shown: nothing after it runs.
struct Killed {};

// A database of its own, since the tests shut the program's attachments down, and a relay between
// the station and the server.
class LostWrite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new TestDatabase("lostwrite");
        QString workers;
        for (int w = 930; w <= 999; ++w)
            workers += QStringLiteral("INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (%1, "
                                      "'Pracownik %1');\n")
                           .arg(w);
        db_->sql(workers);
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

    std::unique_ptr<SaleStation> station(const QString& journalPath) {
        return std::make_unique<SaleStation>(throughRelay(), *directory_, journalPath);
    }

    // Completes the purchase while the line goes at the point; the completion's lost-connection
    // report is expected unless the write was answered. A hold kept (returned) stays on after the
    // line goes (a commit held past the moment the counter settles), until the test lets it go.
    std::optional<HeldWrites::Opened> completeLosing(SaleStation& s, Point point,
                                                     bool keepHeld = false) {
        s.dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
        if (point == Point::AfterCommit) {
            EXPECT_TRUE(s.finalize());
            s.dialogs.verify();
            relay.cutWorkstations();
            return std::nullopt;
        }
        s.dialogs.expectError(kLostAdvice);
        const int gate = point == Point::BeforeExecute          ? 1
                         : point == Point::AfterServerCommitted ? 3
                                                                : 2;
        const qint64 before = held_->holds();
        std::optional<HeldWrites::Opened> hold(held_->opened(gate));
        std::thread breaker([&] {
            if (!waitUntil(20000, [&] { return held_->holds() > before; })) {
                ADD_FAILURE() << "the write was not held within 20 s";
            } else if (point == Point::DuringExecute) {
                db_->sql("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = 'QUELMORA';");
            } else {
                relay.cutWorkstations();
            }
            if (!keepHeld)
                hold->close();
        });
        EXPECT_FALSE(s.finalize());
        breaker.join();
        s.dialogs.verify();
        if (!keepHeld)
            hold.reset();
        return hold;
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
            const auto left = s.journal.records();
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left.front().buyer, w.toInt());
            EXPECT_FALSE(left.front().unsent);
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

// The line is cut while the server still has the write: running its procedure, or committing
// it. Completing again meanwhile settles the lost write first: its key is held, so after a
// bounded wait the operator is told that it is not known yet, and the entry stays unwritten (its
// write would meet the lost one's lock). Once the server has ended the write (it commits a
// committed write as its call ends), the entry leaves the basket as recorded, recorded once.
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
        // The write stays in the server's hands until the test lets it go, after the cut.
        auto hold = completeLosing(s, c.point, true);

        s.dialogs.expectQuestion(kStatement, false)
            .expectQuestion(kFinish, true)
            .expectInformation(kEarlierWriteHeld.arg(name, "1/" + key + "/1"));
        EXPECT_TRUE(s.finalize());
        s.dialogs.verify();
        EXPECT_EQ(s.basket(), (Rows{{name, "1/" + key + "/1"}}));

        hold.reset();
        EXPECT_TRUE(waitUntil(20000, [&] { return standingOfKey(*db_, c.key).size() == 1; }));
        relay.releaseServerSides();
        s.dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
        EXPECT_TRUE(s.finalize());
        s.dialogs.verify();
        ASSERT_EQ(s.counter.lastCompletion().entries.size(), 1u);
        EXPECT_EQ(s.counter.lastCompletion().entries[0].outcome, EntryOutcome::Recorded);
        s.expectReset();
        EXPECT_EQ(standingOfKey(*db_, c.key), QStringList{w + "|1/" + key + "/1|" + name});
        EXPECT_TRUE(s.journal.records().empty());
    }
}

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
    auto hold = completeLosing(s, Point::AfterServerCommitted, true);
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
    s.dialogs.expectQuestion(kCancel, true)
        .expectInformation(kDropped +
                           "\npracownik 942: „Szezlong 9401” (etykieta „1/9401/1”): " + kStillHeld);
    s.run([&] { s.counter.CancelCurrentSellingButtonClick(); });
    s.dialogs.verify();
    EXPECT_EQ(s.journal.records().size(), 1u);

    // The commit lands; the close settles the record as recorded, exactly once.
    hold.reset();
    EXPECT_TRUE(waitUntil(20000, [&] { return standingOfKey(*db_, key).size() == 1; }));
    s.dialogs.expectInformation(
        kAtClose + "\npracownik 942: „Szezlong 9401” (etykieta „1/9401/1”): " + kRecorded);
    s.run([&] { s.counter.settleBeforeClose(true); });
    s.dialogs.verify();
    EXPECT_TRUE(s.journal.records().empty());
    EXPECT_EQ(standingOfKey(*db_, key), QStringList{w + "|1/9401/1|" + name});
    relay.releaseServerSides();
}

// Every way the operator leaves a purchase whose write lost its answer, at every point the answer
// can be lost, and what the operator does next. The points: before the execute (nothing reached
// the server), during it (the server shuts the attachment down and cancels the write), and with
// the commit held in the server past the moment the counter settles (the line cut, the answer
// lost; the commit lands later). The paths: completing again, cancelling, deleting the entry, the
// close tab, a termination signal (no box: every record stays for the next start), the program
// killed and started again. Next, with the commit still held where there is one: nothing, the
// same label scanned again for the same buyer and completed, completed again, cancelled, the
// program started again. Then the hold ends, and the program at its next start tells what is
// left. Every cell ends with the label standing exactly as often as the operator was told it was
// recorded, never twice, and an empty journal.
TEST_F(LostWrite, EveryPathAndWhatTheOperatorDoesNextEndAsTold) {
    enum class Path { Retry, Cancel, Delete, CloseTab, Signal, Start };
    enum class Next { Nothing, ScanAgain, CompleteAgain, Cancel, Restart };
    const struct {
        Path path;
        Point point;
        Next next;
        const char* what;
    } rows[] = {
        {Path::Retry, Point::BeforeExecute, Next::Nothing, "completed again, lost before"},
        {Path::Retry, Point::DuringExecute, Next::Restart, "completed again, lost during"},
        {Path::Retry, Point::AfterServerCommitted, Next::CompleteAgain,
         "completed again while held, and again"},
        {Path::Retry, Point::AfterServerCommitted, Next::ScanAgain,
         "completed again while held, the label scanned again"},
        {Path::Retry, Point::AfterServerCommitted, Next::Cancel,
         "completed again while held, then cancelled"},
        {Path::Cancel, Point::BeforeExecute, Next::ScanAgain, "cancelled, lost before, scanned"},
        {Path::Cancel, Point::DuringExecute, Next::ScanAgain, "cancelled, lost during, scanned"},
        {Path::Cancel, Point::AfterServerCommitted, Next::ScanAgain,
         "cancelled while held, the label scanned again"},
        {Path::Cancel, Point::AfterServerCommitted, Next::Restart,
         "cancelled while held, started again"},
        {Path::Delete, Point::BeforeExecute, Next::Nothing, "deleted, lost before"},
        {Path::Delete, Point::DuringExecute, Next::ScanAgain, "deleted, lost during, scanned"},
        {Path::Delete, Point::AfterServerCommitted, Next::Restart,
         "deleted while held, started again"},
        {Path::CloseTab, Point::BeforeExecute, Next::ScanAgain, "closed, lost before, scanned"},
        {Path::CloseTab, Point::DuringExecute, Next::Nothing, "closed, lost during"},
        {Path::CloseTab, Point::AfterServerCommitted, Next::ScanAgain,
         "closed while held, the label scanned again"},
        {Path::Signal, Point::BeforeExecute, Next::Nothing, "a signal, lost before"},
        {Path::Signal, Point::DuringExecute, Next::ScanAgain, "a signal, lost during, scanned"},
        {Path::Signal, Point::AfterServerCommitted, Next::ScanAgain,
         "a signal while held, the label scanned again"},
        {Path::Start, Point::BeforeExecute, Next::ScanAgain, "killed, lost before, scanned"},
        {Path::Start, Point::DuringExecute, Next::Nothing, "killed, lost during"},
        {Path::Start, Point::AfterServerCommitted, Next::Nothing, "killed while held"},
    };
    QTemporaryDir journals;
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ++n;
        const int key = 9500 + n;
        const QString w = QString::number(950 + n);
        const QString name = QStringLiteral("Szezlong %1").arg(key);
        const QString label = QStringLiteral("1/%1/1").arg(key);
        const QString journalPath = journals.filePath(QStringLiteral("%1/x.json").arg(key));
        const bool sent = row.point != Point::BeforeExecute;
        bool held = row.point == Point::AfterServerCommitted;
        // What the write whose answer was lost became, once the server is done with it.
        const QString fate = held ? kRecorded : kNotRecorded;
        const auto told = [&](const QString& heading, const QString& outcome) {
            return heading + QStringLiteral("\npracownik %1: „%2” (etykieta „%3”): %4")
                                 .arg(w, name, label, outcome);
        };
        db_->sql(article(key, name, 3));

        // Every time the operator is told the label was recorded.
        int toldRecorded = 0;
        std::unique_ptr<SaleStation> s;
        const auto start = [&](bool settle) {
            s.reset();
            s = station(journalPath);
            s->recovery.setToldObserver(
                [&](const QString&, const std::vector<qm::counter::SettledPurchase>& settled) {
                    for (const auto& p : settled)
                        if (p.record.labelText == label && p.outcome == WriteOutcome::Recorded)
                            ++toldRecorded;
                });
            if (!settle)
                return;
            if (!s->journal.records().empty())
                s->dialogs.expectInformation(told(kAtStart, held ? kStillHeld : fate));
            s->recovery.settleAtStart();
            s->dialogs.verify();
        };
        // Completes; the entry is recorded now, or (its earlier write still held) stays.
        const auto complete = [&] {
            s->dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
            if (held)
                s->dialogs.expectInformation(kEarlierWriteHeld.arg(name, label));
            EXPECT_TRUE(s->finalize());
            s->dialogs.verify();
            const auto& done = s->counter.lastCompletion();
            ASSERT_EQ(done.entries.size(), 1u);
            EXPECT_EQ(done.entries[0].outcome,
                      held ? EntryOutcome::NotKnownYet : EntryOutcome::Recorded);
            toldRecorded += done.entries[0].outcome == EntryOutcome::Recorded;
            EXPECT_EQ(s->basket().size(), held ? 1u : 0u);
        };
        const auto scan = [&] {
            s->chooseSellMode();
            s->confirmWorker(w);
            s->scan(label);
        };
        const auto cancel = [&] {
            s->dialogs.expectQuestion(kCancel, true);
            if (!s->journal.records().empty())
                s->dialogs.expectInformation(told(kDropped, held ? kStillHeld : fate));
            s->run([&] { s->counter.CancelCurrentSellingButtonClick(); });
            s->dialogs.verify();
        };

        start(false);
        scan();
        auto hold = completeLosing(*s, row.point, held);
        ASSERT_EQ(s->journal.records().size(), sent ? 1u : 0u);
        const QString writeKey = sent ? s->journal.records().front().key : QString();

        switch (row.path) {
        case Path::Retry:
            complete();
            break;
        case Path::Cancel:
            cancel();
            break;
        case Path::Delete:
            s->basketView.setSelectionSource([] { return std::optional<int>(0); });
            s->dialogs.expectQuestion(kDelete, true);
            if (sent)
                s->dialogs.expectInformation(told(kDropped, held ? kStillHeld : fate));
            s->run([&] { s->counter.DeleteCurrentSummaryPositionButtonClick(); });
            s->dialogs.verify();
            break;
        case Path::CloseTab:
            if (sent)
                s->dialogs.expectInformation(told(kAtClose, held ? kStillHeld : fate));
            s->run([&] { s->counter.settleBeforeClose(true); });
            s->dialogs.verify();
            break;
        case Path::Signal:
            qm::requestStop();
            s->run([&] { s->counter.settleBeforeClose(false); });
            qm::clearStopRequest();
            s->dialogs.verify();
            // Nobody was told: every record stays, each write fenced unless the server holds it.
            EXPECT_EQ(s->journal.records().size(), sent ? 1u : 0u);
            break;
        case Path::Start:
            start(true);
            break;
        }
        if (sent && !held) {
            EXPECT_TRUE(fenced(*db_, writeKey));
        }
        if (sent && held) {
            EXPECT_FALSE(fenced(*db_, writeKey));
        }
        // The program of the close tab and of the signal has ended.
        if (row.path == Path::CloseTab || row.path == Path::Signal)
            start(true);

        switch (row.next) {
        case Next::Nothing:
            break;
        case Next::ScanAgain:
            scan();
            complete();
            break;
        case Next::CompleteAgain:
            complete();
            break;
        case Next::Cancel:
            cancel();
            break;
        case Next::Restart:
            start(true);
            break;
        }

        // The server is done with the write: what it holds is now what it became.
        hold.reset();
        if (held) {
            EXPECT_TRUE(waitUntil(20000, [&] { return standingOfKey(*db_, key).size() == 1; }));
        }
        held = false;
        relay.releaseServerSides();
        EXPECT_TRUE(waitUntil(20000, [&] { return programAttachments(*db_) <= 1; }));
        // An entry still in the basket is completed once more; then the program starts again.
        if (!s->basket().empty())
            complete();
        start(true);
        EXPECT_TRUE(s->journal.records().empty());
        const qsizetype standing = standingOfKey(*db_, key).size();
        EXPECT_EQ(standing, toldRecorded);
        EXPECT_LE(standing, 1);
    }
}

// A basket of three: the first is recorded, the second's write is refused (another
// workstation's lock on its article) and stops the completion, and the third's earlier write,
// lost in a purchase cancelled while the server still held its commit, turns out to stand. The
// third is decided before anything is written: it leaves the basket as recorded though the
// completion stopped before its place, and the database holds one purchase of it.
TEST_F(LostWrite, EntryDecidedBeforeTheStopLeavesAsRecorded) {
    const QString w = QStringLiteral("990");
    db_->sql(article(9701, "Komoda 9701", 3) + article(9702, "Szafka 9702", 3) +
             article(9703, "Regał 9703", 3));
    SaleStation s(throughRelay(), *directory_);
    s.chooseSellMode();
    s.confirmWorker(w);
    s.scan("1/9703/1");
    auto hold = completeLosing(s, Point::AfterServerCommitted, true);
    s.dialogs.expectQuestion(kCancel, true)
        .expectInformation(kDropped +
                           "\npracownik 990: „Regał 9703” (etykieta „1/9703/1”): " + kStillHeld);
    s.run([&] { s.counter.CancelCurrentSellingButtonClick(); });
    s.dialogs.verify();
    hold.reset();
    ASSERT_TRUE(waitUntil(20000, [&] { return standingOfKey(*db_, 9703).size() == 1; }));
    relay.releaseServerSides();

    s.chooseSellMode();
    s.confirmWorker(w);
    for (const QString label : {"1/9701/1", "1/9702/1", "1/9703/1"})
        s.scan(label);
    ASSERT_EQ(s.basket().size(), 3u);
    {
        const UncommittedChange otherWorkstation(
            *db_, QStringLiteral("UPDATE ARTICLES SET PRICE = PRICE WHERE ODWO_ID = 9702"));
        s.dialogs.expectQuestion(kStatement, false)
            .expectQuestion(kFinish, true)
            .expectError(QStringLiteral("Inne stanowisko"));
        EXPECT_FALSE(s.finalize());
        s.dialogs.verify();
    }
    const auto& done = s.counter.lastCompletion();
    ASSERT_EQ(done.entries.size(), 3u);
    EXPECT_EQ(done.entries[0].outcome, EntryOutcome::Recorded);
    EXPECT_EQ(done.entries[1].outcome, EntryOutcome::Refused);
    EXPECT_EQ(done.entries[2].outcome, EntryOutcome::Recorded);
    EXPECT_EQ(s.basket(), (Rows{{"Szafka 9702", "1/9702/1"}}));
    EXPECT_EQ(standingOfKey(*db_, 9701).size(), 1);
    EXPECT_EQ(standingOfKey(*db_, 9702).size(), 0);
    EXPECT_EQ(standingOfKey(*db_, 9703).size(), 1);
    EXPECT_TRUE(s.journal.records().empty());

    // Completing again records the second; nothing else is written twice.
    s.dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
    EXPECT_TRUE(s.finalize());
    s.dialogs.verify();
    s.expectReset();
    for (const int key : {9701, 9702, 9703})
        EXPECT_EQ(standingOfKey(*db_, key).size(), 1) << key;
}

// A write of the same article under another label of its key (another piece of it, or the same
// piece labelled by hand) whose answer was lost in a purchase since cancelled: the server still
// holding it, the entry would meet its lock, so it stays unwritten and is named; once settled,
// its outcome is told with the completion, and the entry is written.
TEST_F(LostWrite, EarlierWriteOfAnotherLabelOfTheArticleIsSettledFirst) {
    const QString w = QStringLiteral("991");
    const QString name = QStringLiteral("Komoda 9711");
    db_->sql(article(9711, name, 3));
    SaleStation s(throughRelay(), *directory_);
    s.chooseSellMode();
    s.confirmWorker(w);
    s.scan("9711");
    auto hold = completeLosing(s, Point::AfterServerCommitted, true);
    s.dialogs.expectQuestion(kCancel, true)
        .expectInformation(kDropped +
                           "\npracownik 991: „Komoda 9711” (etykieta „9711”): " + kStillHeld);
    s.run([&] { s.counter.CancelCurrentSellingButtonClick(); });
    s.dialogs.verify();

    s.chooseSellMode();
    s.confirmWorker(w);
    s.scan("1/9711/2");
    s.dialogs.expectQuestion(kStatement, false)
        .expectQuestion(kFinish, true)
        .expectInformation(kEarlierWriteHeld.arg(name, "1/9711/2"))
        .expectInformation(kDropped +
                           "\npracownik 991: „Komoda 9711” (etykieta „9711”): " + kStillHeld);
    EXPECT_TRUE(s.finalize());
    s.dialogs.verify();
    EXPECT_EQ(s.basket().size(), 1u);

    hold.reset();
    ASSERT_TRUE(waitUntil(20000, [&] { return standingOfKey(*db_, 9711).size() == 1; }));
    relay.releaseServerSides();
    s.dialogs.expectQuestion(kStatement, false)
        .expectQuestion(kFinish, true)
        .expectInformation(kDropped +
                           "\npracownik 991: „Komoda 9711” (etykieta „9711”): " + kRecorded);
    EXPECT_TRUE(s.finalize());
    s.dialogs.verify();
    s.expectReset();
    EXPECT_EQ(standingOfKey(*db_, 9711),
              (QStringList{w + "|9711|" + name, w + "|1/9711/2|" + name}));
    EXPECT_TRUE(s.journal.records().empty());
}

// The program is killed, or ended by a termination signal, while the box that tells a settled
// outcome is shown: the record has not left the journal, and the next start tells the same
// outcome again. The outcomes: a dropped entry's write cancelled by the server (not recorded),
// and one whose held commit has landed (recorded).
TEST_F(LostWrite, OutcomeIsToldAgainWhenTheProgramEndsWhileItsBoxIsShown) {
    const struct {
        const char* what;
        Point point;
        bool killed;
    } cases[] = {
        {"not recorded, killed", Point::DuringExecute, true},
        {"not recorded, a signal", Point::DuringExecute, false},
        {"recorded, killed", Point::AfterServerCommitted, true},
        {"recorded, a signal", Point::AfterServerCommitted, false},
    };
    QTemporaryDir journals;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        const int key = 9720 + n;
        const QString w = QString::number(970 + n);
        const QString name = QStringLiteral("Fotel %1").arg(key);
        const QString label = QStringLiteral("1/%1/1").arg(key);
        const QString journalPath = journals.filePath(QStringLiteral("%1/x.json").arg(key));
        const QString outcome = c.point == Point::AfterServerCommitted ? kRecorded : kNotRecorded;
        const QString line =
            QStringLiteral("\npracownik %1: „%2” (etykieta „%3”): %4").arg(w, name, label, outcome);
        db_->sql(article(key, name, 3));
        auto s = std::make_unique<SaleStation>(throughRelay(), *directory_, journalPath);
        s->chooseSellMode();
        s->confirmWorker(w);
        s->scan(label);
        auto hold = completeLosing(*s, c.point, c.point == Point::AfterServerCommitted);
        hold.reset();
        if (c.point == Point::AfterServerCommitted) {
            ASSERT_TRUE(waitUntil(20000, [&] { return standingOfKey(*db_, key).size() == 1; }));
        }
        relay.releaseServerSides();

        // Killed, the box is never answered; ended by a signal, it returns unanswered.
        s->dialogs.expectQuestion(kCancel, true);
        if (!c.killed)
            s->dialogs.expectInformation(kDropped + line);
        bool shown = false;
        s->dialogs.onShown([&](const ScriptedDialogs::Shown& box) {
            if (box.kind != ScriptedDialogs::Kind::Information)
                return;
            EXPECT_EQ(box.text, kDropped + line);
            shown = true;
            if (c.killed)
                throw Killed{};
            qm::requestStop();
        });
        try {
            s->run([&] { s->counter.CancelCurrentSellingButtonClick(); });
            if (!c.killed)
                s->counter.settleBeforeClose(false);
        } catch (const Killed&) {
        }
        qm::clearStopRequest();
        s->dialogs.verify();
        EXPECT_TRUE(shown);
        EXPECT_EQ(s->journal.records().size(), 1u);

        s = std::make_unique<SaleStation>(throughRelay(), *directory_, journalPath);
        s->dialogs.expectInformation(kAtStart + line);
        s->recovery.settleAtStart();
        s->dialogs.verify();
        EXPECT_TRUE(s->journal.records().empty());
        EXPECT_EQ(standingOfKey(*db_, key).size(), c.point == Point::AfterServerCommitted ? 1 : 0);
    }
}

// The connection goes at the worst moments of a completion: the server shuts the attachment down
// while the write's commit runs (the write was executed, its commit not answered), and the line
// is cut while the completion asks whether an earlier lost write stands (its fence waiting for
// the write, which the server still runs). Nothing is counted as recorded that is not: the entry
// stays in the basket as not known yet, and completing again once the server is done records it
// exactly once.
TEST_F(LostWrite, AttachmentShutDownMidCompletionCountsNothingUnrecorded) {
    const QString killAll =
        QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = 'QUELMORA';");
    const auto claimRunning = [&] {
        return db_
            ->query("SELECT COUNT(*) AS RUNNING FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                    "MON$SQL_TEXT STARTING WITH 'SELECT * FROM CLAIM_WRITE_KEY';")
            .contains(QRegularExpression("RUNNING\\s+1"));
    };
    const struct {
        const char* what;
        int key;
        bool duringSettling;
        WriteOutcome earlier; // what the retry finds the first write became
    } cases[] = {
        {"shut down while the commit runs", 9601, false, WriteOutcome::NotRecorded},
        {"cut while the earlier write is settled", 9602, true, WriteOutcome::Recorded},
    };
    int worker = 975;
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

        // The server holds the write: in its commit, or (its line to be cut) in its procedure.
        const qint64 before = held_->holds();
        std::optional<HeldWrites::Opened> hold(held_->opened(c.duringSettling ? 2 : 3));
        s.dialogs.expectQuestion(kStatement, false)
            .expectQuestion(kFinish, true)
            .expectError(kLostAdvice);
        std::thread breaker([&] {
            if (!waitUntil(20000, [&] { return held_->holds() > before; })) {
                ADD_FAILURE() << "the commit was not held within 20 s";
                return;
            }
            if (c.duringSettling) {
                relay.cutWorkstations(); // the commit goes on in the server
            } else {
                db_->sql(killAll);
                hold->close();
            }
        });
        EXPECT_FALSE(s.finalize());
        breaker.join();
        s.dialogs.verify();
        ASSERT_EQ(s.counter.lastCompletion().entries.size(), 1u);
        EXPECT_EQ(s.counter.lastCompletion().entries[0].outcome, EntryOutcome::NotKnownYet);
        EXPECT_EQ(s.basket(), (Rows{{name, label}}));
        EXPECT_EQ(s.journal.records().size(), 1u);

        if (c.duringSettling) {
            // Completing again: the fence waits for the held commit, and the line is cut
            // meanwhile.
            bool claimSeen = false;
            std::thread killer([&] {
                claimSeen = waitUntil(20000, claimRunning);
                if (claimSeen)
                    relay.cutWorkstations();
            });
            s.dialogs.expectQuestion(kStatement, false)
                .expectQuestion(kFinish, true)
                .expectError(kLostAdvice);
            EXPECT_FALSE(s.finalize());
            killer.join();
            EXPECT_TRUE(claimSeen) << "the fence's claim was not seen running";
            s.dialogs.verify();
            const auto& done = s.counter.lastCompletion();
            ASSERT_EQ(done.entries.size(), 1u);
            EXPECT_EQ(done.entries[0].outcome, EntryOutcome::NotKnownYet);
            ASSERT_EQ(done.entries[0].earlier.size(), 1u);
            EXPECT_EQ(done.entries[0].earlier[0].outcome, WriteOutcome::Unknown);
            EXPECT_EQ(done.entries[0].earlier[0].reason, kLostAdvice);
            EXPECT_EQ(s.basket(), (Rows{{name, label}}));
            EXPECT_EQ(s.journal.records().size(), 1u);
            hold.reset();
            EXPECT_TRUE(waitUntil(20000, [&] { return standingOfKey(*db_, c.key).size() == 1; }));
            relay.releaseServerSides();
        }
        hold.reset();

        s.dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
        EXPECT_TRUE(s.finalize());
        s.dialogs.verify();
        const auto& done = s.counter.lastCompletion();
        ASSERT_EQ(done.entries.size(), 1u);
        EXPECT_EQ(done.entries[0].outcome, EntryOutcome::Recorded);
        ASSERT_EQ(done.entries[0].earlier.size(), 1u);
        EXPECT_EQ(done.entries[0].earlier[0].outcome, c.earlier);
        s.expectReset();
        EXPECT_TRUE(s.journal.records().empty());
        EXPECT_EQ(standingOfKey(*db_, c.key), QStringList{w + "|" + label + "|" + name});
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
            .expectInformation(kDropped + QStringLiteral("\npracownik %1: „Szezlong %2” "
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
