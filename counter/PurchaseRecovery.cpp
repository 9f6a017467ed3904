#include "PurchaseRecovery.h"

#include "core/Dialogs.h"
#include "core/Error.h"
#include "db/Catalogue.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Params.h"
#include "db/WriteTransaction.h"

#include <QStringList>
#include <algorithm>

namespace qm::counter {

const QString PurchaseRecovery::kAtStart = QStringLiteral(
    "Przy poprzedniej pracy programu połączenie z bazą danych zostało przerwane w trakcie zapisu "
    "tych zakupów. Sprawdzono je teraz w bazie danych:");
const QString PurchaseRecovery::kAtClose = QStringLiteral(
    "Połączenie z bazą danych zostało przerwane w trakcie zapisu tych zakupów. Przed zamknięciem "
    "programu sprawdzono je w bazie danych:");
const QString PurchaseRecovery::kDropped = QStringLiteral(
    "Połączenie z bazą danych zostało przerwane w trakcie zapisu tych zakupów. Sprawdzono je "
    "teraz w bazie danych:");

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
    r.database = catalogue_.databaseIdentity().id;
    // A database without an identity of its own was refused at the start; a record without one
    // could never be settled.
    if (r.database.isEmpty())
        throw db::DbError(QStringLiteral("Baza danych nie podała swojego identyfikatora "
                                         "(GET_DATABASE_IDENTITY); zakup nie został wysłany."));
    r.key = randomHex(16);
    r.owner = journal_.owner();
    r.buyer = buyer;
    r.articleName = articleName;
    r.labelText = labelText;
    r.noted = QDateTime::currentDateTimeUtc();
    return r;
}

void PurchaseRecovery::note(const std::vector<JournalRecord>& writes) {
    journal_.change(answered_, writes, true);
    answered_.clear();
}

void PurchaseRecovery::forgetLater(const QString& id) {
    answered_.push_back(id);
}

void PurchaseRecovery::flush() {
    if (answered_.empty())
        return;
    journal_.change(answered_, {}, false);
    answered_.clear();
}

bool PurchaseRecovery::ofThisDatabase(const JournalRecord& r) {
    if (!r.key.isEmpty())
        return r.database == catalogue_.databaseIdentity().id;
    return r.database == connection_.databaseLocation();
}

// The worker's standing purchases carry the transaction that recorded each. The label and the
// article are compared too, so that a number the server hands out again (a database restored
// from a backup starts counting anew) cannot pass for the lost write.
bool PurchaseRecovery::standsByTransaction(const JournalRecord& record) {
    db::Procedure& orders = catalogue_.ibcspGetWorkerOrders;
    orders.set(db::in::GetWorkerOrders::I_USER_ID, record.buyer);
    orders.open();
    bool found = false;
    orders.walkRows(orders.readCount(db::col::kCountWorkerOrders), [&] {
        found = found || (orders.asBigInteger(db::col::kWriteTransaction) == record.transaction &&
                          orders.asText(db::col::kLabel) == record.labelText &&
                          orders.asText(db::col::kName) == record.articleName);
    });
    orders.close();
    return found;
}

WriteOutcome PurchaseRecovery::settleOne(const JournalRecord& record, QString* why) {
    if (record.key.isEmpty())
        return standsByTransaction(record) ? WriteOutcome::Recorded : WriteOutcome::NotRecorded;
    // The claim waits for a write the server still holds, within the call's own deadline.
    const int wait = std::clamp(connection_.settings().timeoutSeconds - 2, 1, kFenceWaitSeconds);
    db::WriteTransaction fence(connection_, wait);
    db::Procedure& claim = catalogue_.ibcspClaimWriteKey;
    claim.set(db::in::ClaimWriteKey::I_WRITE_KEY, record.key);
    claim.openIn(fence);
    const QString state = claim.asText(db::col::kClaimState).trimmed();
    claim.close();
    if (state == QLatin1String("FENCED")) {
        // Only a committed claim makes it final; one whose commit is lost is asked about again.
        fence.commit();
        return WriteOutcome::NotRecorded;
    }
    // Nothing else of the fence's transaction is kept: it rolls back as it goes.
    if (state == QLatin1String("RECORDED"))
        return WriteOutcome::Recorded;
    if (state == QLatin1String("RELEASED"))
        return WriteOutcome::Released;
    if (state == QLatin1String("HELD")) {
        if (why)
            *why = QStringLiteral("serwer bazy danych wciąż kończy ten zapis");
        return WriteOutcome::Unknown;
    }
    throw db::DbError(QStringLiteral("CLAIM_WRITE_KEY zwróciła nieznany stan „%1”.").arg(state));
}

std::vector<SettledPurchase> PurchaseRecovery::settle(const std::vector<JournalRecord>& records) {
    std::vector<SettledPurchase> settled;
    std::vector<QString> done;
    for (const JournalRecord& r : records) {
        SettledPurchase s{r, WriteOutcome::Unknown, {}};
        try {
            s.outcome = settleOne(r, &s.reason);
            if (s.outcome != WriteOutcome::Unknown)
                done.push_back(r.id());
        } catch (const Error& e) {
            s.reason = e.advice().isEmpty() ? e.text() : e.advice();
        }
        settled.push_back(std::move(s));
    }
    for (const QString& id : done)
        forgetLater(id);
    try {
        flush();
    } catch (const Error& e) {
        // The outcomes stand whatever the journal says: they are told, and the records, left in
        // the journal, settle the same way again later.
        journalProblem_ = e.text();
        answered_.clear();
    }
    return settled;
}

std::vector<JournalRecord> PurchaseRecovery::leftovers(const std::vector<QString>& claimed) {
    std::vector<JournalRecord> out;
    for (const JournalRecord& r : journal_.records()) {
        if (!r.unreadable.isEmpty() ||
            std::find(claimed.begin(), claimed.end(), r.id()) != claimed.end())
            continue;
        if (!ofThisDatabase(r))
            continue;
        if (r.owner.isEmpty() || r.owner == journal_.owner() || journal_.ownerGone(r.owner))
            out.push_back(r);
    }
    return out;
}

void PurchaseRecovery::tell(const QString& heading, const std::vector<SettledPurchase>& settled) {
    if (toldObserver_)
        toldObserver_(heading, settled);
    if (settled.empty() && journalProblem_.isEmpty())
        return;
    QStringList lines{heading};
    for (const SettledPurchase& s : settled) {
        if (!s.record.unreadable.isEmpty())
            lines << s.reason;
        else
            lines << QStringLiteral("pracownik %1: „%2” (etykieta „%3”): %4")
                         .arg(QString::number(s.record.buyer), s.record.articleName,
                              s.record.labelText, outcomeText(s));
    }
    if (!journalProblem_.isEmpty()) {
        lines << QStringLiteral("Wyniku sprawdzenia nie zapisano w dzienniku stanowiska: %1 "
                                "Zapisy zostają w dzienniku i przy następnym sprawdzeniu dadzą ten "
                                "sam wynik.")
                     .arg(journalProblem_);
        journalProblem_.clear();
    }
    questions_.information(lines.join(QLatin1Char('\n')));
}

void PurchaseRecovery::settleAtStart() {
    runGuarded(questions_, [&] {
        const std::vector<JournalRecord> all = journal_.records();
        std::vector<SettledPurchase> told = settle(leftovers());
        for (size_t i = 0; i < all.size(); ++i) {
            const JournalRecord& r = all[i];
            if (!r.unreadable.isEmpty())
                told.push_back({r, WriteOutcome::Unknown,
                                QStringLiteral("Zapis nr %1 dziennika %2 jest nieczytelny (%3); "
                                               "zostaje w dzienniku bez zmian.")
                                    .arg(i + 1)
                                    .arg(journal_.path(), r.unreadable)});
            else if (!ofThisDatabase(r) && (r.owner.isEmpty() || journal_.ownerGone(r.owner)))
                told.push_back(
                    {r, WriteOutcome::Unknown,
                     QStringLiteral("zapisywany w innej bazie danych, %1; można go sprawdzić tylko "
                                    "przy połączeniu z tamtą bazą")
                         .arg(r.database)});
        }
        tell(kAtStart, told);
    });
}

} // namespace qm::counter
