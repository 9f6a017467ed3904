#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qm::db {

// A thread of its own for the calls into the client library, one call at a time, so that the
// window's thread can watch the time while a call waits for the server's answer. The thread is
// made once and kept: handing a call over costs next to nothing.
class CallThread {
public:
    CallThread();
    ~CallThread();
    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    // Hands the call over and returns at once; the previous call must have ended. The call is
    // destroyed on the thread before it counts as ended, so once finished() holds the thread keeps
    // nothing of it.
    void start(std::function<void()> call);
    // Waits until the call has ended or the time has passed; true when it has ended.
    bool waitFor(std::chrono::milliseconds time);
    bool finished();
    // Once the call has ended: what it threw, if anything (taken, so asked once).
    std::exception_ptr takeError();
    // Whether the caller runs on this thread (a call made from within a call).
    bool isCurrent() const { return std::this_thread::get_id() == id_; }
    // Leaves a call that has not ended to itself: the thread ends as soon as the call does, and
    // nothing of this object is touched by it any more; the object only waits to be destroyed.
    void abandon();

    // Waits until every call left to itself has ended and its thread is gone, at most `within`;
    // false when one still runs then. For a process about to end: nothing of it is then ending
    // on another thread meanwhile.
    static bool endLeftCalls(std::chrono::milliseconds within);
    // Whether a call left to itself still runs.
    static bool leftCallsRunning();

private:
    // What the thread and its owner share; a thread left to itself keeps it alive on its own.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable ended;
        std::function<void()> call;
        std::exception_ptr error;
        bool busy = false;
        // busy as the waiting side can read it without the lock, for a short spin before it
        // sleeps.
        std::atomic<bool> running{false};
        bool stop = false;
        bool abandoned = false;
    };
    static void loop(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    std::thread::id id_;
};

} // namespace qm::db
