#include "Completion.h"

#include "core/Error.h"
#include "core/LabelKey.h"
#include "db/Catalogue.h"
#include "db/DbError.h"
#include "db/Params.h"
#include "db/WriteTransaction.h"

#include <algorithm>
#include <optional>

namespace qm::counter {

namespace {

bool sameEntry(const JournalRecord& r, const BasketEntry& e) {
    return r.articleName == e.articleName && r.labelText == e.labelText;
}

} // namespace

QString entryInMessage(const BasketEntry& entry) {
    return QStringLiteral("„%1” (etykieta „%2”)").arg(entry.articleName, entry.labelText);
}

Completion::Completion(db::Catalogue& catalogue, PurchaseRecovery& recovery,
                       std::vector<JournalRecord>& unresolved)
    : catalogue_(catalogue), recovery_(recovery), unresolved_(unresolved) {}

bool Completion::available(const BasketEntry& entry) {
    db::Procedure& lookup = catalogue_.ibcspGetProductInfo;
    lookup.set(db::in::GetProductInfo::I_LABEL, labelKey(entry.labelText));
    lookup.open();
    std::optional<int> amount;
    lookup.walkRows(lookup.readCount(db::col::kCountAmountOfArticles), [&] {
        if (!amount && lookup.asText(db::col::kName) == entry.articleName)
            amount = lookup.asInteger(db::col::kAmount);
    });
    return amount && *amount > 0;
}

bool Completion::heldByLostWrite(const BasketEntry& entry) const {
    const QString key = labelKey(entry.labelText);
    return std::any_of(unresolved_.begin(), unresolved_.end(), [&](const JournalRecord& r) {
        return r.articleName == entry.articleName && labelKey(r.labelText) == key;
    });
}

std::optional<EntryResult> Completion::settleEarlier(const BasketEntry& entry, qint32 buyer,
                                                     std::vector<SettledPurchase>& fenced) {
    std::vector<JournalRecord> mine;
    for (const JournalRecord& r : unresolved_)
        if (sameEntry(r, entry))
            mine.push_back(r);
    if (mine.empty())
        return std::nullopt;
    EntryResult result{entry, EntryOutcome::NotKnownYet, buyer, {}, {}};
    std::optional<qint32> standsFor;
    bool unknown = false;
    for (const JournalRecord& r : mine) {
        SettledPurchase s{r, WriteOutcome::Unknown, {}};
        try {
            s.outcome = recovery_.settleOne(r, &s.reason);
        } catch (const Error& e) {
            s.reason = e.advice().isEmpty() ? e.text() : e.advice();
        }
        if (s.outcome == WriteOutcome::Recorded || s.outcome == WriteOutcome::Released)
            standsFor = standsFor.value_or(r.buyer);
        if (s.outcome == WriteOutcome::Unknown) {
            unknown = true;
            result.reason = s.reason;
        } else {
            recovery_.forgetLater(r.id());
            std::erase_if(unresolved_, [&](const JournalRecord& u) { return u.id() == r.id(); });
        }
        result.earlier.push_back(std::move(s));
    }
    if (standsFor) {
        result.buyer = *standsFor;
        result.outcome =
            *standsFor == buyer ? EntryOutcome::Recorded : EntryOutcome::StandsForEarlierBuyer;
        return result;
    }
    if (unknown)
        return result; // written again only once every earlier write is known not to stand
    fenced = std::move(result.earlier);
    return std::nullopt;
}

CompletionResult Completion::record(const std::vector<BasketEntry>& basket, qint32 buyer) {
    CompletionResult out;
    // The records of answered writes leave the journal at the end, however the completion ends;
    // one left behind (the journal cannot be written) settles later as what it is.
    struct Flush {
        PurchaseRecovery& recovery;
        ~Flush() {
            try {
                recovery.flush();
            } catch (const Error&) {
            }
        }
    } flush{recovery_};

    std::vector<std::optional<EntryResult>> decided;
    // The earlier writes of entries written again, all of them fenced: told with the new write.
    std::vector<std::vector<SettledPurchase>> fenced(basket.size());
    std::vector<JournalRecord> writes;
    std::vector<size_t> toWrite;
    try {
        for (size_t i = 0; i < basket.size(); ++i) {
            decided.push_back(settleEarlier(basket[i], buyer, fenced[i]));
            if (!decided.back()) {
                toWrite.push_back(i);
                writes.push_back(
                    recovery_.newWrite(buyer, basket[i].articleName, basket[i].labelText));
            }
        }
        recovery_.note(writes);
    } catch (...) {
        // Nothing has been written yet; what was settled is told with the error.
        for (auto& d : decided)
            if (d)
                out.entries.push_back(std::move(*d));
        out.stoppedBy = std::current_exception();
        return out;
    }

    db::Procedure& purchase = catalogue_.ibcspWorkersPurchaseWithKey;
    // Every purchase write runs the same statement: it stays prepared from one to the next.
    purchase.setKeepPrepared(true);
    size_t next = 0; // the next of `writes` to send
    for (size_t i = 0; i < basket.size() && !out.stoppedBy; ++i) {
        if (decided[i]) {
            out.entries.push_back(std::move(*decided[i]));
            continue;
        }
        const BasketEntry& entry = basket[i];
        const JournalRecord& write = writes[next++];
        EntryResult result{entry, EntryOutcome::Recorded, buyer, std::move(fenced[i]), {}};
        bool sent = false;
        try {
            if (!available(entry)) {
                recovery_.forgetLater(write.id());
                result.outcome = EntryOutcome::SoldOut;
                out.entries.push_back(std::move(result));
                continue;
            }
            db::WriteTransaction transaction(recovery_.connection());
            purchase.set(db::in::WorkersPurchaseWithKey::I_WRITE_KEY, write.key);
            purchase.set(db::in::WorkersPurchaseWithKey::I_USER_ID, buyer);
            purchase.set(db::in::WorkersPurchaseWithKey::I_ODWO_ID, labelKey(entry.labelText));
            purchase.set(db::in::WorkersPurchaseWithKey::I_LABEL, entry.labelText);
            purchase.set(db::in::WorkersPurchaseWithKey::I_NAME, entry.articleName);
            sent = true;
            purchase.executeIn(transaction);
            transaction.commit();
            recovery_.forgetLater(write.id());
            out.entries.push_back(std::move(result));
        } catch (const db::DbError& e) {
            if (sent && e.isConnectionLost()) {
                // Whether the server commits it is not known: it is settled by its key.
                unresolved_.push_back(write);
                result.outcome = EntryOutcome::NotKnownYet;
                result.reason = e.advice();
                out.entries.push_back(std::move(result));
                out.stoppedBy = std::current_exception();
                break;
            }
            // The server answered (or nothing was sent): this write does not stand.
            recovery_.forgetLater(write.id());
            if (sent && e.isLockConflict() && heldByLostWrite(entry)) {
                out.stoppedBy = std::make_exception_ptr(AppError(
                    QStringLiteral(
                        "Nie można teraz zapisać zakupu %1: artykuł jest zablokowany na serwerze "
                        "bazy danych, najpewniej przez zapis z tego stanowiska sprzed utraty "
                        "połączenia, którego serwer jeszcze nie zakończył (kończy go w ciągu "
                        "około minuty od przerwania połączenia). Pozycja zostaje w koszyku; "
                        "spróbuj zakończyć zakupy ponownie za chwilę.")
                        .arg(entryInMessage(entry))));
                break;
            }
            // Another workstation may have sold the last piece between the lookup and the write;
            // the procedure then refuses the write, and the entry is one that ran out meanwhile.
            bool soldOut = false;
            if (sent && e.isProcedureRefusal()) {
                try {
                    soldOut = !available(entry);
                } catch (...) {
                    out.stoppedBy = std::current_exception();
                    break;
                }
            }
            if (soldOut) {
                result.outcome = EntryOutcome::SoldOut;
                out.entries.push_back(std::move(result));
                continue;
            }
            if (sent) {
                result.outcome = EntryOutcome::Refused;
                result.reason = e.text();
                out.entries.push_back(std::move(result));
            }
            out.stoppedBy = std::current_exception();
        } catch (...) {
            recovery_.forgetLater(write.id());
            out.stoppedBy = std::current_exception();
        }
    }
    // Keys noted for writes never sent leave too: nothing carries them.
    for (; next < writes.size(); ++next)
        recovery_.forgetLater(writes[next].id());
    return out;
}

} // namespace qm::counter
