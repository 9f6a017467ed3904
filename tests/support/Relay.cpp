/*
 * A loopback TCP relay that sits between the program (the workstation side) and a database port,
 * plus a black hole that accepts no connection. The constructor starts one thread that runs
 * `loop`. Each pass of that loop sends the queued bytes that are due, accepts new connections and
 * copies whatever each side has read to the other side. Calls made from the test thread change the
 * relay's state. Calls that touch links, and the hold, silence and delay flags, are queued with
 * `onRelayThread`. That function wakes the loop through a pipe and waits until the loop has run
 * the change. `armAfterRequests` and `disarm` set the fault under the mutex directly.
 */
#include "Relay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::test {

namespace {

sockaddr_in loopback(quint16 port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Reads what one side has; false when the side is done or broken.
bool take(int from, std::string& out) {
    // Each call makes only one read of at most 16384 bytes. A longer message passes in several
    // chunks, and they stay in order.
    char buffer[16384];
    // A result of zero means the peer ended the stream, and a negative result is an error. Both
    // return false, and the caller then marks the link dead.
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    out.assign(buffer, size_t(n));
    return true;
}

bool give(int to, const std::string& bytes) {
    // The sockets are blocking, so `write` may still take only part of the bytes. The loop keeps
    // writing until every byte is sent or a write fails.
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t w = ::write(to, bytes.data() + sent, bytes.size() - sent);
        if (w <= 0)
            return false;
        sent += size_t(w);
    }
    return true;
}

} // namespace

// The relay listens on a port chosen by the kernel, which `getsockname` reads back into `port_`.
// The thread starts only after the listener and the pipe exist.
Relay::Relay(quint16 serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = loopback(0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 16) != 0)
        throw std::runtime_error("the relay cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    int fds[2];
    // The pipe is non-blocking so that `wake` never blocks when the pipe is full, and the loop's
    // drain ends once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("the relay cannot make its pipe");
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    thread_ = std::thread([this] { loop(); });
    // `onRelayThread` uses this id to run a change at once when it is called from inside the loop,
    // for example by a fault callback. Otherwise that call would wait on itself.
    relayThread_ = thread_.get_id();
}

// The stop flag is set and the loop is woken, so `poll` returns and the loop exits. The thread is
// joined before any descriptor is closed, so the loop never uses a closed descriptor.
Relay::~Relay() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake();
    thread_.join();
    for (auto& l : links_)
        closeLink(*l);
    for (int fd : orphans_)
        ::close(fd);
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

// One byte makes `poll` report the pipe's read end. The result is ignored, because a full pipe
// already means a wake is pending.
void Relay::wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
}

// Setting the descriptors to -1 and clearing the queues leaves the link holding nothing.
void Relay::closeLink(Link& link) {
    if (link.workstation >= 0)
        ::close(link.workstation);
    if (link.server >= 0)
        ::close(link.server);
    link.workstation = link.server = -1;
    link.up.clear();
    link.down.clear();
}

// From another thread, the change is queued under a ticket, and the call waits until the loop has
// counted that many changes. Example: callers with tickets 1 and 2 are both released once one pass
// runs both changes and `changesMade_` reaches 2. Because the wait also ends on `stop_`, a call
// made during destruction cannot hang.
void Relay::onRelayThread(const std::function<void()>& change) {
    if (std::this_thread::get_id() == relayThread_) {
        change();
        return;
    }
    std::unique_lock lock(mutex_);
    changes_.push_back(change);
    const long ticket = ++changesAsked_;
    wake();
    done_.wait(lock, [&] { return changesMade_ >= ticket || stop_; });
}

// Only the workstation side gets closed, and it is closed with a reset. The server sockets move to
// `orphans_`, so the server sees no end until `releaseNow` closes them.
void Relay::cutNow() {
    for (auto& l : links_) {
        // A reset, not a polite end: the program learns at once that the line is gone.
        const linger hard{1, 0};
        ::setsockopt(l->workstation, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(l->workstation);
        orphans_.push_back(l->server);
    }
    links_.clear();
}

void Relay::releaseNow() {
    for (int fd : orphans_)
        ::close(fd);
    orphans_.clear();
}

void Relay::cutWorkstations() {
    onRelayThread([this] { cutNow(); });
}

void Relay::releaseServerSides() {
    onRelayThread([this] { releaseNow(); });
}

// Because the flag is set on the relay thread, the loop's next pass already sees the new value by
// the time this call returns.
void Relay::holdAnswers(bool hold) {
    onRelayThread([this, hold] {
        std::lock_guard lock(mutex_);
        hold_ = hold;
    });
}

void Relay::silence(bool silent) {
    onRelayThread([this, silent] {
        std::lock_guard lock(mutex_);
        silent_ = silent;
    });
}

// Negative delays are clamped to 0.
void Relay::setDelay(int milliseconds) {
    onRelayThread([this, milliseconds] {
        std::lock_guard lock(mutex_);
        delayMs_ = std::max(0, milliseconds);
    });
}

int Relay::accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

long Relay::turns() const {
    std::lock_guard lock(mutex_);
    return turns_;
}

// Counts below 1 become 1. The counter falls with each read from any workstation socket after
// arming. The fault runs on the relay thread when the counter reaches zero.
void Relay::armAfterRequests(int n, std::function<void()> fault) {
    std::lock_guard lock(mutex_);
    requestsToFault_ = std::max(1, n);
    fault_ = std::move(fault);
}

// Returns true only when the fault had not fired yet.
bool Relay::disarm() {
    std::lock_guard lock(mutex_);
    const bool armed = bool(fault_);
    fault_ = nullptr;
    return armed;
}

void Relay::loop() {
    for (;;) {
        std::vector<std::function<void()>> changes;
        bool hold = false, silent = false;
        int delayMs = 0;
        {
            std::lock_guard lock(mutex_);
            if (stop_) {
                done_.notify_all();
                return;
            }
            // All pending changes are taken at once. They run outside the lock because they lock
            // `mutex_` themselves, and a `std::mutex` is not recursive.
            changes.swap(changes_);
            hold = hold_;
            silent = silent_;
            delayMs = delayMs_;
        }
        if (!changes.empty()) {
            for (const auto& change : changes)
                change();
            {
                std::lock_guard lock(mutex_);
                changesMade_ += long(changes.size());
            }
            done_.notify_all();
            // A change may have cut links or changed a flag, so the pass starts over with fresh
            // values.
            continue; // the line's state may have changed
        }
        const auto delay = std::chrono::milliseconds(delayMs);

        // What is due passes first, in order; a paused direction keeps its packets.
        auto now = Clock::now();
        std::optional<Clock::time_point> next;
        // Sends the front chunks whose due time has passed, and stops at the first failed write.
        // It records the earliest chunk still waiting so that `poll` can wake up in time for it.
        const auto passDue = [&](Link& l, std::deque<Chunk>& q, int to, bool paused) {
            if (paused)
                return;
            while (!l.dead && !q.empty() && q.front().due <= now) {
                l.dead = !give(to, q.front().bytes);
                q.pop_front();
            }
            if (!q.empty() && (!next || q.front().due < *next))
                next = q.front().due;
        };
        for (auto& l : links_) {
            passDue(*l, l->up, l->server, silent);
            // Answers going down to the workstation wait while they are held or silenced. Requests
            // going up wait only while silenced.
            passDue(*l, l->down, l->workstation, silent || hold);
        }
        std::erase_if(links_, [](const std::unique_ptr<Link>& l) {
            if (l->dead)
                closeLink(*l);
            return l->dead;
        });

        // The layout is: the listener at index 0, the wake pipe at 1, then one pair per link, with
        // the workstation at 2+2i and the server at 3+2i. An event mask of 0 still reports
        // hang-ups and errors.
        std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        for (const auto& l : links_) {
            fds.push_back({l->workstation, short(silent ? 0 : POLLIN), 0});
            // While answers are held, the server's side is not read: what it sends waits.
            fds.push_back({l->server, short(silent || hold ? 0 : POLLIN), 0});
        }
        // The wait is at most one second. When a chunk is pending, it is the time until that chunk
        // is due, rounded up and clamped at 0. Example: 2.3 ms left gives a 3 ms wait, and a chunk
        // already past due gives 0.
        int timeout = 1000;
        if (next)
            timeout = int(std::clamp<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count(), 0,
                1000));
        // An interrupted `poll` just runs the pass again; any other error ends the thread.
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            return;
        // The pipe is drained and the pass restarts, so queued changes run before any socket is
        // read.
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
            continue; // the line may have changed
        }
        // Each accepted workstation gets its own blocking connection to the server. If that
        // connection fails, the workstation socket is closed again. The link is appended after the
        // pairs polled in this pass.
        if (fds[0].revents & POLLIN) {
            const int ws = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (ws >= 0) {
                const int sv = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = loopback(serverPort_);
                if (sv >= 0 && ::connect(sv, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    const int on = 1;
                    ::setsockopt(ws, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    ::setsockopt(sv, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    auto link = std::make_unique<Link>();
                    link->workstation = ws;
                    link->server = sv;
                    links_.push_back(std::move(link));
                    std::lock_guard lock(mutex_);
                    ++accepted_;
                } else {
                    ::close(ws);
                    if (sv >= 0)
                        ::close(sv);
                }
            }
        }
        now = Clock::now();
        // Links added by `accept` in this pass have no entries in `fds`, so only the polled pairs
        // are scanned.
        const size_t polled = (fds.size() - 2) / 2;
        for (size_t i = 0; i < polled && i < links_.size(); ++i) {
            Link& l = *links_[i];
            const pollfd& w = fds[2 + 2 * i];
            const pollfd& s = fds[3 + 2 * i];
            std::string bytes;
            if (w.revents & (POLLIN | POLLHUP | POLLERR)) {
                if (!take(w.fd, bytes)) {
                    l.dead = true;
                    continue;
                }
                std::function<void()> fault;
                {
                    std::lock_guard lock(mutex_);
                    // A turn is a request that follows a server answer. Example: request, answer,
                    // request counts 1.
                    if (l.serverSpoke)
                        ++turns_;
                    if (fault_ && --requestsToFault_ == 0)
                        fault.swap(fault_);
                }
                l.serverSpoke = false;
                // Bytes go straight through only when there is no delay and nothing is queued
                // ahead of them. This keeps their order.
                if (delayMs == 0 && l.up.empty())
                    l.dead = !give(l.server, bytes);
                else
                    l.up.push_back({now + delay, std::move(bytes)});
                if (fault) {
                    fault();
                    // The fault may have cut the links, which would leave `fds` and the indices
                    // stale. The scan stops, and the next pass polls afresh.
                    break; // the links may have changed
                }
            }
            if (!l.dead && (s.revents & (POLLIN | POLLHUP | POLLERR))) {
                if (!take(s.fd, bytes)) {
                    l.dead = true;
                    continue;
                }
                l.serverSpoke = true;
                if (delayMs == 0 && l.down.empty())
                    l.dead = !give(l.workstation, bytes);
                else
                    l.down.push_back({now + delay, std::move(bytes)});
            }
        }
        std::erase_if(links_, [](const std::unique_ptr<Link>& l) {
            if (l->dead)
                closeLink(*l);
            return l->dead;
        });
    }
}

// Listens with a backlog of 0 and never accepts a connection.
BlackHole::BlackHole() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 0) != 0)
        throw std::runtime_error("the black hole cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Three non-blocking connects fill the accept queue, and their results are ignored. A later
    // connect to this port is then left without an answer.
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers_.push_back(fd);
    }
    ::usleep(200000); // the queue fills
}

BlackHole::~BlackHole() {
    for (int fd : fillers_)
        ::close(fd);
    ::close(listener_);
}

} // namespace qm::test
