#include "CallThread.h"

#include <utility>

namespace qm::db {

CallThread::CallThread() : thread_([this] { loop(); }) {}

CallThread::~CallThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CallThread::start(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        call_ = std::move(call);
        error_ = nullptr;
        busy_ = true;
        running_.store(true);
    }
    wake_.notify_all();
}

bool CallThread::waitFor(std::chrono::milliseconds time) {
    // Most calls end within a fraction of a millisecond: watching for a moment spares the two
    // wake-ups of a sleep.
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(150);
    while (running_.load() && std::chrono::steady_clock::now() < spinUntil)
        std::this_thread::yield();
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, time, [this] { return !busy_; });
}

bool CallThread::finished() {
    std::lock_guard lock(mutex_);
    return !busy_;
}

void CallThread::rethrow() {
    std::exception_ptr error;
    {
        std::lock_guard lock(mutex_);
        error = std::exchange(error_, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

void CallThread::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || (busy_ && call_); });
        if (stop_)
            return;
        std::function<void()> call = std::move(call_);
        call_ = nullptr;
        lock.unlock();
        std::exception_ptr error;
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        error_ = error;
        busy_ = false;
        running_.store(false);
        ended_.notify_all();
    }
}

} // namespace qm::db
