/*
 * Ties one write transaction to the life of an object and registers it with its Connection while
 * it exists. The constructor may attach again, then starts the transaction and registers it. The
 * destructor rolls back a transaction that is still live and then unregisters it. Every call made
 * once the transaction is no longer live throws the same lost-connection DbError that notLive
 * builds.
 */
#include "WriteTransaction.h"

#include "Connection.h"
#include "FbClient.h"

namespace qm::db {

namespace {

DbError notLive() {
    return DbError(QStringLiteral("Połączenie z bazą danych zostało przerwane w trakcie zapisu; "
                                  "serwer zakończył jego transakcję bez zatwierdzenia przez to "
                                  "stanowisko."),
                   {isc_network_error}, QStringLiteral("08006"));
}

} // namespace

WriteTransaction::WriteTransaction(Connection& connection, int lockWaitSeconds)
    : connection_(connection) {
    // Reattaching only when no other write transaction is registered keeps an open one from losing
    // its transaction unheard. The insert comes after startWrite, so a start that throws leaves
    // nothing registered.
    if (connection_.lost() && connection_.writes_.empty())
        connection_.reconnect();
    transaction_ = connection_.startWrite(lockWaitSeconds);
    connection_.writes_.insert(this);
}

WriteTransaction::~WriteTransaction() {
    // A destructor must not throw, so a DbError from the rollback is caught here instead of
    // escaping.
    try {
        if (live())
            connection_.rollback(transaction_);
    } catch (const DbError&) {
        // The server no longer answers: it ends the transaction with the attachment.
        transaction_.forget();
    }
    connection_.writes_.erase(this);
}

Firebird::ITransaction* WriteTransaction::handle() {
    if (!live())
        throw notLive();
    return transaction_.get();
}

void WriteTransaction::commit() {
    if (!live())
        throw notLive();
    connection_.commit(transaction_);
}

void WriteTransaction::rollback() {
    if (!live())
        throw notLive();
    connection_.rollback(transaction_);
}

} // namespace qm::db
