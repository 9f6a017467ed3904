/*
 * Completes a basket by writing one purchase per entry through the TRY_WORKERS_PURCHASE procedure,
 * with a journal of writes kept by PurchaseRecovery. prepare comes first: it makes and notes one
 * journal write per entry, and record takes those writes in the same order as the basket. record
 * settles the journal's earlier writes of the basket's articles and decides for each entry whether
 * an earlier write stands, was released, is unknown or is still held. It writes only the remaining
 * entries and stops at the first write that does not come back RECORDED or SOLD_OUT. knownAfter
 * then lists the journal ids whose outcome the result makes known.
 */
#include "Completion.h"

#include "core/Error.h"
#include "core/LabelKey.h"
#include "core/StopRequest.h"
#include "db/Catalogue.h"
#include "db/DbError.h"
#include "db/Params.h"

#include <algorithm>

namespace qm::counter {

// An entry leaves the basket when a purchase of it stands for any buyer or has been released. A
// sold-out entry leaves only when the completion ran to its end, and refused, unknown or unreached
// entries stay.
bool Completion::leavesBasket(const EntryResult& r, bool stopped) {
    switch (r.outcome) {
    case EntryOutcome::Recorded:
    case EntryOutcome::StandsForEarlierBuyer:
    case EntryOutcome::ReleasedSince:
        return true;
    case EntryOutcome::SoldOut:
        return !stopped; // a completion stopped part-way keeps it, to be looked at again
    case EntryOutcome::Refused:
    case EntryOutcome::NotKnownYet:
    case EntryOutcome::NotReached:
        break;
    }
    return false;
}

Completion::Completion(db::Catalogue& catalogue, PurchaseRecovery& recovery)
    : catalogue_(catalogue), recovery_(recovery) {}

std::vector<JournalRecord> Completion::prepare(const std::vector<BasketEntry>& basket,
                                               qint32 buyer) {
    std::vector<JournalRecord> writes;
    writes.reserve(basket.size());
    for (const BasketEntry& e : basket)
        writes.push_back(recovery_.newWrite(buyer, e.articleName, e.labelText));
    // All the writes are given to note together here, so they are noted before record can send any
    // of them.
    recovery_.note(writes);
    return writes;
}

CompletionResult Completion::record(const std::vector<BasketEntry>& basket, qint32 buyer,
                                    const std::vector<JournalRecord>& writes) {
    CompletionResult out;
    for (size_t i = 0; i < basket.size(); ++i) {
        EntryResult r;
        r.entry = basket[i];
        r.buyer = buyer;
        // at() throws std::out_of_range if writes is shorter than the basket, so record must get
        // prepare's result for the same basket.
        r.write = writes.at(i);
        out.entries.push_back(std::move(r));
    }
    // A journal record belongs to this completion when its id matches one of the prepared writes.
    // Such records are taken out of the earlier writes and out of those used to name a lock.
    const auto ofThisCompletion = [&](const JournalRecord& r) {
        return std::any_of(writes.begin(), writes.end(),
                           [&](const JournalRecord& w) { return w.id() == r.id(); });
    };

    // The journal's earlier writes of the basket's articles, each settled on its own.
    std::vector<JournalRecord> everyone; // whatever program made them: for naming a lock
    std::vector<SettledPurchase> settled;
    try {
        everyone = recovery_.ofThisDatabase();
        std::erase_if(everyone, ofThisCompletion);
        // Of what leftovers returns, only the records related to some basket entry are kept and
        // settled.
        std::vector<JournalRecord> earlier = recovery_.leftovers(everyone);
        std::erase_if(earlier, [&](const JournalRecord& r) {
            return ofThisCompletion(r) ||
                   std::none_of(basket.begin(), basket.end(), [&](const BasketEntry& e) {
                       return relationOf(r, e) != Relation::None;
                   });
        });
        settled = recovery_.settle(earlier);
    } catch (...) {
        out.stoppedBy = std::current_exception();
        return out;
    }

    std::vector<size_t> toWrite;
    for (size_t i = 0; i < out.entries.size(); ++i) {
        EntryResult& r = out.entries[i];
        bool held = false;
        std::exception_ptr notAsked;
        // Every related settled write may hold the article's row, but only SameEntry writes count
        // as this entry's earlier purchases.
        for (const SettledPurchase& s : settled) {
            const Relation relation = relationOf(s.record, r.entry);
            if (relation == Relation::None)
                continue;
            if (relation == Relation::SameEntry)
                r.earlier.push_back(s);
            // An Unknown outcome without an error means the server still holds the write. With an
            // error, the server could not be asked, and the first such error is kept.
            if (s.outcome == WriteOutcome::Unknown) {
                held = held || !s.error;
                notAsked = notAsked ? notAsked : s.error;
                r.reason = s.reason;
            }
        }
        const auto standing =
            std::find_if(r.earlier.begin(), r.earlier.end(), [](const SettledPurchase& s) {
                return s.outcome == WriteOutcome::Recorded;
            });
        const auto released =
            std::find_if(r.earlier.begin(), r.earlier.end(), [](const SettledPurchase& s) {
                return s.outcome == WriteOutcome::Released;
            });
        // A standing write wins over a released one, and either wins over an unasked or held
        // write. For example, an earlier Recorded write for buyer 7, when the current buyer is 9,
        // gives StandsForEarlierBuyer with buyer 7.
        if (standing != r.earlier.end()) {
            r.buyer = standing->record.buyer;
            r.outcome =
                r.buyer == buyer ? EntryOutcome::Recorded : EntryOutcome::StandsForEarlierBuyer;
            r.reason.clear();
        } else if (released != r.earlier.end()) {
            r.buyer = released->record.buyer;
            r.outcome = EntryOutcome::ReleasedSince;
            r.reason.clear();
        } else if (notAsked) {
            // The server could not be asked: the completion stops on that, this entry unwritten.
            r.outcome = EntryOutcome::NotKnownYet;
            out.stoppedBy = out.stoppedBy ? out.stoppedBy : notAsked;
        } else if (held) {
            // A write of this article the server still holds would meet this one's lock.
            r.outcome = EntryOutcome::NotKnownYet;
            r.earlierHeld = true;
        } else {
            toWrite.push_back(i);
        }
    }
    // Settled writes that are not SameEntry for any basket entry, including SameArticle ones, go
    // to others so that their outcomes are still reported.
    for (const SettledPurchase& s : settled)
        if (std::none_of(basket.begin(), basket.end(), [&](const BasketEntry& e) {
                return relationOf(s.record, e) == Relation::SameEntry;
            }))
            out.others.push_back(s);
    // An unasked server stops the whole completion before any write, but held entries alone do
    // not.
    if (out.stoppedBy)
        return out;

    for (const size_t i : toWrite) {
        // A termination signal stops the completion before its next write; what was written is
        // settled and told at the next start.
        if (stopRequested()) {
            out.stoppedBy = std::make_exception_ptr(AppError(
                QStringLiteral("Program kończy pracę: pozostałych pozycji nie zapisano.")));
            break;
        }
        // A false return ends the loop, so the entries after it are not written.
        if (!write(out.entries[i], buyer, everyone, out))
            break;
    }
    return out;
}

bool Completion::write(EntryResult& r, qint32 buyer, const std::vector<JournalRecord>& journal,
                       CompletionResult& out) {
    db::Procedure& purchase = catalogue_.ibcspTryWorkersPurchase;
    try {
        // The procedure is started and the write marked as sent before any parameter is set. If
        // either step throws, nothing was sent and r.sent stays false.
        purchase.startCommitting();
        recovery_.markSent(r.write);
    } catch (...) {
        out.stoppedBy = std::current_exception(); // nothing sent: the entry stays as it was
        return false;
    }
    r.sent = true;
    try {
        purchase.set(db::in::TryWorkersPurchase::I_WRITE_KEY, r.write.key);
        purchase.set(db::in::TryWorkersPurchase::I_USER_ID, buyer);
        // The label key, not the whole label, is passed here, so "12/3456/78" sends "3456".
        purchase.set(db::in::TryWorkersPurchase::I_ODWO_ID, labelKey(r.entry.labelText));
        purchase.set(db::in::TryWorkersPurchase::I_LABEL, r.entry.labelText);
        purchase.set(db::in::TryWorkersPurchase::I_NAME, r.entry.articleName);
        purchase.executeCommitted();
        // The state is trimmed before it is compared, so a value padded with blanks still matches.
        const QString state = purchase.asText(db::col::kPurchaseState).trimmed();
        purchase.close();
        if (state == QLatin1String("RECORDED")) {
            r.outcome = EntryOutcome::Recorded;
            return true;
        }
        if (state == QLatin1String("SOLD_OUT")) {
            r.outcome = EntryOutcome::SoldOut;
            return true;
        }
        // This AppError is caught by the catch-all below, which leaves the entry NotKnownYet and
        // stops the completion.
        throw AppError(
            QStringLiteral("TRY_WORKERS_PURCHASE zwróciła nieznany stan „%1”.").arg(state));
    } catch (const db::DbError& e) {
        if (e.isConnectionLost()) {
            // Whether the server committed it is not known: it is settled by its key.
            r.outcome = EntryOutcome::NotKnownYet;
            r.reason = e.advice();
            out.stoppedBy = std::current_exception();
            return false;
        }
        // The server answered: this write does not stand.
        r.outcome = EntryOutcome::Refused;
        r.reason = e.text();
        // A lock conflict on an article that has a related journal write suggests that write still
        // holds the row, so the operator gets a message to try again instead of the server's
        // error.
        const bool ownEarlierWrite =
            e.isLockConflict() &&
            std::any_of(journal.begin(), journal.end(), [&](const JournalRecord& j) {
                return relationOf(j, r.entry) != Relation::None;
            });
        out.stoppedBy =
            ownEarlierWrite
                ? std::make_exception_ptr(AppError(
                      QStringLiteral(
                          "Nie można teraz zapisać zakupu %1: artykuł jest zablokowany na serwerze "
                          "bazy danych, najpewniej przez zapis z tego stanowiska sprzed utraty "
                          "połączenia, którego serwer jeszcze nie zakończył (kończy go w ciągu "
                          "około minuty od przerwania połączenia). Pozycja zostaje w koszyku; "
                          "spróbuj zakończyć zakupy ponownie za chwilę.")
                          .arg(entryInMessage(r.entry))))
                : std::current_exception();
        return false;
    } catch (...) {
        // Whatever else failed once the write was sent leaves its outcome unknown: its record
        // stays, and is settled by its key.
        r.outcome = EntryOutcome::NotKnownYet;
        out.stoppedBy = std::current_exception();
        return false;
    }
}

std::vector<QString> Completion::knownAfter(const CompletionResult& result) {
    std::vector<QString> ids;
    const bool stopped = bool(result.stoppedBy);
    for (const EntryResult& r : result.entries) {
        const bool answered = r.outcome == EntryOutcome::Recorded ||
                              r.outcome == EntryOutcome::SoldOut ||
                              r.outcome == EntryOutcome::Refused;
        // A write that was never sent, or that the server answered, has a known outcome. A sent
        // write left NotKnownYet stays in the journal to be settled.
        if (!r.sent || answered)
            ids.push_back(r.write.id());
        // An entry's earlier writes are counted only when the entry leaves the basket, and only
        // those settled to a known outcome.
        if (leavesBasket(r, stopped))
            for (const SettledPurchase& s : r.earlier)
                if (s.outcome != WriteOutcome::Unknown)
                    ids.push_back(s.record.id());
    }
    for (const SettledPurchase& s : result.others)
        if (s.outcome != WriteOutcome::Unknown)
            ids.push_back(s.record.id());
    return ids;
}

} // namespace qm::counter
