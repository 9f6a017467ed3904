#pragma once

#include "Completion.h"
#include "PurchaseRecovery.h"
#include "SaleControls.h"
#include "core/GridTable.h"
#include "db/TextCodec.h"

#include <QChar>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qm {
class Questions;
}
namespace qm::db {
struct Catalogue;
}
namespace qm::workers {
class WorkerDirectory;
}

namespace qm::counter {

// The selling counter of the sale tab, without any window: the two sale modes, the worker of
// the current purchase, the basket with its two views, scanning, completing, trimming and
// cancelling a purchase.
//
// Every handler runs to its end on the window's thread. Errors are not caught here: a database
// error (db::DbError) or a text that cannot be converted (qm::AppError) stops the handler where it
// happens, and the caller shows it in the general error report (qm::runGuarded). The one
// exception is the statement preview during completion: its failure is reported at once and the
// completion goes on.
class SaleCounter {
public:
    // Shows the statement of the current purchase and returns when the operator closes it.
    using StatementPreview = std::function<void()>;

    // basketView has the columns of basketViewColumns(), checkView those of checkViewColumns().
    // connectionCodec is the code page in which the connection sends texts (db::Connection::
    // codec()); a label scanned for sale must be representable in it, since it is recorded with
    // the purchase. Without one, the default code page of the deployment, WIN1250, is assumed.
    // Every purchase write goes through recovery: noted in its journal before it is sent, and
    // settled exactly when its answer is lost.
    SaleCounter(Questions& questions, db::Catalogue& catalogue,
                workers::WorkerDirectory& arrayWithDataOfWorkers, SaleControls& controls,
                GridTable& basketView, GridTable& checkView, PurchaseRecovery& recovery,
                StatementPreview statementPreview,
                std::optional<db::TextCodec> connectionCodec = std::nullopt);

    // The longest label text a purchase can record: the server's I_LABEL is VARCHAR(200).
    static constexpr qsizetype kLongestLabel = 200;

    // "NAZWA", "ETYKIETA".
    static std::vector<GridColumn> basketViewColumns();
    // "ODWO_ID", "KOD", "NAZWA", "NAZWA_TKANINY", "NAZWA_KORPUSU", "ILOSC", "QBM", "CENA",
    // "CENA_Z_VAT" (a number).
    static std::vector<GridColumn> checkViewColumns();

    // The worker ID in effect: the last one confirmed with Enter (or given at the prompt).
    const QString& workerId() const { return workerId_; }
    // The basket, in the order the entries were added.
    const std::vector<BasketEntry>& arrayForShoppingProcess() const { return basket_; }

    // The sale tab became visible.
    void cxSellTabSheetShow();
    // The check-mode radio button became checked.
    void CheckProductRadioButtonClick();
    // The sell-mode radio button became checked.
    void SellRadioButtonClick();
    // A character typed into the worker field; Enter confirms the field's text as the worker ID.
    void WorkerIDEditKeyPress(QChar key);
    // A character typed or scanned into the label field; Enter looks the label up.
    void ProductIDEditKeyPress(QChar key);
    void FinalizeSellButtonClick();
    void DeleteCurrentSummaryPositionButtonClick();
    void CancelCurrentSellingButtonClick();

    // The program is about to end: every purchase write of unknown outcome in the journal, this
    // program's or one left by a program that has ended, is settled, and (when tell is set) one
    // notice says what became of each. What cannot be settled stays in the journal for the next
    // start. Without tell, the writes are fenced but every record stays, so that the next start
    // tells what became of it: an outcome nobody was told is never dropped.
    void settleBeforeClose(bool tell);

    // What the last completion did with each entry; for tests and the stress bench.
    const CompletionResult& lastCompletion() const { return lastCompletion_; }

    // Rebuilds the basket view from the basket.
    void refreshBasketView();
    // Back to the starting state: no mode, purchase buttons disabled, no worker, both fields and
    // both views empty, empty basket.
    void resetPurchase();

    static constexpr QChar kEnter = QChar(13);

private:
    // The lookup of a scanned label and what follows it in the current mode.
    void lookUp(const QString& labelText, const QString& labelKeyText);
    void checkRecordableLabel(const QString& labelText) const;
    void releaseFromLastBuyer(const QString& key, const QString& articleName);
    void recordPurchase(Completion& completion, qint32 buyer,
                        const std::vector<JournalRecord>& writes);
    // Entries leave the basket unrecorded: the journal's earlier writes of their articles under
    // their label keys are settled, each on its own, and the operator told what became of each.
    void settleDropped(const std::vector<BasketEntry>& dropped);

    Questions& questions_;
    db::Catalogue& catalogue_;
    workers::WorkerDirectory& workers_;
    SaleControls& controls_;
    GridTable& basketView_;
    GridTable& checkView_;
    PurchaseRecovery& recovery_;
    StatementPreview statementPreview_;
    db::TextCodec codec_;
    struct BasketColumns {
        int name, label;
    } basketColumns_;
    struct CheckColumns {
        int odwoId, code, name, fabric, corpus, amount, qbm, price, priceWithTax;
    } checkColumns_;

    QString workerId_;
    std::vector<BasketEntry> basket_;
    CompletionResult lastCompletion_;
};

} // namespace qm::counter
