#pragma once

#include "DbError.h"
#include "DeploymentSettings.h"
#include "FbRef.h"
#include "TextCodec.h"

#include <functional>
#include <memory>
#include <set>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

namespace qm {
class Dialogs;
}

namespace qm::db {

class CallThread;
class Procedure;
class WriteTransaction;

enum class TransactionRole { OnlyLoad, OnlySave };

// The program's one attachment (ibcdbQXR) with its transactions:
// ibctOnlyLoad: read-only, read committed record versions, no wait; started by the first query and
//               never committed;
// ibctOnlySave: each write's own WriteTransaction, read-write, read committed record versions,
//               started by the write and committed right after it.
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
    // the next call tries again.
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
    // again. Attaching itself is bounded by the client's connect timeout.
    void setWaiting(Dialogs* dialogs) { waiting_ = dialogs; }
    void setWaitNoticeAfter(int ms) { noticeAfterMs_ = ms; }

    // Whether a transaction is active now (OnlySave: any write transaction); for tests and
    // diagnostics.
    bool transactionActive(TransactionRole role) const;

private:
    friend class Procedure;
    friend class WriteTransaction;
    // Runs a call into the client library under the deadline; see setWaiting().
    void withDeadline(const std::function<void()>& call);
    // The read transaction, started when there is none.
    Firebird::ITransaction* readTransaction();
    // A new write transaction; see WriteTransaction.
    Ref<Firebird::ITransaction> startWrite(int lockWaitSeconds);
    // Ends a write transaction. A commit that fails still ends it (rolled back, or let go when the
    // line is gone), then the commit's error propagates.
    void commit(Ref<Firebird::ITransaction>& transaction);
    void rollback(Ref<Firebird::ITransaction>& transaction);
    void rollbackRead();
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
    std::set<WriteTransaction*> writes_;
    bool lost_ = false;
    int reconnects_ = 0;
    QString identity_;
    Dialogs* waiting_ = nullptr;
    int noticeAfterMs_ = 3000;
    std::unique_ptr<CallThread> calls_;
    std::set<Procedure*> procedures_;
};

} // namespace qm::db
