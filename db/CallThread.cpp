#include "CallThread.h"

#include <utility>
#include <vector>

namespace qm::db {

namespace {

// The threads of calls left to themselves, and how many of them still run. Never destroyed: a
// thread may still end after the statics have gone.
struct LeftCalls {
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::thread> threads;
    int running = 0;
};

LeftCalls& leftCalls() {
    static auto* left = new LeftCalls;
    return *left;
}

} // namespace

CallThread::CallThread() : shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([shared = shared_] { loop(shared); });
    id_ = thread_.get_id();
}

CallThread::~CallThread() {
    if (!thread_.joinable())
        return; // left to itself
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    thread_.join();
}

void CallThread::start(std::function<void()> call) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->call = std::move(call);
        shared_->error = nullptr;
        shared_->busy = true;
        shared_->running.store(true);
    }
    shared_->wake.notify_all();
}

bool CallThread::waitFor(std::chrono::milliseconds time) {
    // Most calls end within a fraction of a millisecond: watching for a moment spares the two
    // wake-ups of a sleep.
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(150);
    while (shared_->running.load() && std::chrono::steady_clock::now() < spinUntil)
        std::this_thread::yield();
    std::unique_lock lock(shared_->mutex);
    return shared_->ended.wait_for(lock, time, [this] { return !shared_->busy; });
}

bool CallThread::finished() {
    std::lock_guard lock(shared_->mutex);
    return !shared_->busy;
}

std::exception_ptr CallThread::takeError() {
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->error, nullptr);
}

void CallThread::abandon() {
    if (!thread_.joinable())
        return;
    LeftCalls& left = leftCalls();
    {
        std::lock_guard lock(left.mutex);
        ++left.running;
        left.threads.push_back(std::move(thread_));
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->abandoned = true;
    }
    shared_->wake.notify_all();
}

bool CallThread::endLeftCalls(std::chrono::milliseconds within) {
    LeftCalls& left = leftCalls();
    std::unique_lock lock(left.mutex);
    if (!left.ended.wait_for(lock, within, [&] { return left.running == 0; }))
        return false;
    for (std::thread& t : left.threads)
        t.join();
    left.threads.clear();
    return true;
}

bool CallThread::leftCallsRunning() {
    LeftCalls& left = leftCalls();
    const std::lock_guard lock(left.mutex);
    return left.running > 0;
}

void CallThread::loop(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    std::unique_lock lock(s.mutex);
    for (;;) {
        // Calls come in runs (a row walk's query after query, an import's check and write): the
        // thread watches for the next one a moment before it sleeps, which spares the wake-up.
        if (!s.stop && !(s.busy && s.call)) {
            lock.unlock();
            const auto spinUntil =
                std::chrono::steady_clock::now() + std::chrono::microseconds(300);
            while (!s.running.load() && std::chrono::steady_clock::now() < spinUntil)
                std::this_thread::yield();
            lock.lock();
        }
        s.wake.wait(lock, [&] { return s.stop || (s.busy && s.call); });
        if (s.busy && s.call) {
            std::function<void()> call = std::move(s.call);
            s.call = nullptr;
            lock.unlock();
            std::exception_ptr error;
            try {
                call();
            } catch (...) {
                error = std::current_exception();
            }
            // What the call holds goes here, before its caller may take its results.
            call = nullptr;
            lock.lock();
            s.error = error;
            s.busy = false;
            s.running.store(false);
            s.ended.notify_all();
        }
        if (s.stop) {
            if (s.abandoned) {
                LeftCalls& left = leftCalls();
                std::lock_guard leftLock(left.mutex);
                --left.running;
                left.ended.notify_all();
            }
            return;
        }
    }
}

} // namespace qm::db
