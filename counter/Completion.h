#pragma once

#include "BasketEntry.h"
#include "PurchaseRecovery.h"

#include <QString>
#include <exception>
#include <vector>

namespace qm::db {
struct Catalogue;
}

namespace qm::counter {

// What became of a basket entry when a purchase was completed.
enum class EntryOutcome {
    Recorded,              // stands for the buyer (written now, or by an earlier write)
    StandsForEarlierBuyer, // an earlier write stands, for the buyer of that time
    ReleasedSince,         // an earlier write stood, and its purchase was cancelled since at
                           // another workstation: it stands for nobody and is not written again
    SoldOut,               // not recorded: no piece of the article was left
    Refused,               // not recorded: the server refused the write (the completion stops)
    NotKnownYet,           // not recorded now: an earlier write of it is still in the server's
                           // hands, or this completion's own write lost its answer
    NotReached,            // the completion stopped before it; as it was
};

struct EntryResult {
    BasketEntry entry;
    EntryOutcome outcome = EntryOutcome::NotReached;
    qint32 buyer = 0; // whose purchase it stands as
    // The entry's own earlier writes (the same article and label) whose answer was lost, each
    // settled on its own.
    std::vector<SettledPurchase> earlier;
    // The record of this completion's write of it: sent, or only noted.
    JournalRecord write;
    bool sent = false;
    QString reason; // NotKnownYet, Refused: why
    // NotKnownYet: an earlier write is still in the server's hands (rather than this
    // completion's own write having lost its answer).
    bool earlierHeld = false;
};

struct CompletionResult {
    // Every entry of the basket, in basket order, whatever stopped the completion.
    std::vector<EntryResult> entries;
    // Writes of the basket's articles under other labels of the same key, whose answer was lost
    // earlier (in a purchase since cancelled, say): settled before the entries were written, to
    // be told as they are.
    std::vector<SettledPurchase> others;
    // What stopped the completion part-way (a lost connection, a refusal, a termination signal).
    std::exception_ptr stoppedBy;
};

// Records the entries of a basket as one buyer's purchases, each write its own committed call
// that tests the amount and records the purchase at once, under a key of its own noted in the
// workstation's journal before the operator confirms (all of a completion's keys in one synced
// rewrite, so that confirming costs no wait for the disk).
//
// The journal is the one list of this workstation's writes whose outcome is not known. Before
// anything is written, every record of it for the basket's articles under the same label key
// (this program's, and those of programs that have ended) is settled through the fence, each on
// its own: an entry whose own earlier write stands is recorded, and is not written again; an
// entry with an earlier write the server still holds stays unwritten (the write would meet that
// write's lock); only the others are written. So no entry is ever recorded twice, and none is
// called sold out before its own earlier writes are settled.
//
// A write that loses its answer, a refusal, or a termination signal stops the completion; every
// entry still gets its outcome. Nothing leaves the journal here: the caller forgets what it has
// told.
class Completion {
public:
    Completion(db::Catalogue& catalogue, PurchaseRecovery& recovery);

    // The records of the writes the basket's entries may need, noted on the disk: before the
    // operator is asked to confirm.
    std::vector<JournalRecord> prepare(const std::vector<BasketEntry>& basket, qint32 buyer);

    // Records the basket with the records prepare() gave, one for each entry.
    CompletionResult record(const std::vector<BasketEntry>& basket, qint32 buyer,
                            const std::vector<JournalRecord>& writes);

    // Whether the entry leaves the basket: it stands, or ran out in a completion that went to its
    // end (named then); the others stay, to be completed again.
    static bool leavesBasket(const EntryResult& result, bool stopped);
    // The records that may leave the journal once what the result says has been shown: every
    // write whose outcome is known, those of entries that left the basket or were told, and
    // those never sent.
    static std::vector<QString> knownAfter(const CompletionResult& result);

private:
    // Writes the entry; the result says what became of it. Returns false when the completion is
    // to stop (stoppedBy set).
    bool write(EntryResult& result, qint32 buyer, const std::vector<JournalRecord>& journal,
               CompletionResult& out);

    db::Catalogue& catalogue_;
    PurchaseRecovery& recovery_;
};

} // namespace qm::counter
