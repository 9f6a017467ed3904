#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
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

    // Hands the call over and returns at once; the previous call must have ended.
    void start(std::function<void()> call);
    // Waits until the call has ended or the time has passed; true when it has ended.
    bool waitFor(std::chrono::milliseconds time);
    bool finished();
    // Once the call has ended: what it threw, if anything; rethrown here.
    void rethrow();
    // Whether the caller runs on this thread (a call made from within a call).
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::function<void()> call_;
    std::exception_ptr error_;
    bool busy_ = false;
    // busy_ as the waiting side can read it without the lock, for a short spin before it sleeps.
    std::atomic<bool> running_{false};
    bool stop_ = false;
    std::thread thread_;
};

} // namespace qm::db
