// The call thread of the connection: a call given up at its deadline that goes on running on
// its thread owns what it touches, and the next calls run on a new thread meanwhile.
#include "db/CallThread.h"
#include "DeadlineHarness.h"
#include "db/DbError.h"
#include "support/ScriptedDialogs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace qm::test;

namespace {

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
        const auto write = [&](const QString& label) { purchase(catalogue, label).execute(); };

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
        // The second box came within the first second of the 10 s it tells (its text says how
        // long is left), after the first.
        EXPECT_GE(dialogs.waits()[1].shownAtMs, dialogs.waits()[0].shownAtMs);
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
