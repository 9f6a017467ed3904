// A server or a network that stops answering: every call has a deadline. The waiting box comes
// after the first seconds, the call is given up as a lost connection at the limit (or when the
// operator stops waiting), and nothing is recorded twice once the line is back.
#include "HeldWrites.h"
#include "SaleHarness.h"
#include "support/Relay.h"

using namespace qm::test;

namespace {

const QString kLostAdvice =
    QStringLiteral("Połączenie z serwerem bazy danych zostało przerwane. Sprawdź sieć i serwer "
                   "bazy danych, a potem powtórz czynność.");
const QString kWaiting =
    QStringLiteral("Stanowisko czeka na odpowiedź serwera bazy danych. Jeśli nie nadejdzie w "
                   "ciągu 5 s, połączenie zostanie uznane za przerwane.");
constexpr int kNoticeAfterMs = 1000;
constexpr int kLimitMs = 5000;

class Deadline : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new TestDatabase("deadline");
        db_->sql("INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (961, 'Jan');\n" +
                 article(9701, "Szezlong 9701", 3) + article(9702, "Puf 9702", 3));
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
        s.timeoutSeconds = kLimitMs / 1000;
        return s;
    }

    static TestDatabase* db_;
    static qm::workers::WorkerDirectory* directory_;
    static HeldWrites* held_;
    Relay relay{3050};
};

TestDatabase* Deadline::db_ = nullptr;
qm::workers::WorkerDirectory* Deadline::directory_ = nullptr;
HeldWrites* Deadline::held_ = nullptr;

// No answer comes during a scan, a completion's write and a listing's query.
TEST_F(Deadline, CallWithoutAnAnswerShowsTheBoxAndIsGivenUpAtTheLimit) {
    enum class Call { Scan, Write, Listing };
    const struct {
        const char* what;
        Call call;
        int stopWaitingAfterMs; // the operator stops waiting; never when negative
    } cases[] = {
        {"a scan", Call::Scan, -1},
        {"a completion's write", Call::Write, -1},
        {"a listing", Call::Listing, -1},
        {"a scan, the operator stops waiting", Call::Scan, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = standingOfKey(*db_, 9701).size();
        SaleStation s(throughRelay(), *directory_);
        s.connection.setWaitNoticeAfter(kNoticeAfterMs);
        QElapsedTimer clock;
        s.dialogs.setWaitClock(&clock);
        s.dialogs.stopWaitingAfter(c.stopWaitingAfterMs);
        s.chooseSellMode();
        s.confirmWorker("961");
        if (c.call == Call::Write)
            s.scan("1/9701/1");

        // A write is held by the server itself (a server that hangs in the middle of it); the
        // other calls lose their answers on the way back.
        if (c.call == Call::Write)
            held_->open(2);
        else
            relay.holdAnswers(true);
        clock.start();
        if (c.call == Call::Write)
            s.dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
        s.dialogs.expectError(kLostAdvice);
        if (c.call == Call::Scan) {
            EXPECT_FALSE(s.scan("9702"));
        } else if (c.call == Call::Write) {
            EXPECT_FALSE(s.finalize());
        } else {
            EXPECT_FALSE(s.run([&] { s.catalogue.ibcspGetWorkersOrders.open(); }));
        }
        const qint64 ended = clock.elapsed();
        s.dialogs.verify();
        ASSERT_EQ(s.dialogs.waits().size(), 1u);
        EXPECT_EQ(s.dialogs.waits()[0].text, kWaiting);
        EXPECT_GE(s.dialogs.waits()[0].shownAtMs, kNoticeAfterMs - 50);
        EXPECT_LT(s.dialogs.waits()[0].shownAtMs, kNoticeAfterMs + 1500);
        if (c.stopWaitingAfterMs < 0) {
            EXPECT_GE(ended, kLimitMs - 50);
            EXPECT_LT(ended, kLimitMs + 3000);
        } else {
            EXPECT_LT(ended, kNoticeAfterMs + c.stopWaitingAfterMs + 2000);
        }
        EXPECT_TRUE(s.connection.lost());

        // The line is back: the next call attaches again, and the basket is recorded once.
        relay.holdAnswers(false);
        held_->close();
        if (c.call == Call::Write) {
            ASSERT_EQ(s.journal.records().size(), 1u);
            EXPECT_TRUE(waitUntil(20000, [&] { return programAttachments(*db_) == 0; }));
            s.dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
            EXPECT_TRUE(s.finalize());
            s.dialogs.verify();
            EXPECT_EQ(standingOfKey(*db_, 9701).size(), before + 1);
            EXPECT_TRUE(s.journal.records().empty());
        } else {
            EXPECT_TRUE(s.scan("9702"));
            EXPECT_EQ(s.basket(), (Rows{{"Puf 9702", "9702"}}));
            EXPECT_EQ(s.dialogs.waits().size(), 1u);
        }
    }
}

} // namespace
