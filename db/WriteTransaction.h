#pragma once

#include "FbRef.h"

namespace Firebird {
class ITransaction;
}

namespace qm::db {

class Connection;

// One write transaction (read-write, read committed record versions), owned as an object: it is
// started when made and rolled back when it goes while still live.
//
// Committing or rolling back a transaction that is no longer live is an error, never a success:
// when the attachment is lost while the transaction is open, the connection lets go of it (the
// server ends it with the attachment) and its commit fails as a lost connection. While a write
// transaction is open the connection never attaches again, so nothing of this transaction can be
// lost without its owner hearing of it.
class WriteTransaction {
public:
    // lockWaitSeconds 0: a row another transaction holds fails the call at once
    // (isc_lock_conflict); above 0: the call waits for that transaction to end, at most so many
    // seconds. Throws DbError when the transaction cannot be started; attaches again first when an
    // earlier call found the attachment gone and no other write transaction is open.
    explicit WriteTransaction(Connection& connection, int lockWaitSeconds = 0);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool live() const { return bool(transaction_); }

    // Ends the transaction; its error propagates. A commit that fails still ends it (rolled back,
    // or let go when the line is gone).
    void commit();
    void rollback();

    // The client's handle; throws DbError (a lost connection) when the transaction is not live.
    Firebird::ITransaction* handle();

private:
    friend class Connection;
    // The attachment is gone: the server ended the transaction with it.
    void letGo() { transaction_.forget(); }

    Connection& connection_;
    Ref<Firebird::ITransaction> transaction_;
};

} // namespace qm::db
