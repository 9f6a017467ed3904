#pragma once

#include "PurchaseJournal.h"

#include <QString>
#include <functional>
#include <vector>

namespace qm {
class Questions;
}
namespace qm::db {
struct Catalogue;
class Connection;
} // namespace qm::db

namespace qm::counter {

enum class WriteOutcome {
    Recorded,    // the write stands with its purchase
    Released,    // it stands, and its purchase has been cancelled since
    NotRecorded, // final: no write with its key can commit any more
    Unknown,     // not known yet: the record stays and is settled later
};

struct SettledPurchase {
    JournalRecord record;
    WriteOutcome outcome = WriteOutcome::Unknown;
    QString reason; // Unknown: why
};

// Finds out exactly whether purchase writes whose answer was lost stand, and keeps them in the
// workstation's journal until it knows. Each purchase write carries a key made here, noted in the
// journal before the write is sent and stored with the purchase. A lost write is settled by a
// fence on its key: a short transaction of its own claims the key in the key space the purchases
// take theirs from. The key found with a purchase: the write stands. The claim committed: the
// write can never commit, so "not recorded" is final. A write still in the server's hands holds
// the key: the claim waits for it a few seconds, then the outcome is not known yet and the record
// stays.
class PurchaseRecovery {
public:
    // The catalogue runs on the connection. The journal may hold records of other databases and
    // of other programs still running, which are left alone.
    PurchaseRecovery(Questions& questions, db::Connection& connection, db::Catalogue& catalogue,
                     PurchaseJournal& journal);

    PurchaseJournal& journal() { return journal_; }
    db::Connection& connection() { return connection_; }

    // The record of a purchase write about to be made: a new key of 128 random bits, this
    // database, this program as its owner.
    JournalRecord newWrite(qint32 buyer, const QString& articleName, const QString& labelText);
    // Notes the writes before any of them is sent: returns once they are on the disk, the records
    // of answered writes (below) gone in the same rewrite.
    void note(const std::vector<JournalRecord>& writes);
    // The write was answered (it stands or the server refused it), or was never sent: its record
    // leaves the journal with the next rewrite.
    void forgetLater(const QString& id);
    // Those records leave now, in one rewrite that is not synced: a record that a power cut
    // brings back is settled again, with the same outcome. Throws qm::AppError when the journal
    // cannot be written; the records then stay.
    void flush();

    // Settles one write; throws db::DbError when the server cannot be asked. Unknown comes with
    // its reason in `why`.
    WriteOutcome settleOne(const JournalRecord& record, QString* why = nullptr);
    // Settles each record on its own; the settled ones leave the journal, the others stay with
    // their reason. When the journal cannot be rewritten, the outcomes are returned all the same
    // (the records stay, to be settled again) and journalProblem() says why.
    std::vector<SettledPurchase> settle(const std::vector<JournalRecord>& records);
    const QString& journalProblem() const { return journalProblem_; }

    // The journal's records this program may settle: of this database, readable, its own or of
    // programs that have ended, none of `claimed` (ids).
    std::vector<JournalRecord> leftovers(const std::vector<QString>& claimed = {});

    // One information box: the heading, then a line for each purchase with what became of it,
    // and what kept the journal from being rewritten, if anything did.
    void tell(const QString& heading, const std::vector<SettledPurchase>& settled);
    // Sees every list of settled purchases tell() is given, before the operator is told; for
    // tests and the stress bench, which check outcomes rather than the notices' sentences.
    using ToldObserver =
        std::function<void(const QString& heading, const std::vector<SettledPurchase>&)>;
    void setToldObserver(ToldObserver observer) { toldObserver_ = std::move(observer); }

    // At start, once connected: settles every record of this database whose program has ended
    // and tells the operator in one notice, naming those of another database and those that
    // cannot be read (they stay). A journal that cannot be read is reported the same way.
    void settleAtStart();

    // The line of a settled purchase in the notices.
    static QString outcomeText(const SettledPurchase& settled);

    // The notices' headings.
    static const QString kAtStart;
    static const QString kAtClose;
    static const QString kDropped;

    // The longest a fence waits for a write the server still holds, in seconds.
    static constexpr int kFenceWaitSeconds = 5;

private:
    bool ofThisDatabase(const JournalRecord& record);
    // The previous version's records carry the number of the write's transaction instead of a
    // key: the buyer's standing purchases show whether that write stands.
    bool standsByTransaction(const JournalRecord& record);

    Questions& questions_;
    db::Connection& connection_;
    db::Catalogue& catalogue_;
    PurchaseJournal& journal_;
    std::vector<QString> answered_;
    QString journalProblem_;
    ToldObserver toldObserver_;
};

} // namespace qm::counter
