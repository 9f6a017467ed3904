#include "PurchaseRecovery.h"

#include "core/Dialogs.h"
#include "core/Error.h"
#include "db/Catalogue.h"
#include "db/Connection.h"
#include "db/DbError.h"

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

namespace {

QString outcomeText(const SettledPurchase& s) {
    switch (s.outcome) {
    case WriteOutcome::Recorded:
        return QStringLiteral("ZAPISANY (nie skanuj go ponownie)");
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

} // namespace

PurchaseRecovery::PurchaseRecovery(Dialogs& dialogs, db::Connection& connection,
                                   db::Catalogue& catalogue, PurchaseJournal& journal)
    : dialogs_(dialogs), connection_(connection), catalogue_(catalogue), journal_(journal) {}

void PurchaseRecovery::noteWrite(qint64 transaction, qint32 buyer, const QString& articleName,
                                 const QString& labelText) {
    const QString database = connection_.databaseIdentity();
    journal_.removeAndAdd(
        database, answered_,
        {database, transaction, buyer, articleName, labelText, QDateTime::currentDateTimeUtc()});
    answered_.clear();
}

void PurchaseRecovery::forget(const std::vector<qint64>& transactions) {
    forgetLater(transactions);
    flush();
}

void PurchaseRecovery::forgetLater(const std::vector<qint64>& transactions) {
    answered_.insert(answered_.end(), transactions.begin(), transactions.end());
}

void PurchaseRecovery::flush() {
    if (answered_.empty())
        return;
    journal_.remove(connection_.databaseIdentity(), answered_);
    answered_.clear();
}

// The worker's standing purchases carry the transaction that recorded each. The label and the
// article are compared too, so that a number the server hands out again (a database restored
// from a backup starts counting anew) cannot pass for the lost write.
bool PurchaseRecovery::stands(const UnresolvedPurchase& purchase) {
    db::Procedure& orders = catalogue_.ibcspGetWorkerOrders;
    orders.setInteger("I_USER_ID", purchase.buyer);
    orders.open();
    bool found = false;
    orders.walkRows(orders.readCount(db::col::kCountWorkerOrders), [&] {
        if (found)
            return;
        const qint64 transaction = orders.asBigInteger(db::col::kWriteTransaction);
        found = transaction != 0 &&
                std::find(purchase.transactions.begin(), purchase.transactions.end(),
                          transaction) != purchase.transactions.end() &&
                orders.asText(db::col::kLabel) == purchase.labelText &&
                orders.asText(db::col::kName) == purchase.articleName;
    });
    return found;
}

std::vector<SettledPurchase>
PurchaseRecovery::settle(const std::vector<UnresolvedPurchase>& purchases) {
    std::vector<SettledPurchase> settled;
    std::vector<qint64> done;
    for (const UnresolvedPurchase& p : purchases) {
        SettledPurchase s{p, WriteOutcome::Unknown, {}};
        try {
            s.outcome = stands(p) ? WriteOutcome::Recorded : WriteOutcome::NotRecorded;
            done.insert(done.end(), p.transactions.begin(), p.transactions.end());
        } catch (const Error& e) {
            s.reason = e.advice().isEmpty() ? e.text() : e.advice();
        }
        settled.push_back(std::move(s));
    }
    forget(done);
    return settled;
}

std::vector<UnresolvedPurchase>
PurchaseRecovery::leftovers(const std::vector<qint64>& claimed) const {
    std::vector<UnresolvedPurchase> out;
    const QString database = connection_.databaseIdentity();
    for (const JournalRecord& r : journal_.records()) {
        if (r.database != database ||
            std::find(claimed.begin(), claimed.end(), r.transaction) != claimed.end())
            continue;
        const auto same = std::find_if(out.begin(), out.end(), [&](const UnresolvedPurchase& p) {
            return p.buyer == r.buyer && p.articleName == r.articleName &&
                   p.labelText == r.labelText;
        });
        if (same != out.end())
            same->transactions.push_back(r.transaction);
        else
            out.push_back({r.buyer, r.articleName, r.labelText, {r.transaction}});
    }
    return out;
}

void PurchaseRecovery::tell(const QString& heading, const std::vector<SettledPurchase>& settled) {
    if (settled.empty())
        return;
    QStringList lines{heading};
    for (const SettledPurchase& s : settled)
        lines << QStringLiteral("pracownik %1: „%2” (etykieta „%3”): %4")
                     .arg(QString::number(s.purchase.buyer), s.purchase.articleName,
                          s.purchase.labelText, outcomeText(s));
    dialogs_.information(lines.join(QLatin1Char('\n')));
}

void PurchaseRecovery::settleAtStart() {
    runGuarded(dialogs_, [&] {
        std::vector<SettledPurchase> settled = settle(leftovers());
        const QString database = connection_.databaseIdentity();
        for (const JournalRecord& r : journal_.records())
            if (r.database != database)
                settled.push_back(
                    {{r.buyer, r.articleName, r.labelText, {r.transaction}},
                     WriteOutcome::Unknown,
                     QStringLiteral("zapisywany w innej bazie danych, %1; można go sprawdzić tylko "
                                    "przy połączeniu z tamtą bazą")
                         .arg(r.database)});
        tell(kAtStart, settled);
    });
}

} // namespace qm::counter
