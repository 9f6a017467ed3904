#pragma once

#include <QtGlobal>
#include <mutex>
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
// the server see the end. holdAnswers(true) is a server or a network that stops answering: what
// the server sends is kept back from the program, which waits.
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
    // Connections accepted so far.
    int accepted() const;

private:
    struct Link {
        int workstation = -1;
        int server = -1;
    };
    void loop();
    void wake();
    void closeLink(Link& link);

    quint16 serverPort_;
    quint16 port_ = 0;
    int listener_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;
    mutable std::mutex mutex_;
    std::vector<Link> links_;
    std::vector<int> orphans_; // servers' sides of cut links
    bool hold_ = false;
    bool stop_ = false;
    int accepted_ = 0;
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
