// A server or a network that stops answering: every call has a deadline. The waiting box comes
// after the first seconds, the call is given up as a lost connection at the limit (or when the
// operator stops waiting), and nothing is recorded twice once the line is back.
#include "HeldWrites.h"
#include "SaleHarness.h"
#include "db/Params.h"
#include "support/Relay.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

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
                 article(9701, "Szezlong 9701", 3) + article(9702, "Puf 9702", 3) +
                 article(9703, "Lawa 9703", 20));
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
            if (c.call == Call::Scan) {
                // The label stays, selected, for Enter or the next scan to replace.
                EXPECT_EQ(s.controls.productId, "9702");
                EXPECT_TRUE(s.controls.productIdSelected);
            }
            EXPECT_TRUE(s.scan("9702"));
            EXPECT_EQ(s.basket(), (Rows{{"Puf 9702", "9702"}}));
            EXPECT_EQ(s.dialogs.waits().size(), 1u);
        }
    }
}

// An address that drops every packet: the way to it is tried on the call thread, so the waiting
// box comes within its delay, and its button ends the wait at once.
TEST_F(Deadline, UnreachableServerShowsTheBoxWithinItsDelayAndItsButtonEndsTheWait) {
    const BlackHole hole;
    const struct {
        const char* what;
        int stopWaitingAfterMs; // never when negative
    } cases[] = {{"the operator stops waiting", 300}, {"the deadline passes", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qm::db::DeploymentSettings settings = db_->settings();
        settings.port = QString::number(hole.port());
        settings.timeoutSeconds = 3;
        ScriptedDialogs dialogs;
        QElapsedTimer clock;
        dialogs.setWaitClock(&clock);
        dialogs.stopWaitingAfter(c.stopWaitingAfterMs);
        qm::db::Connection connection(settings);
        connection.setWaiting(&dialogs);
        connection.setWaitNoticeAfter(500);
        clock.start();
        QString error;
        try {
            connection.open();
        } catch (const qm::db::DbError& e) {
            error = e.text();
        }
        const qint64 ended = clock.elapsed();
        EXPECT_FALSE(connection.isOpen());
        ASSERT_EQ(dialogs.waits().size(), 1u);
        EXPECT_GE(dialogs.waits()[0].shownAtMs, 450);
        EXPECT_LT(dialogs.waits()[0].shownAtMs, 500 + 700);
        if (c.stopWaitingAfterMs >= 0) {
            EXPECT_TRUE(error.startsWith("Przerwano oczekiwanie")) << error.toStdString();
            EXPECT_LT(ended, dialogs.waits()[0].shownAtMs + c.stopWaitingAfterMs + 1000);
        } else {
            EXPECT_TRUE(error.contains("nie odpowiedział w ciągu 3 s")) << error.toStdString();
            EXPECT_GE(ended, 3000 - 50);
            EXPECT_LT(ended, 3000 + 1500);
        }
    }
}

// Keeps the n-th call made through its seam running past its cancel until released, as a client
// call that the closed line does not end; every other call runs as it is.
class HeldCall {
public:
    ~HeldCall() {
        release();
        waitEnded(20000);
    }
    qm::db::Connection::CallSeam seam(int nth) {
        return [this, nth](const std::function<void()>& call) {
            if (++calls_ != nth) {
                call();
                return;
            }
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return released_; });
            }
            struct Ended {
                HeldCall& held;
                ~Ended() {
                    std::lock_guard lock(held.mutex_);
                    held.ended_ = true;
                    held.changed_.notify_all();
                }
            } ended{*this};
            call();
        };
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool waitEnded(int ms) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return ended_; });
    }

private:
    std::atomic<int> calls_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool ended_ = false;
};

// Whichever call of a write ends only after it was given up (under the sanitizers: it reads or
// writes nothing of its caller's), the next write, on a new attachment while that call still
// runs, is recorded exactly once, and the late end leaves the connection's handles alone.
TEST_F(Deadline, CallEndingAfterItWasGivenUpTouchesNothingOfItsCallerOrTheNextWrite) {
    const struct {
        const char* what;
        int held; // the call of the write kept running, counted from 1
    } cases[] = {{"the start of the write's transaction", 1},
                 {"the procedure itself", 2},
                 {"the release of its statement", 3},
                 {"its commit", 4}};
    constexpr int kNoticeMs = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qm::db::DeploymentSettings settings = db_->settings();
        settings.timeoutSeconds = 1;
        ScriptedDialogs dialogs;
        QElapsedTimer clock;
        dialogs.setWaitClock(&clock);
        // The deadline's box is waited out; the one that follows, while the call given up does
        // not end, is stopped.
        dialogs.stopWaitingAfter(100, 1);
        HeldCall held; // outlives the connection, whose calls go through its seam
        qm::db::Connection connection(settings);
        qm::db::Catalogue catalogue(connection);
        connection.setWaiting(&dialogs);
        connection.setWaitNoticeAfter(kNoticeMs);
        connection.open();
        const QStringList before = standingOfKey(*db_, 9703);
        const auto write = [&](const QString& label) {
            qm::db::Procedure& p = catalogue.ibcspWorkersPurchase;
            p.set(qm::db::in::WorkersPurchase::I_USER_ID, 961);
            p.set(qm::db::in::WorkersPurchase::I_ODWO_ID, "9703");
            p.set(qm::db::in::WorkersPurchase::I_LABEL, label);
            p.set(qm::db::in::WorkersPurchase::I_NAME, "Lawa 9703");
            p.execute();
        };

        connection.setCallSeam(held.seam(c.held));
        clock.start();
        EXPECT_THROW(write("1/9703/1"), qm::db::DbError);
        EXPECT_TRUE(connection.lost());
        // The window's thread waited through the box all along: the deadline's box, then at
        // once the box of the call that did not end, whose button ended the wait.
        ASSERT_EQ(dialogs.waits().size(), 2u);
        EXPECT_EQ(dialogs.waits()[0].text,
                  QStringLiteral("Stanowisko czeka na odpowiedź serwera bazy danych. Jeśli nie "
                                 "nadejdzie w ciągu 1 s, połączenie zostanie uznane za "
                                 "przerwane."));
        EXPECT_EQ(dialogs.waits()[1].text,
                  QStringLiteral("Połączenie z serwerem bazy danych zostało uznane za przerwane. "
                                 "Stanowisko kończy przerwane wywołanie; potrwa to najwyżej 10 "
                                 "s."));
        EXPECT_LT(dialogs.waits()[1].shownAtMs, 1000 + kNoticeMs + 300);
        EXPECT_TRUE(dialogs.waits()[1].stopped);
        EXPECT_FALSE(held.waitEnded(0)) << "the call ended on its own";

        // The server has let the cut attachment go, with what it held.
        EXPECT_TRUE(waitUntil(20000, [&] { return programAttachments(*db_) == 0; }));
        write("2/9703/2");
        EXPECT_EQ(connection.reconnects(), 1);
        held.release();
        ASSERT_TRUE(held.waitEnded(20000));
        EXPECT_FALSE(connection.transactionActive(qm::db::TransactionRole::OnlySave));
        write("3/9703/3");
        EXPECT_EQ(standingOfKey(*db_, 9703),
                  before + QStringList({"961|2/9703/2|Lawa 9703", "961|3/9703/3|Lawa 9703"}));
    }
}

} // namespace
