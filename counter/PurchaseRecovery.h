#pragma once

#include "PurchaseJournal.h"

#include <QString>
#include <exception>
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
    // Unknown because the server could not be asked: the failure, for a caller that stops on it.
    std::exception_ptr error;

    // A write never sent (its record noted before the operator confirmed, and not marked as sent)
    // found not recorded concerns nobody: it is not told.
    bool worthTelling() const { return !(record.unsent && outcome == WriteOutcome::NotRecorded); }
};

// Finds out exactly whether purchase writes whose answer was lost stand, and keeps them in the
// workstation's journal until it knows and the operator has been told. Each purchase write
// carries a key made here, noted in the journal before the write is sent and stored with the
// purchase. A lost write is settled by a fence on its key: a short transaction of its own claims
// the key in the key space the purchases take theirs from. The key found with a purchase: the
// write stands. The claim committed: the write can never commit, so "not recorded" is final. A
// write still in the server's hands holds the key: the claim waits for it a few seconds, then the
// outcome is not known yet and the record stays.
class PurchaseRecovery {
public:
    // The catalogue runs on the connection. The journal may hold records of other databases and
    // of other programs still running, which are left alone.
    PurchaseRecovery(Questions& questions, db::Connection& connection, db::Catalogue& catalogue,
                     PurchaseJournal& journal);

    PurchaseJournal& journal() { return journal_; }
    db::Connection& connection() { return connection_; }

    // The record of a purchase write that may be made: a new key of 128 random bits, this
    // database, this program as its owner, not sent yet.
    JournalRecord newWrite(qint32 buyer, const QString& articleName, const QString& labelText);
    // Notes the writes before any of them is sent: returns once they are on the disk.
    void note(const std::vector<JournalRecord>& writes);
    // The write of the record is about to be sent.
    void markSent(const JournalRecord& write);
    // The one place a record leaves the journal: its outcome has been shown to the operator, or
    // its entry has left the basket as recorded, or its write was never sent. After a
    // termination signal nothing leaves: a box may have closed unseen, and the next start tells
    // it again.
    void forget(const std::vector<QString>& ids);
    // forget() once the operator has been told, and when the journal cannot be changed, a box
    // saying so: the records stay, and settle the same way again.
    void forgetTold(const std::vector<QString>& ids);

    // Settles one write; throws db::DbError when the server cannot be asked. Unknown comes with
    // its reason in `why`; a record of another database is Unknown too.
    WriteOutcome settleOne(const JournalRecord& record, QString* why = nullptr);
    // Settles each record on its own, in order; a record the server cannot be asked about is
    // Unknown with the failure. Nothing leaves the journal here.
    std::vector<SettledPurchase> settle(const std::vector<JournalRecord>& records);

    // The journal's records this program may settle: of this database, readable, its own or of
    // programs that have ended.
    std::vector<JournalRecord> leftovers() { return leftovers(ofThisDatabase()); }
    // Those of the given records of this database.
    std::vector<JournalRecord> leftovers(std::vector<JournalRecord> records);
    // The journal's readable records of this database, whatever program made them.
    std::vector<JournalRecord> ofThisDatabase();

    // One information box: the heading, then a line for each purchase worth telling with what
    // became of it; then those whose outcome is known leave the journal. When the journal cannot
    // be changed, a second box says so: the records stay, and settle the same way again.
    void tell(const QString& heading, const std::vector<SettledPurchase>& settled);
    // Settles the records and tells what became of them.
    void settleAndTell(const QString& heading, const std::vector<JournalRecord>& records) {
        tell(heading, settle(records));
    }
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
    bool isOfThisDatabase(const JournalRecord& record);
    // The previous version's records carry the number of the write's transaction instead of a
    // key: the server finds the purchase of that transaction, cancelled or not, and tells whether
    // the transaction is still in its hands.
    WriteOutcome settleByTransaction(const JournalRecord& record, QString* why);

    Questions& questions_;
    db::Connection& connection_;
    db::Catalogue& catalogue_;
    PurchaseJournal& journal_;
    ToldObserver toldObserver_;
};

} // namespace qm::counter
