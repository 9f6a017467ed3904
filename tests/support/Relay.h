#pragma once

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm::test {

// A TCP relay on the loopback between the program and the database server, for tests of a line
// that fails: every connection accepted on port() is passed on to the server's port, byte for
// byte, until the test breaks it.
//
// cutWorkstations() is a pulled cable: the program's side of every connection is closed at once,
// while the server's side stays open and silent, so the server goes on as if the workstation were
// still there (its transactions stay open, holding their rows) until releaseServerSides() lets
// the server see the end. holdAnswers(true) is a server that stops answering: what the server
// sends is kept back from the program, which waits. silence(true) is a line that goes quiet both
// ways: nothing passes until it ends, and then what was sent meanwhile passes in order.
// setDelay(ms) is a long line: every packet reaches the other side ms later, each direction.
//
// Every change of the line is made by the relay's own thread; the calls return once it is made.
// A fault armed with armAfterRequests runs on that thread, between two packets, and may itself
// change the line.
class Relay {
public:
    explicit Relay(quint16 serverPort);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    quint16 port() const { return port_; }

    void cutWorkstations();
    void releaseServerSides();
    void holdAnswers(bool hold);
    void silence(bool silent);
    void setDelay(int milliseconds);
    // Connections accepted so far.
    int accepted() const;
    // Turns on the wire so far: the times a workstation's packet was passed on after the server
    // had spoken on that connection (or as the connection's first). A request and its answer are
    // one turn, however many packets each takes; requests the client sends ahead without waiting
    // ride on the next turn.
    long turns() const;
    // Runs fault on the relay's thread right after the n-th packet (n >= 1) from a workstation,
    // counted from now, has been passed to the server. One fault is armed at a time; arming
    // again replaces it.
    void armAfterRequests(int n, std::function<void()> fault);
    // Drops the armed fault; true when one was armed and had not run.
    bool disarm();

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    struct Link {
        int workstation = -1;
        int server = -1;
        bool serverSpoke = true;
        bool dead = false;
        std::deque<Chunk> up, down; // to the server, to the workstation
    };
    void loop();
    void wake();
    // Runs change on the relay's thread and returns once it has run.
    void onRelayThread(const std::function<void()>& change);
    void cutNow();
    void releaseNow();
    static void closeLink(Link& link);

    quint16 serverPort_;
    quint16 port_ = 0;
    int listener_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::thread::id relayThread_;

    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::function<void()>> changes_;
    long changesAsked_ = 0, changesMade_ = 0;
    bool hold_ = false;
    bool silent_ = false;
    int delayMs_ = 0;
    bool stop_ = false;
    int accepted_ = 0;
    long turns_ = 0;
    long requestsToFault_ = 0;
    std::function<void()> fault_;

    // The relay thread's own.
    std::vector<std::unique_ptr<Link>> links_;
    std::vector<int> orphans_; // servers' sides of cut links
    std::thread thread_;
};

// A port on the loopback whose every packet goes unanswered, as an address behind a dead link:
// it listens, but its queue of connections is kept full and never taken, so a new connection's
// opening packets are dropped.
class BlackHole {
public:
    BlackHole();
    ~BlackHole();
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    quint16 port_ = 0;
};

} // namespace qm::test
