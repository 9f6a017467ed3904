#pragma once

#include "PurchaseRecovery.h"

#include <QString>
#include <exception>
#include <vector>

namespace qm::db {
struct Catalogue;
}

namespace qm::counter {

// One entry of the basket: an article and the label it was scanned from, exactly as typed.
struct BasketEntry {
    QString articleName;
    QString labelText;
    bool operator==(const BasketEntry&) const = default;
};

// A basket entry named in a message: its article and its whole label text.
QString entryInMessage(const BasketEntry& entry);

// What became of a basket entry when a purchase was completed.
enum class EntryOutcome {
    Recorded,              // recorded for the buyer (now, or by an earlier write that stands)
    StandsForEarlierBuyer, // an earlier write stands, for the buyer of that time
    SoldOut,               // not recorded: the article ran out since the scan
    Refused,               // not recorded: the server refused the write (the completion stops)
    NotKnownYet,           // not recorded now: a write of it is still in the server's hands, or
                           // this one lost its answer; it stays in the basket and is settled
                           // later
};

struct EntryResult {
    BasketEntry entry;
    EntryOutcome outcome = EntryOutcome::NotKnownYet;
    qint32 buyer = 0; // whose purchase it stands as
    // The entry's earlier writes whose answer was lost, each settled on its own.
    std::vector<SettledPurchase> earlier;
    QString reason; // NotKnownYet, Refused: why
};

struct CompletionResult {
    // The entries that got an outcome, in basket order; those after a stop have none.
    std::vector<EntryResult> entries;
    // What stopped the completion part-way (a lost connection, a refusal the counter does not
    // expect); the entries before it have their outcomes.
    std::exception_ptr stoppedBy;
};

// Records the entries of a basket as one buyer's purchases, each write committed on its own and
// carrying a key of its own, noted in the workstation's journal before the first write is sent
// (all the completion's keys in one synced rewrite).
//
// An entry whose earlier write lost its answer (in `unresolved`) is settled first, each write on
// its own: one that stands makes the entry recorded; one the server still holds keeps the entry
// unwritten (not known yet); only when all are fenced is the entry written again. So no entry is
// ever recorded twice, and none is reported as sold out before its own earlier write is settled.
//
// A write that loses its answer joins `unresolved` and stops the completion; a write the server
// refuses because the article ran out meanwhile makes the entry sold out; any other failure stops
// the completion. Records of answered writes leave the journal at the end, in one rewrite.
class Completion {
public:
    Completion(db::Catalogue& catalogue, PurchaseRecovery& recovery,
               std::vector<JournalRecord>& unresolved);

    CompletionResult record(const std::vector<BasketEntry>& basket, qint32 buyer);

    // Whether the entry's own article has a piece left (a label key may stand for several).
    bool available(const BasketEntry& entry);

private:
    // Whether a write of this workstation that lost its answer may hold the article's row.
    bool heldByLostWrite(const BasketEntry& entry) const;
    // Settles the entry's earlier writes; the result when they decide the entry, none when it is
    // to be written (every earlier write fenced: those go into `fenced`).
    std::optional<EntryResult> settleEarlier(const BasketEntry& entry, qint32 buyer,
                                             std::vector<SettledPurchase>& fenced);

    db::Catalogue& catalogue_;
    PurchaseRecovery& recovery_;
    std::vector<JournalRecord>& unresolved_;
};

} // namespace qm::counter
