#include "Relay.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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

// Passes what one side has on to the other; false when the side is done or broken.
bool pass(int from, int to) {
    char buffer[16384];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    for (ssize_t sent = 0; sent < n;) {
        const ssize_t w = ::write(to, buffer + sent, size_t(n - sent));
        if (w <= 0)
            return false;
        sent += w;
    }
    return true;
}

} // namespace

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
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("the relay cannot make its pipe");
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    thread_ = std::thread([this] { loop(); });
}

Relay::~Relay() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake();
    thread_.join();
    for (Link& l : links_)
        closeLink(l);
    for (int fd : orphans_)
        ::close(fd);
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void Relay::wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
}

void Relay::closeLink(Link& link) {
    if (link.workstation >= 0)
        ::close(link.workstation);
    if (link.server >= 0)
        ::close(link.server);
    link = {};
}

void Relay::cutWorkstations() {
    std::lock_guard lock(mutex_);
    for (Link& l : links_) {
        // A reset, not a polite end: the program learns at once that the line is gone.
        const linger hard{1, 0};
        ::setsockopt(l.workstation, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(l.workstation);
        orphans_.push_back(l.server);
    }
    links_.clear();
    wake();
}

void Relay::releaseServerSides() {
    std::lock_guard lock(mutex_);
    for (int fd : orphans_)
        ::close(fd);
    orphans_.clear();
}

void Relay::holdAnswers(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
    wake();
}

int Relay::accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

void Relay::loop() {
    for (;;) {
        std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        std::vector<Link> links;
        bool hold = false;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
            links = links_;
            hold = hold_;
        }
        for (const Link& l : links) {
            fds.push_back({l.workstation, POLLIN, 0});
            // While answers are held, the server's side is not read: what it sends waits.
            fds.push_back({l.server, short(hold ? 0 : POLLIN), 0});
        }
        if (::poll(fds.data(), nfds_t(fds.size()), 1000) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
            continue; // the links may have changed
        }
        if (fds[0].revents & POLLIN) {
            const int ws = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (ws >= 0) {
                const int sv = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = loopback(serverPort_);
                if (sv >= 0 && ::connect(sv, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    const int on = 1;
                    ::setsockopt(ws, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    ::setsockopt(sv, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    std::lock_guard lock(mutex_);
                    links_.push_back({ws, sv});
                    ++accepted_;
                } else {
                    ::close(ws);
                    if (sv >= 0)
                        ::close(sv);
                }
            }
        }
        for (size_t i = 0; i < links.size(); ++i) {
            const pollfd& w = fds[2 + 2 * i];
            const pollfd& s = fds[3 + 2 * i];
            bool ok = true;
            if (w.revents & (POLLIN | POLLHUP | POLLERR))
                ok = pass(w.fd, s.fd);
            if (ok && (s.revents & (POLLIN | POLLHUP | POLLERR)))
                ok = pass(s.fd, w.fd);
            if (!ok) {
                std::lock_guard lock(mutex_);
                for (auto it = links_.begin(); it != links_.end(); ++it) {
                    if (it->workstation == w.fd) {
                        closeLink(*it);
                        links_.erase(it);
                        break;
                    }
                }
            }
        }
    }
}

BlackHole::BlackHole() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 0) != 0)
        throw std::runtime_error("the black hole cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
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
