#pragma once

#include "DbError.h"
#include "DeploymentSettings.h"
#include "FbRef.h"
#include "TextCodec.h"

#include <exception>
#include <functional>
#include <memory>
#include <set>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

namespace qm {
class Waiting;
}

namespace qm::db {

class CallThread;
class Procedure;
class WriteTransaction;
class Status;

enum class TransactionRole { OnlyLoad, OnlySave };

// The program's one attachment (ibcdbQXR) with its transactions:
// ibctOnlyLoad: read-only, read committed record versions, no wait; started by the first query and
//               never committed;
// ibctOnlySave: each write's own WriteTransaction, read-write, read committed record versions,
//               started by the write and committed right after it; and for the writes the server
//               commits as their call ends (Procedure::executeCommitted), one committing
//               transaction kept for the attachment's life, so that such a write costs one turn
//               on the wire and no start or commit of its own.
// The read transaction is rolled back when the connection closes while it is still active.
//
// When a call finds the attachment gone (a network failure, the server shut down or restarted,
// the attachment shut down by an administrator), the connection remembers it: the next call of a
// procedure attaches again first. A query that meets the loss attaches again at once and runs
// once more; a write never runs twice (its outcome is the caller's to find out). While a write
// transaction is open the connection never attaches again: that write is lost with the old
// attachment, and its owner hears of it when it commits.
class Connection {
public:
    // Throws DbError when the settings name a character set the program cannot use.
    explicit Connection(DeploymentSettings settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Loads the client library if need be and attaches. Throws DbError with the client's own
    // text when the database cannot be reached.
    void open();
    void close();
    bool isOpen() const { return bool(attachment_); }

    // Whether the last call found the attachment gone; the next call of a procedure attaches again
    // before it runs.
    bool lost() const { return lost_; }
    // Lets every handle of the old attachment go without a word to the server and attaches again.
    // The results the procedures hold stay; their statements are prepared again on their next
    // call. Throws DbError when the server still cannot be reached: the connection stays lost and
    // the next call tries again; and (as a lost connection) while a write transaction is open.
    void reconnect();
    // How many times the connection attached again after a loss; for tests and diagnostics.
    int reconnects() const { return reconnects_; }

    const DeploymentSettings& settings() const { return settings_; }
    const TextCodec& codec() const { return codec_; }

    // The database as the server names it, whatever way the workstation reaches it: the server's
    // host name and the database file's path there, "host:path". Asked at the first call after
    // each attach. (The database's own identity, which a restore keeps, is the schema's.)
    QString databaseLocation();

    // Every call to the server has a deadline: it runs on a thread of its own while the calling
    // thread watches the time. After noticeAfter without an answer, the dialogs' waiting box
    // tells the operator (none given: nothing is shown); at the settings' timeout, or when the
    // operator stops waiting, the call is given up as a lost connection: the client's side of the
    // attachment is closed at once, without waiting for the server, and the next call attaches
    // again. Attaching (the way to the server tried first, then the attach itself) runs under the
    // same deadline. A call given up is given a short while to end; when it does not, the waiting
    // box says how long it is still waited for, and the thread is left to it when that time runs
    // out or the operator stops waiting. The window's thread never waits longer than noticeAfter
    // without the box.
    void setWaiting(Waiting* waiting) { waiting_ = waiting; }
    void setWaitNoticeAfter(int ms) { noticeAfterMs_ = ms; }

    // For tests: every call into the client runs inside seam(call) on the call thread, so that a
    // test can keep a call running past its cancel. Empty: the calls run as they are.
    using CallSeam = std::function<void(const std::function<void()>& call)>;
    void setCallSeam(CallSeam seam) { seam_ = std::move(seam); }

    // Whether a transaction is active now (OnlySave: any write transaction, the committing one
    // aside, which holds nothing between its statements); for tests and diagnostics.
    bool transactionActive(TransactionRole role) const;

private:
    friend class Procedure;
    friend class WriteTransaction;
    // Runs a call into the client library under the deadline (see setWaiting()) and returns once
    // it has ended, with what it threw, if anything. A call given up throws the lost connection
    // from here, with every handle of the attachment let go. The call owns everything it touches
    // (shared state of its own, the handles it was given): it may end long after it was given up.
    std::exception_ptr runCall(std::function<void()> call);
    // runCall() that rethrows what the call threw.
    void withDeadline(std::function<void()> call);
    // A closing call (rollback, detach, free) under the deadline, where nothing can be reported any
    // more: true when it ended the object (the client then let go of it), false when it failed
    // (the object is only to be released). A call given up throws as runCall() does.
    bool endInTime(std::function<void(Status& st)> closing);
    Ref<Firebird::ITransaction> startTransaction(bool write, int lockWaitSeconds,
                                                 bool autocommit = false);
    // The read transaction, started when there is none.
    Firebird::ITransaction* readTransaction();
    // The committing transaction (read-write, read committed record versions, no wait, the
    // server committing each statement as it ends), started when there is none. Between two
    // statements it holds nothing.
    Firebird::ITransaction* committingTransaction();
    // Ends the committing transaction after a statement of it failed, so that nothing a failed
    // statement might have left in it can be committed by the next one; the next committed write
    // starts a new one. Quiet: a server that cannot be told lets it go with the attachment.
    void endCommitting();
    // A new write transaction; see WriteTransaction.
    Ref<Firebird::ITransaction> startWrite(int lockWaitSeconds);
    // Ends a write transaction. A commit that fails still ends it (rolled back, or let go when the
    // line is gone), then the commit's error propagates.
    void commit(Ref<Firebird::ITransaction>& transaction);
    void rollback(Ref<Firebird::ITransaction>& transaction);
    void attach(Procedure* p) { procedures_.insert(p); }
    void detach(Procedure* p) { procedures_.erase(p); }
    Firebird::IAttachment* attachment();
    // Remembers a failure that says the server no longer serves the attachment; from then on no
    // closing call waits for the server's answer.
    void noteFailure(const DbError& e);
    // Forgets the handles of a lost attachment: the server ended them with it.
    void letGo();

    DeploymentSettings settings_;
    TextCodec codec_;
    Ref<Firebird::IAttachment> attachment_;
    Ref<Firebird::ITransaction> onlyLoad_;
    Ref<Firebird::ITransaction> committing_;
    std::set<WriteTransaction*> writes_;
    bool lost_ = false;
    int reconnects_ = 0;
    QString identity_;
    Waiting* waiting_ = nullptr;
    int noticeAfterMs_ = 3000;
    std::unique_ptr<CallThread> calls_;
    CallSeam seam_;
    std::set<Procedure*> procedures_;
};

} // namespace qm::db
