#include "Connection.h"

#include "CallThread.h"
#include "FbClient.h"
#include "core/Dialogs.h"

#include "Procedure.h"
#include "WriteTransaction.h"
#include <QElapsedTimer>
#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <system_error>

using namespace Firebird;

namespace qm::db {

namespace {

// Whether a TCP connection to the server's port opens within the time, or is refused at once (the
// attach then says why); false only when no answer comes at all.
bool serverAnswersWithin(const QString& server, const QString& port, int ms) {
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(server.toUtf8().constData(), port.toLatin1().constData(), &hints, &found) !=
        0)
        return true; // the attach names an unknown host in its own words
    bool answered = false;
    QElapsedTimer clock;
    clock.start();
    for (addrinfo* a = found; a && !answered && clock.elapsed() < ms; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno != EINPROGRESS) {
            answered = true; // connected, or refused at once
        } else {
            pollfd p{fd, POLLOUT, 0};
            int left = int(std::max<qint64>(0, ms - clock.elapsed()));
            int r;
            while ((r = ::poll(&p, 1, left)) < 0 && errno == EINTR)
                left = int(std::max<qint64>(0, ms - clock.elapsed()));
            answered = r > 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return answered;
}

} // namespace

Connection::Connection(DeploymentSettings settings)
    : settings_(std::move(settings)), codec_(TextCodec::forCharset(settings_.charset)),
      calls_(std::make_unique<CallThread>()) {}

Connection::~Connection() {
    try {
        close();
    } catch (...) {
        // Nothing can be reported from here; every write was committed when it was made.
    }
}

void Connection::open() {
    if (attachment_)
        return;
    loadClientLibrary(clientLibraryPath());
    // The attach runs under the deadline like any call. The client cannot be told to stop an
    // attach, so one given up is left to end on its own: everything it touches is its own.
    struct Attach : CallData {
        using CallData::CallData;
        QString server, port, shownTarget;
        int timeoutSeconds = 0;
        Ref<IXpbBuilder> dpb;
        Ref<IProvider> provider;
        QByteArray target;
        Ref<IAttachment> attachment;
    };
    auto a = std::make_shared<Attach>(codec_);
    a->server = settings_.server;
    a->port = settings_.port;
    a->shownTarget = settings_.connectionString();
    a->timeoutSeconds = settings_.timeoutSeconds;
    a->dpb.reset(firebirdUtil()->getXpbBuilder(&a->st, IXpbBuilder::DPB, nullptr, 0));
    a->dpb->insertString(&a->st, isc_dpb_user_name, settings_.user.toUtf8().constData());
    a->dpb->insertString(&a->st, isc_dpb_password, settings_.password.toUtf8().constData());
    a->dpb->insertString(&a->st, isc_dpb_lc_ctype, codec_.charsetName().toLatin1().constData());
    a->dpb->insertInt(&a->st, isc_dpb_connect_timeout, settings_.timeoutSeconds);
    a->provider.reset(firebirdMaster()->getDispatcher());
    a->target = settings_.connectionString().toUtf8();
    withDeadline([a] {
        // The client library waits for a host whose packets are dropped as long as the system
        // does (two minutes and more), whatever timeout it is given: the way to the server is
        // tried first.
        if (!serverAnswersWithin(a->server, a->port, a->timeoutSeconds * 1000))
            throw DbError(QStringLiteral("Serwer bazy danych %1 nie odpowiedział w ciągu %2 s.")
                              .arg(a->shownTarget)
                              .arg(a->timeoutSeconds),
                          {isc_network_error, isc_cancelled}, QStringLiteral("08006"));
        a->attachment.reset(a->provider->attachDatabase(&a->st, a->target.constData(),
                                                        a->dpb->getBufferLength(&a->st),
                                                        a->dpb->getBuffer(&a->st)));
    });
    attachment_ = std::move(a->attachment);
    // A loss noted before (a call given up, then the connection closed) is of the attachment
    // before this one.
    lost_ = false;
}

namespace {

// How long a call given up is waited for in silence after its cancel: a cancelled call ends at
// once as a rule, and the waiting box comes only when it does not.
constexpr qint64 kCancelGraceMs = 500;

} // namespace

void Connection::withDeadline(std::function<void()> call) {
    if (const std::exception_ptr error = runCall(std::move(call)))
        std::rethrow_exception(error);
}

std::exception_ptr Connection::runCall(std::function<void()> call) {
    if (seam_)
        call = [seam = seam_, call = std::move(call)] { seam(call); };
    if (!calls_) {
        try {
            calls_ = std::make_unique<CallThread>();
        } catch (const std::system_error& e) {
            throw DbError(QStringLiteral("Nie można uruchomić wątku połączenia z bazą danych: "
                                         "%1.")
                              .arg(QString::fromLocal8Bit(e.what())));
        }
    }
    if (calls_->isCurrent()) {
        try {
            call();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = qint64(settings_.timeoutSeconds) * 1000;
    calls_->start(std::move(call));
    bool answered =
        calls_->waitFor(std::chrono::milliseconds(std::min<qint64>(noticeAfterMs_, limitMs)));
    bool stopped = false;
    if (!answered) {
        const auto over = [&] { return calls_->finished() || clock.elapsed() >= limitMs; };
        if (waiting_)
            stopped = !waiting_->waitForServer(
                QStringLiteral("Stanowisko czeka na odpowiedź serwera bazy danych. Jeśli nie "
                               "nadejdzie w ciągu %1 s, połączenie zostanie uznane za przerwane.")
                    .arg(settings_.timeoutSeconds),
                over);
        else
            while (!over())
                calls_->waitFor(std::chrono::milliseconds(50));
        answered = calls_->finished();
    }
    if (answered)
        return calls_->takeError();

    // The client's side of the line is closed from here; the call then ends with a network error
    // at once. An attach has no line to close yet: the client's own connect timeout ends it.
    const bool line = bool(attachment_);
    if (line) {
        Status st(codec_);
        try {
            attachment_->cancelOperation(&st, fb_cancel_abort);
        } catch (const DbError&) {
        }
    }
    const qint64 allowedMs = line ? 10'000 : (qint64(settings_.timeoutSeconds) + 10) * 1000;
    QElapsedTimer since;
    since.start();
    bool ended = calls_->waitFor(
        std::chrono::milliseconds(std::min({kCancelGraceMs, qint64(noticeAfterMs_), allowedMs})));
    // An operator who stopped waiting is not asked to wait again.
    if (!ended && !stopped) {
        const auto over = [&] { return calls_->finished() || since.elapsed() >= allowedMs; };
        if (waiting_)
            waiting_->waitForServer(
                QStringLiteral("Połączenie z serwerem bazy danych zostało uznane za przerwane. "
                               "Stanowisko kończy przerwane wywołanie; potrwa to najwyżej %1 s.")
                    .arg((allowedMs - since.elapsed() + 999) / 1000),
                over);
        else
            while (!over())
                calls_->waitFor(std::chrono::milliseconds(50));
        ended = calls_->finished();
    }
    if (ended) {
        (void)calls_->takeError();
    } else {
        // Even the closed line did not end the call: its thread is left to it, and the next call
        // runs on a new one, made when it comes. It owns all it touches, and its results are
        // never taken: no later call is ever handed to that thread.
        calls_->abandon();
        calls_.reset();
    }
    lost_ = true;
    letGo();
    throw DbError(stopped ? QStringLiteral("Przerwano oczekiwanie na odpowiedź serwera bazy "
                                           "danych po %1 s.")
                                .arg(clock.elapsed() / 1000)
                          : QStringLiteral("Serwer bazy danych %1 nie odpowiedział w ciągu "
                                           "%2 s.")
                                .arg(settings_.connectionString())
                                .arg(settings_.timeoutSeconds),
                  {isc_network_error, isc_cancelled}, QStringLiteral("08006"));
}

bool Connection::endInTime(std::function<void(Status& st)> closing) {
    struct End : CallData {
        using CallData::CallData;
        std::function<void(Status&)> closing;
        bool ended = false;
    };
    auto e = std::make_shared<End>(codec_);
    e->closing = std::move(closing);
    withDeadline([e] {
        try {
            e->closing(e->st);
            e->ended = true;
        } catch (const DbError&) {
        }
    });
    return e->ended;
}

void Connection::close() {
    identity_.clear();
    for (Procedure* p : std::set<Procedure*>(procedures_)) {
        p->close();
        try {
            p->releaseStatement();
        } catch (const DbError& e) {
            // A server that does not answer: the statement goes with the attachment.
            noteFailure(e);
            p->forgetStatement();
        }
    }
    if (!attachment_)
        return;
    try {
        for (WriteTransaction* w : writes_)
            if (w->live())
                rollback(w->transaction_);
        // Everything of the committing transaction was committed as it ran.
        rollback(committing_);
        rollback(onlyLoad_);
    } catch (const DbError&) {
        // A server that does not answer: the connection is lost, its handles let go below.
    }
    if (lost_) {
        letGo();
        lost_ = false;
        return;
    }
    try {
        if (endInTime([a = attachment_.get()](Status& st) { a->detach(&st); }))
            attachment_.forget();
        else
            attachment_.reset();
    } catch (const DbError&) {
        // A server that does not answer the detach: the attachment was let go.
    }
}

void Connection::letGo() {
    // The server has shut this attachment down or the line is gone: asking it to roll back, free
    // or detach can wait for an answer that never comes. Its transactions and statements ended
    // with it on the server's side; the client's handles are let go without a word to the server.
    for (Procedure* p : procedures_)
        p->forgetStatement();
    for (WriteTransaction* w : writes_)
        w->letGo();
    onlyLoad_.forget();
    committing_.forget();
    attachment_.forget();
}

void Connection::reconnect() {
    // A write still open belongs to the old attachment: attaching again now would let its owner
    // commit nothing and take it for a success.
    if (!writes_.empty())
        throw DbError(
            QStringLiteral("Połączenie z bazą danych zostało przerwane w trakcie zapisu."),
            {isc_network_error}, QStringLiteral("08006"));
    letGo();
    identity_.clear();
    open();
    lost_ = false;
    ++reconnects_;
}

void Connection::noteFailure(const DbError& e) {
    if (e.isConnectionLost())
        lost_ = true;
}

IAttachment* Connection::attachment() {
    if (attachment_)
        return attachment_.get();
    // An attachment let go after a loss (a write transaction kept the connection from attaching
    // again) is a connection lost, and said so by its codes; one never opened, or closed, is not.
    if (lost_)
        throw DbError(QStringLiteral("Brak połączenia z bazą danych."), {isc_network_error},
                      QStringLiteral("08006"));
    throw DbError(QStringLiteral("Brak połączenia z bazą danych."));
}

bool Connection::transactionActive(TransactionRole role) const {
    if (role == TransactionRole::OnlyLoad)
        return bool(onlyLoad_);
    return std::any_of(writes_.begin(), writes_.end(),
                       [](const WriteTransaction* w) { return w->live(); });
}

namespace {

void insertTransactionParameters(IXpbBuilder* tpb, Status* st, bool write, int lockWaitSeconds,
                                 bool autocommit) {
    tpb->insertTag(st, write ? isc_tpb_write : isc_tpb_read);
    if (autocommit)
        tpb->insertTag(st, isc_tpb_autocommit);
    tpb->insertTag(st, isc_tpb_read_committed);
    tpb->insertTag(st, isc_tpb_rec_version);
    if (lockWaitSeconds > 0) {
        tpb->insertTag(st, isc_tpb_wait);
        tpb->insertInt(st, isc_tpb_lock_timeout, lockWaitSeconds);
    } else {
        tpb->insertTag(st, isc_tpb_nowait);
    }
}

} // namespace

Ref<ITransaction> Connection::startTransaction(bool write, int lockWaitSeconds, bool autocommit) {
    struct Start : CallData {
        using CallData::CallData;
        IAttachment* attachment = nullptr;
        Ref<IXpbBuilder> tpb;
        Ref<ITransaction> started;
    };
    auto s = std::make_shared<Start>(codec_);
    s->attachment = attachment();
    s->tpb.reset(firebirdUtil()->getXpbBuilder(&s->st, IXpbBuilder::TPB, nullptr, 0));
    insertTransactionParameters(s->tpb.get(), &s->st, write, lockWaitSeconds, autocommit);
    withDeadline([s] {
        s->started.reset(s->attachment->startTransaction(&s->st, s->tpb->getBufferLength(&s->st),
                                                         s->tpb->getBuffer(&s->st)));
    });
    return std::move(s->started);
}

ITransaction* Connection::readTransaction() {
    if (!onlyLoad_)
        onlyLoad_ = startTransaction(false, 0);
    return onlyLoad_.get();
}

ITransaction* Connection::committingTransaction() {
    if (!committing_) {
        try {
            committing_ = startTransaction(true, 0, true);
        } catch (const DbError& e) {
            noteFailure(e);
            throw;
        }
    }
    return committing_.get();
}

void Connection::endCommitting() {
    try {
        rollback(committing_);
    } catch (const DbError&) {
        committing_.forget();
    }
}

Ref<ITransaction> Connection::startWrite(int lockWaitSeconds) {
    try {
        return startTransaction(true, lockWaitSeconds);
    } catch (const DbError& e) {
        noteFailure(e);
        throw;
    }
}

QString Connection::databaseLocation() {
    if (!identity_.isEmpty())
        return identity_;
    if (lost_)
        reconnect();
    struct Info : CallData {
        using CallData::CallData;
        IAttachment* attachment = nullptr;
        unsigned char buffer[1024] = {};
    };
    auto info = std::make_shared<Info>(codec_);
    info->attachment = attachment();
    try {
        withDeadline([info] {
            const unsigned char items[] = {isc_info_db_id, isc_info_end};
            info->attachment->getInfo(&info->st, sizeof items, items, sizeof info->buffer,
                                      info->buffer);
        });
    } catch (const DbError& e) {
        noteFailure(e);
        throw;
    }
    const unsigned char* buffer = info->buffer;
    constexpr unsigned kBufferSize = sizeof info->buffer;
    // The answer: the item, its length in two bytes, a count of names, then each name as its
    // length in one byte and its bytes: the database file first, the server's host after it.
    QStringList names;
    if (buffer[0] == isc_info_db_id) {
        const unsigned length = unsigned(buffer[1]) | unsigned(buffer[2]) << 8;
        const unsigned end = std::min<unsigned>(3 + length, kBufferSize);
        unsigned at = 4;
        for (unsigned n = 0; n < buffer[3] && at < end; ++n) {
            const unsigned size = buffer[at];
            if (at + 1 + size > end)
                break;
            names << QString::fromUtf8(reinterpret_cast<const char*>(buffer + at + 1), int(size));
            at += 1 + size;
        }
    }
    if (names.size() < 2)
        throw DbError(QStringLiteral("Serwer bazy danych nie podał nazwy bazy danych."));
    identity_ = names.at(1) + QLatin1Char(':') + names.at(0);
    return identity_;
}

void Connection::commit(Ref<ITransaction>& current) {
    if (!current)
        throw DbError(QStringLiteral("Brak transakcji zapisu do zatwierdzenia."),
                      {isc_network_error}, QStringLiteral("08006"));
    struct Commit : CallData {
        using CallData::CallData;
        ITransaction* transaction = nullptr;
    };
    auto c = std::make_shared<Commit>(codec_);
    c->transaction = current.get();
    try {
        withDeadline([c] { c->transaction->commit(&c->st); });
        current.forget(); // the client let go of it
    } catch (const DbError& e) {
        noteFailure(e); // a commit that lost the line must not wait for a rollback's answer
        rollback(current);
        throw;
    }
}

void Connection::rollback(Ref<ITransaction>& current) {
    if (lost_) {
        current.forget();
        return;
    }
    if (!current)
        return;
    if (endInTime([t = current.get()](Status& st) { t->rollback(&st); }))
        current.forget();
    else
        current.reset();
}

} // namespace qm::db
