#pragma once

#include "PurchaseJournal.h"

#include <QString>
#include <vector>

namespace qm {
class Dialogs;
}
namespace qm::db {
struct Catalogue;
class Connection;
} // namespace qm::db

namespace qm::counter {

// One basket entry whose purchase write lost its answer, with every such write made for it: the
// entry stands recorded when one of them stands.
struct UnresolvedPurchase {
    qint32 buyer = 0;
    QString articleName;
    QString labelText;
    std::vector<qint64> transactions;
};

enum class WriteOutcome { Recorded, NotRecorded, Unknown };

struct SettledPurchase {
    UnresolvedPurchase purchase;
    WriteOutcome outcome = WriteOutcome::Unknown;
    QString reason; // Unknown: why the server could not be asked
};

// Finds out exactly whether purchase writes whose answer was lost stand, and keeps them in the
// workstation's journal until it knows. Each purchase write is noted in the journal before it is
// sent, under the number of its transaction, which the server stores with the purchase; the
// worker's standing purchases then show whether that very write stands, whatever else happened
// to the worker's purchases meanwhile, here or at another workstation.
class PurchaseRecovery {
public:
    // The catalogue runs on the connection. The journal may hold records of other databases
    // (db::Connection::databaseIdentity()), which are left alone.
    PurchaseRecovery(Dialogs& dialogs, db::Connection& connection, db::Catalogue& catalogue,
                     PurchaseJournal& journal);

    PurchaseJournal& journal() { return journal_; }

    // Notes a write about to be sent; returns once it is on the disk, with the records forgotten
    // later (below) gone from it.
    void noteWrite(qint64 transaction, qint32 buyer, const QString& articleName,
                   const QString& labelText);
    // The writes are settled: their records leave the journal.
    void forget(const std::vector<qint64>& transactions);
    // The same at the next rewrite of the journal (the next noted write, or flush()): a write
    // that was answered need not cost a rewrite of its own. Should the workstation die first, its
    // record is settled at the next start as what it is, recorded.
    void forgetLater(const std::vector<qint64>& transactions);
    void flush();

    // Whether one of the purchase's writes stands; throws db::DbError when the server cannot be
    // asked.
    bool stands(const UnresolvedPurchase& purchase);

    // Asks the server about each purchase; the settled ones leave the journal, those the server
    // could not be asked about stay, with the reason.
    std::vector<SettledPurchase> settle(const std::vector<UnresolvedPurchase>& purchases);

    // The journal's purchases of this database, one for each entry (buyer, article and label),
    // other than those whose writes are all among `claimed`.
    std::vector<UnresolvedPurchase> leftovers(const std::vector<qint64>& claimed = {}) const;

    // One information box: the heading, then a line for each purchase with what became of it.
    void tell(const QString& heading, const std::vector<SettledPurchase>& settled);

    // At start, once connected: settles every purchase of this database in the journal and tells
    // the operator in one notice, naming those of another database too (they stay). A journal
    // that cannot be read is reported the same way.
    void settleAtStart();

    // The notices' headings.
    static const QString kAtStart;
    static const QString kAtClose;
    static const QString kDropped;

private:
    Dialogs& dialogs_;
    db::Connection& connection_;
    db::Catalogue& catalogue_;
    PurchaseJournal& journal_;
    std::vector<qint64> answered_;
};

} // namespace qm::counter
