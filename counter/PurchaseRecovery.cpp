/*
 * Settles purchase writes whose answer from the server was lost, using records kept in the
 * workstation's journal. A record made by newWrite is noted, then marked sent. settleOne decides
 * it either by the transaction number it carries (records without a key) or by a fence that claims
 * its key. settle gathers one SettledPurchase per record and turns failures into Unknown. tell
 * shows the outcomes and, through forgetTold, removes the records whose outcome is known. The
 * catalogue's procedure objects are shared, so each use sets its inputs, opens, reads and closes
 * before the next use.
 */
#include "PurchaseRecovery.h"

#include "BasketEntry.h"
#include "core/Dialogs.h"
#include "core/Error.h"
#include "core/StopRequest.h"
#include "db/Catalogue.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Params.h"
#include "db/WriteTransaction.h"

#include <QStringList>
#include <algorithm>

namespace qm::counter {

namespace {

// What the server's answer about a write says: it stands (RECORDED), it stood and was cancelled
// since (RELEASED), or it is still in the server's hands (HELD).
WriteOutcome outcomeOf(const QString& state, const char* procedure, QString* why) {
    if (state == QLatin1String("RECORDED"))
        return WriteOutcome::Recorded;
    if (state == QLatin1String("RELEASED"))
        return WriteOutcome::Released;
    // HELD means the server has not finished the write, so the outcome stays Unknown and the
    // record stays in the journal, with the reason filled in when the caller asked for one.
    if (state == QLatin1String("HELD")) {
        if (why)
            *why = QStringLiteral("serwer bazy danych wciąż kończy ten zapis");
        return WriteOutcome::Unknown;
    }
    // Any other state, an empty one included, cannot be read as an outcome. settle() catches the
    // DbError and records Unknown with the error's text.
    throw db::DbError(QStringLiteral("%1 zwróciła nieznany stan „%2”.")
                          .arg(QString::fromLatin1(procedure), state));
}

} // namespace

const QString PurchaseRecovery::kAtStart = QStringLiteral(
    "Przy poprzedniej pracy programu połączenie z bazą danych zostało przerwane w trakcie zapisu "
    "tych zakupów. Sprawdzono je teraz w bazie danych:");
const QString PurchaseRecovery::kAtClose = QStringLiteral(
    "Połączenie z bazą danych zostało przerwane w trakcie zapisu tych zakupów. Przed zamknięciem "
    "programu sprawdzono je w bazie danych:");
const QString PurchaseRecovery::kDropped = QStringLiteral(
    "Połączenie z bazą danych zostało przerwane w trakcie zapisu tych zakupów. Sprawdzono je "
    "teraz w bazie danych:");

// Unknown leaves the switch through break and gets the shared text below, which carries s.reason.
QString PurchaseRecovery::outcomeText(const SettledPurchase& s) {
    switch (s.outcome) {
    case WriteOutcome::Recorded:
        return QStringLiteral("ZAPISANY (nie skanuj go ponownie)");
    case WriteOutcome::Released:
        return QStringLiteral("ZAPISANY, ale ten zakup cofnięto potem na innym stanowisku (nie "
                              "skanuj go ponownie)");
    case WriteOutcome::NotRecorded:
        return QStringLiteral("NIE ZAPISANY");
    case WriteOutcome::Unknown:
        break;
    }
    return QStringLiteral("nadal nie wiadomo, bo nie udało się sprawdzić (%1); zostaje w "
                          "dzienniku stanowiska i zostanie sprawdzony przy następnym "
                          "uruchomieniu programu")
        .arg(s.reason);
}

PurchaseRecovery::PurchaseRecovery(Questions& questions, db::Connection& connection,
                                   db::Catalogue& catalogue, PurchaseJournal& journal)
    : questions_(questions), connection_(connection), catalogue_(catalogue), journal_(journal) {}

JournalRecord PurchaseRecovery::newWrite(qint32 buyer, const QString& articleName,
                                         const QString& labelText) {
    JournalRecord r;
    // The identity is read anew on each call, so every record names the database the catalogue
    // reports at that moment.
    r.database = catalogue_.databaseIdentity().id;
    // A database without an identity of its own was refused at the start; a record without one
    // could never be settled.
    if (r.database.isEmpty())
        throw db::DbError(QStringLiteral("Baza danych nie podała swojego identyfikatora "
                                         "(GET_DATABASE_IDENTITY); zakup nie został wysłany."));
    // The key is what settleOne later claims. A record without a key is settled through
    // settleByTransaction instead.
    r.key = randomHex(16);
    r.owner = journal_.owner();
    r.buyer = buyer;
    r.articleName = articleName;
    r.labelText = labelText;
    r.noted = QDateTime::currentDateTimeUtc();
    // unsent stays true until markSent. A record that is still unsent and found NotRecorded is not
    // worth telling and leaves the journal without a word.
    r.unsent = true;
    return r;
}

void PurchaseRecovery::note(const std::vector<JournalRecord>& writes) {
    journal_.note(writes);
}

void PurchaseRecovery::markSent(const JournalRecord& write) {
    journal_.markSent(write.id());
}

void PurchaseRecovery::forget(const std::vector<QString>& ids) {
    // Both an empty list and a stop request return before the journal is touched. After a stop,
    // every record stays, so the next start tells it again.
    if (ids.empty() || stopRequested())
        return;
    journal_.forget(ids);
}

// Keyed records are compared with the database identity. Keyless records are compared with the
// connection's database location, the only value they carry.
bool PurchaseRecovery::isOfThisDatabase(const JournalRecord& r) {
    if (!r.key.isEmpty())
        return r.database == catalogue_.databaseIdentity().id;
    return r.database == connection_.databaseLocation();
}

WriteOutcome PurchaseRecovery::settleByTransaction(const JournalRecord& record, QString* why) {
    // A transaction of its own: the server's list of active transactions is read afresh.
    db::WriteTransaction asking(connection_);
    // All four inputs are set before openIn, and close() follows the read, so the shared procedure
    // is free for its next use.
    db::Procedure& p = catalogue_.ibcspSettleWriteTransaction;
    p.set(db::in::SettleWriteTransaction::I_WRITE_TRANSACTION, QString::number(record.transaction));
    p.set(db::in::SettleWriteTransaction::I_USER_ID, record.buyer);
    p.set(db::in::SettleWriteTransaction::I_LABEL, record.labelText);
    p.set(db::in::SettleWriteTransaction::I_NAME, record.articleName);
    p.openIn(asking);
    const QString state = p.asText(db::col::kPurchaseState).trimmed();
    p.close();
    // NONE means the server found no purchase of that transaction, which is final. Every other
    // state goes through outcomeOf.
    return state == QLatin1String("NONE") ? WriteOutcome::NotRecorded
                                          : outcomeOf(state, p.def().procedure, why);
}

WriteOutcome PurchaseRecovery::settleOne(const JournalRecord& record, QString* why) {
    if (!isOfThisDatabase(record)) {
        if (why)
            *why = QStringLiteral("zapisywany w innej bazie danych, %1; można go sprawdzić tylko "
                                  "przy połączeniu z tamtą bazą")
                       .arg(record.database);
        return WriteOutcome::Unknown;
    }
    if (record.key.isEmpty())
        return settleByTransaction(record, why);
    // The claim waits for a write the server still holds, within the call's own deadline.
    const int wait = std::clamp(connection_.settings().timeoutSeconds - 2, 1, kFenceWaitSeconds);
    db::WriteTransaction fence(connection_, wait);
    db::Procedure& claim = catalogue_.ibcspClaimWriteKey;
    claim.set(db::in::ClaimWriteKey::I_WRITE_KEY, record.key);
    claim.openIn(fence);
    const QString state = claim.asText(db::col::kClaimState).trimmed();
    claim.close();
    // If commit() throws, the exception leaves settleOne, and settle() records the write as
    // Unknown. NotRecorded is returned only after a successful commit.
    if (state == QLatin1String("FENCED")) {
        // Only a committed claim makes it final; one whose commit is lost is asked about again.
        fence.commit();
        return WriteOutcome::NotRecorded;
    }
    // Nothing else of the fence's transaction is kept: it rolls back as it goes.
    return outcomeOf(state, claim.def().procedure, why);
}

std::vector<SettledPurchase> PurchaseRecovery::settle(const std::vector<JournalRecord>& records) {
    std::vector<SettledPurchase> settled;
    for (const JournalRecord& r : records) {
        // The outcome starts as Unknown with an empty reason, and settleOne fills in the reason
        // only for Unknown outcomes.
        SettledPurchase s{r, WriteOutcome::Unknown, {}, nullptr};
        try {
            s.outcome = settleOne(r, &s.reason);
        } catch (const Error& e) {
            s.outcome = WriteOutcome::Unknown;
            // The error's advice is shown when it has any; otherwise its text is shown.
            s.reason = e.advice().isEmpty() ? e.text() : e.advice();
            // The exception is kept so that a caller can stop on it by rethrowing.
            s.error = std::current_exception();
        }
        settled.push_back(std::move(s));
    }
    return settled;
}

std::vector<JournalRecord> PurchaseRecovery::ofThisDatabase() {
    std::vector<JournalRecord> out;
    for (JournalRecord& r : journal_.records())
        if (r.unreadable.isEmpty() && isOfThisDatabase(r))
            out.push_back(std::move(r));
    return out;
}

std::vector<JournalRecord> PurchaseRecovery::leftovers(std::vector<JournalRecord> records) {
    std::erase_if(records, [&](const JournalRecord& r) {
        // A record is kept when it has no owner, belongs to this program, or belongs to a program
        // that has ended. Records of other programs still running are left to those programs.
        return !r.owner.isEmpty() && r.owner != journal_.owner() && !journal_.ownerGone(r.owner);
    });
    return records;
}

void PurchaseRecovery::tell(const QString& heading, const std::vector<SettledPurchase>& settled) {
    // The observer runs before the stop check, so it sees each list even when no box is shown.
    if (toldObserver_)
        toldObserver_(heading, settled);
    QStringList lines{heading};
    std::vector<QString> known;
    for (const SettledPurchase& s : settled) {
        // Every known outcome is collected, including the unsent NotRecorded ones that are never
        // told, so those leave the journal silently.
        if (s.outcome != WriteOutcome::Unknown && s.record.unreadable.isEmpty())
            known.push_back(s.record.id());
        if (!s.worthTelling())
            continue;
        // For an unreadable record, the reason is already a whole sentence and stands alone.
        if (!s.record.unreadable.isEmpty())
            lines << s.reason;
        else
            lines << QStringLiteral("pracownik %1: %2: %3")
                         .arg(QString::number(s.record.buyer),
                              entryInMessage({s.record.articleName, s.record.labelText}),
                              outcomeText(s));
    }
    // On a stop, nothing is forgotten either: the records stay and are told at the next start.
    if (stopRequested())
        return; // nobody sees a box now: the next start tells it
    // A list holding only the heading shows no box, but the known records are still forgotten.
    if (lines.size() > 1)
        questions_.information(lines.join(QLatin1Char('\n')));
    forgetTold(known);
}

void PurchaseRecovery::forgetTold(const std::vector<QString>& ids) {
    try {
        // Only Error is caught here. The box tells the operator that the records stay, since the
        // outcomes themselves do not depend on the journal.
        forget(ids);
    } catch (const Error& e) {
        // The outcomes stand whatever the journal says: the records, left in it, settle the same
        // way again later.
        questions_.information(QStringLiteral("Wyniku sprawdzenia nie zapisano w dzienniku "
                                              "stanowiska: %1 Zapisy zostają w dzienniku i przy "
                                              "następnym sprawdzeniu dadzą ten sam wynik.")
                                   .arg(e.text()));
    }
}

void PurchaseRecovery::settleAtStart() {
    runGuarded(questions_, [&] {
        // The journal is read in full here, separately from leftovers(), so that i + 1 numbers
        // each record by its position in the whole journal, starting at 1.
        const std::vector<JournalRecord> all = journal_.records();
        std::vector<SettledPurchase> told = settle(leftovers());
        for (size_t i = 0; i < all.size(); ++i) {
            const JournalRecord& r = all[i];
            if (!r.unreadable.isEmpty())
                told.push_back({r, WriteOutcome::Unknown,
                                QStringLiteral("Zapis nr %1 dziennika %2 jest nieczytelny (%3); "
                                               "zostaje w dzienniku bez zmian.")
                                    .arg(i + 1)
                                    .arg(journal_.path(), r.unreadable),
                                nullptr});
            else if (!isOfThisDatabase(r) && journal_.ownerGone(r.owner))
                told.push_back({r, WriteOutcome::Unknown,
                                QStringLiteral("zapisywany w innej bazie danych, %1; można go "
                                               "sprawdzić tylko przy połączeniu z tamtą bazą")
                                    .arg(r.database),
                                nullptr});
        }
        tell(kAtStart, told);
        // What the log says of the records goes into the journal itself.
        if (!stopRequested())
            journal_.compact();
    });
}

} // namespace qm::counter
