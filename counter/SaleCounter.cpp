#include "SaleCounter.h"

#include "core/Dialogs.h"
#include "core/LabelKey.h"
#include "core/NumberRules.h"
#include "core/PriceWithTax.h"
#include "db/Catalogue.h"
#include "db/DbError.h"
#include "db/Params.h"
#include "workers/WorkerDirectory.h"

#include <QDate>
#include <QStringList>
#include <QTime>
#include <algorithm>
#include <stdexcept>

namespace qm::counter {

namespace {

const QString kNoSuchProduct = QStringLiteral("Brak podanego produktu w bazie");
const QString kChooseMode = QStringLiteral("Proszę wybrać jedną z dwóch opcji widocznych w tym "
                                           "oknie przed zeskanowaniem produktu.");
const QString kSoldOutRelease = QStringLiteral(
    "Ten produkt został już wyprzedany, więc nie można dodać go do koszyka. Czy cofnąć zakup dla "
    "poprzedniej osoby, która ten produkt już kupiła?");
const QString kSoldOutReleaseSure = QStringLiteral(
    "Czy na pewno cofnąć zakup dla poprzedniej osoby, która ten produkt już kupiła?");
const QString kWorkerIdCaption = QStringLiteral("Proszę podać ID pracownika");
const QString kWorkerIdPrompt = QStringLiteral("ID Pracownika: ");
const QString kWorkerIdNotNumber =
    QStringLiteral("Podane ID pracownika nie jest liczbą, spróbuj ponownie");
const QString kEmptyBasket =
    QStringLiteral("Proszę dodać co najmniej jeden produkt do koszyka przed dokonaniem zakupu");
const QString kOfferStatement =
    QStringLiteral("Czy wygenerować oświadczenie dla obecnych zakupów?");
const QString kFinishPurchase = QStringLiteral("Czy zakończyć obecne zakupy?");
const QString kDeleteEntry = QStringLiteral("Czy na pewno usunąć zaznaczoną pozycję?");
const QString kCancelPurchase = QStringLiteral("Czy na pewno anulować obecne zakupy?");
const QString kSoldOutMeanwhile =
    QStringLiteral("Tych pozycji nie zapisano, ponieważ artykułu zabrakło w międzyczasie na stanie "
                   "(sprzedano go na innym stanowisku):");

constexpr Control kPurchaseButtons[] = {
    Control::CancelCurrentSellingButton, Control::DeleteCurrentSummaryPositionButton,
    Control::GenerateReportForSellButton, Control::FinalizeSellButton};

int columnOf(const GridTable& view, const char* caption) {
    const int index = view.columnIndex(QString::fromUtf8(caption));
    if (index < 0)
        throw std::logic_error(std::string("the sale view has no column ") + caption);
    return index;
}

qint32 wholeNumberOrFail(const QString& text, const char* what) {
    const auto number = wholeNumber(text);
    if (!number)
        throw AppError(QStringLiteral("%1 %2 nie jest liczbą całkowitą.")
                           .arg(QString::fromUtf8(what), quotedInMessage(text)));
    return *number;
}

// The label key of a label text, refused unless it is a whole number the server can take as it
// is: the server's own conversion would round "3010.6" to the key of another article, and would
// answer other texts with its raw conversion errors.
QString checkedLabelKey(const QString& labelText) {
    const QString key = labelKey(labelText);
    if (!wholeNumber(key))
        throw AppError(QStringLiteral("Etykieta %1 nie zawiera poprawnego numeru artykułu.")
                           .arg(quotedInMessage(labelText)));
    return key;
}

// A purchase date as the database layer renders it, "dd.MM.yyyy HH:mm:ss" (or a date alone),
// as milliseconds from a fixed origin; read as a plain calendar value, so no time-zone rule can
// move or reject it.
qint64 purchaseMoment(const QString& text) {
    const QString datePart = text.section(QLatin1Char(' '), 0, 0);
    const QString timePart = text.section(QLatin1Char(' '), 1);
    const QDate date = QDate::fromString(datePart, QStringLiteral("dd.MM.yyyy"));
    const QTime time =
        timePart.isEmpty() ? QTime(0, 0) : QTime::fromString(timePart, QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        throw AppError(
            QStringLiteral("Data zakupu %1 nie jest poprawną datą.").arg(quotedInMessage(text)));
    return date.toJulianDay() * 86'400'000 + time.msecsSinceStartOfDay();
}

} // namespace

SaleCounter::SaleCounter(Questions& questions, db::Catalogue& catalogue,
                         workers::WorkerDirectory& arrayWithDataOfWorkers, SaleControls& controls,
                         GridTable& basketView, GridTable& checkView, PurchaseRecovery& recovery,
                         StatementPreview statementPreview,
                         std::optional<db::TextCodec> connectionCodec)
    : questions_(questions), catalogue_(catalogue), workers_(arrayWithDataOfWorkers),
      controls_(controls), basketView_(basketView), checkView_(checkView), recovery_(recovery),
      statementPreview_(std::move(statementPreview)),
      codec_(connectionCodec ? *connectionCodec
                             : db::TextCodec::forCharset(QStringLiteral("WIN1250"))) {
    basketColumns_ = {columnOf(basketView, "NAZWA"), columnOf(basketView, "ETYKIETA")};
    checkColumns_ = {columnOf(checkView, "ODWO_ID"),       columnOf(checkView, "KOD"),
                     columnOf(checkView, "NAZWA"),         columnOf(checkView, "NAZWA_TKANINY"),
                     columnOf(checkView, "NAZWA_KORPUSU"), columnOf(checkView, "ILOSC"),
                     columnOf(checkView, "QBM"),           columnOf(checkView, "CENA"),
                     columnOf(checkView, "CENA_Z_VAT")};
}

std::vector<GridColumn> SaleCounter::basketViewColumns() {
    return {{QStringLiteral("NAZWA"), 435}, {QStringLiteral("ETYKIETA"), 340}};
}

std::vector<GridColumn> SaleCounter::checkViewColumns() {
    return {{QStringLiteral("ODWO_ID"), 195, false, ColumnKind::WholeNumber},
            {QStringLiteral("KOD"), 202},
            {QStringLiteral("NAZWA"), 319},
            {QStringLiteral("NAZWA_TKANINY"), 318},
            {QStringLiteral("NAZWA_KORPUSU"), 258},
            {QStringLiteral("ILOSC"), 166, false, ColumnKind::WholeNumber},
            {QStringLiteral("QBM"), 0, false, ColumnKind::Amount},
            {QStringLiteral("CENA"), 113, false, ColumnKind::Amount},
            {QStringLiteral("CENA_Z_VAT"), 143, true, ColumnKind::Amount}};
}

void SaleCounter::cxSellTabSheetShow() {
    if (controls_.checkProductChecked() || controls_.sellChecked())
        return;
    for (const Control c : kPurchaseButtons)
        controls_.setEnabled(c, false);
}

void SaleCounter::CheckProductRadioButtonClick() {
    controls_.setEnabled(Control::WorkerIDEdit, false);
    for (const Control c : kPurchaseButtons)
        controls_.setEnabled(c, false);
    controls_.setActiveLevel(SummaryLevel::Check);
}

void SaleCounter::SellRadioButtonClick() {
    controls_.setEnabled(Control::WorkerIDEdit, true);
    for (const Control c : kPurchaseButtons)
        controls_.setEnabled(c, true);
    controls_.setActiveLevel(SummaryLevel::Basket);
    refreshBasketView();
}

void SaleCounter::WorkerIDEditKeyPress(QChar key) {
    if (key == kEnter)
        workerId_ = controls_.workerIdText();
}

void SaleCounter::refreshBasketView() {
    const GridTable::Bulk bulk(basketView_);
    basketView_.clearRows();
    for (const BasketEntry& entry : basket_) {
        const int row = basketView_.appendRow();
        basketView_.setText(row, basketColumns_.name, entry.articleName);
        basketView_.setText(row, basketColumns_.label, entry.labelText);
    }
}

void SaleCounter::resetPurchase() {
    controls_.clearModes();
    for (const Control c :
         {Control::FinalizeSellButton, Control::DeleteCurrentSummaryPositionButton,
          Control::CancelCurrentSellingButton, Control::GenerateReportForSellButton})
        controls_.setEnabled(c, false);
    workerId_.clear();
    controls_.setWorkerIdText(QString());
    controls_.setProductIdText(QString());
    basketView_.clearRows();
    checkView_.clearRows();
    basket_.clear();
}

void SaleCounter::ProductIDEditKeyPress(QChar key) {
    if (key != kEnter)
        return;
    const QString labelText = controls_.productIdText();
    if (labelText.isEmpty())
        return;
    // A label that cannot be looked up, or (in sell mode) cannot be recorded with the purchase,
    // is refused here: nothing is sent, the views and the basket stay as they are.
    QString labelKeyText;
    try {
        labelKeyText = checkedLabelKey(labelText);
        if (controls_.sellChecked())
            checkRecordableLabel(labelText);
    } catch (const AppError&) {
        controls_.setProductIdText(QString());
        throw;
    }
    // A lookup the database could not answer clears the field, whatever the operator does
    // before the next scan: the error box names the label, and the next scan can never be
    // appended to it. A key found without any article row leaves the label selected: Enter looks
    // it up again, and the next scan replaces it.
    try {
        lookUp(labelText, labelKeyText);
    } catch (const Error& e) {
        controls_.setProductIdText(QString());
        const QString text =
            QStringLiteral("Nie udało się sprawdzić etykiety %1; pole etykiety zostało "
                           "wyczyszczone, zeskanuj ją ponownie.\n%2")
                .arg(quotedInMessage(labelText), e.text());
        if (const auto* failure = dynamic_cast<const db::DbError*>(&e))
            throw db::DbError(text, failure->codes(), failure->sqlState());
        throw AppError(text);
    }
    if (!controls_.productIdText().isEmpty())
        controls_.selectProductIdText();
}

void SaleCounter::lookUp(const QString& labelText, const QString& labelKeyText) {
    db::Procedure& p = catalogue_.ibcspGetProductInfo;
    p.set(db::in::GetProductInfo::I_LABEL, labelKeyText);
    p.open();
    const int count = p.readCount(db::col::kCountAmountOfArticles);
    if (!p.onRow() || p.asInteger(db::col::kOdwoId) == 0) {
        questions_.information(kNoSuchProduct);
        controls_.setProductIdText(QString());
        return;
    }
    checkView_.clearRows();

    for (int n = 1; n <= count; ++n) {
        if ((n >= 2 && !p.next()) || !p.onRow())
            break;
        if (controls_.checkProductChecked()) {
            controls_.setActiveLevel(SummaryLevel::Check);
            controls_.setProductIdText(QString());
            // Converted before the row is added, so a price that is no number leaves no
            // half-filled row behind.
            const double gross = priceWithTax(p.asText(db::col::kPrice));
            const CheckColumns& c = checkColumns_;
            const int row = checkView_.appendRow();
            checkView_.setText(row, c.odwoId, p.asText(db::col::kOdwoId));
            checkView_.setText(row, c.code, p.asText(db::col::kCode));
            checkView_.setText(row, c.name, p.asText(db::col::kName));
            checkView_.setText(row, c.fabric, p.asText(db::col::kNameOfFabric));
            checkView_.setText(row, c.corpus, p.asText(db::col::kNameOfCorpus));
            checkView_.setText(row, c.amount, p.asText(db::col::kAmount));
            checkView_.setText(row, c.qbm, p.asText(db::col::kQbm));
            checkView_.setText(row, c.price, p.asText(db::col::kPrice));
            checkView_.setNumber(row, c.priceWithTax, gross);
        } else if (controls_.sellChecked()) {
            controls_.setActiveLevel(SummaryLevel::Basket);
            controls_.setProductIdText(QString());
            const int amount = p.asInteger(db::col::kAmount);
            const QString name = p.asText(db::col::kName);
            if (amount > 0) {
                const BasketEntry entry{name, labelText};
                if (std::find(basket_.begin(), basket_.end(), entry) == basket_.end())
                    basket_.push_back(entry);
            } else if (amount == 0) {
                releaseFromLastBuyer(labelKeyText, name);
            }
            refreshBasketView();
        } else {
            questions_.information(kChooseMode);
            controls_.setProductIdText(QString());
            return;
        }
    }
}

// The whole label text is recorded with the purchase (I_LABEL of WORKERS_PURCHASE): every
// character must exist in the connection's code page, and the text must fit the parameter. The
// label is refused whole rather than cut or altered.
void SaleCounter::checkRecordableLabel(const QString& labelText) const {
    for (qsizetype i = 0; i < labelText.size();) {
        const qsizetype width = labelText.at(i).isHighSurrogate() && i + 1 < labelText.size() &&
                                        labelText.at(i + 1).isLowSurrogate()
                                    ? 2
                                    : 1;
        const QString character = labelText.mid(i, width);
        try {
            codec_.encode(character);
        } catch (const Error&) {
            const char32_t codePoint =
                width == 2 ? QChar::surrogateToUcs4(labelText.at(i), labelText.at(i + 1))
                           : labelText.at(i).unicode();
            const QString code =
                QStringLiteral("U+%1").arg(uint(codePoint), 4, 16, QLatin1Char('0')).toUpper();
            const QString shown = labelText.at(i).isSurrogate() && width == 1
                                      ? code
                                      : QStringLiteral("„%1” (%2)").arg(character, code);
            throw AppError(QStringLiteral("Etykieta %1 zawiera znak %2, którego nie można zapisać "
                                          "w bazie danych (strona kodowa %3). Produkt nie został "
                                          "dodany do koszyka.")
                               .arg(quotedInMessage(labelText), shown, codec_.charsetName()));
        }
        i += width;
    }
    // The quoted label carries its length, being longer than the part shown.
    if (labelText.toUcs4().size() > kLongestLabel)
        throw AppError(QStringLiteral("Etykieta %1 jest za długa: w bazie danych można zapisać "
                                      "najwyżej %2 znaków. Produkt nie został dodany do koszyka.")
                           .arg(quotedInMessage(labelText), QString::number(kLongestLabel)));
}

void SaleCounter::releaseFromLastBuyer(const QString& key, const QString& articleName) {
    if (!askYesNo(questions_, kSoldOutRelease))
        return;
    if (!askYesNo(questions_, kSoldOutReleaseSure))
        return;

    struct OrderRecord {
        QString orderId, workerId, labelText, date, articleName;
    };
    db::Procedure& orders = catalogue_.ibcspGetWorkersOrdersID;
    orders.open();
    std::vector<OrderRecord> records;
    orders.walkRows(orders.readCount(db::col::kCountWorkerOrders), [&] {
        records.push_back({orders.asText(db::col::kOrderId), orders.asText(db::col::kUserId),
                           orders.asText(db::col::kLabel), orders.asText(db::col::kDate),
                           orders.asText(db::col::kName)});
    });

    struct Kept {
        const OrderRecord* record;
        qint64 moment;
    };
    // The key may stand for several articles (the parts of a corner sofa): only the orders of this
    // article are its to release.
    std::vector<Kept> kept;
    for (const OrderRecord& r : records)
        if (labelKey(r.labelText) == key && r.articleName == articleName)
            kept.push_back({&r, purchaseMoment(r.date)});
    if (kept.empty())
        return;
    const qint64 latest =
        std::max_element(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
            return a.moment < b.moment;
        })->moment;

    db::Procedure& rollback = catalogue_.ibcspRollbackWorkerPurchase;
    for (const Kept& k : kept) {
        if (k.moment != latest)
            continue;
        rollback.set(db::in::RollbackWorkerPurchase::I_NAME, articleName);
        rollback.set(db::in::RollbackWorkerPurchase::I_ORDER_ID,
                     wholeNumberOrFail(k.record->orderId, "Numer zakupu"));
        rollback.set(db::in::RollbackWorkerPurchase::I_ODWO_ID,
                     wholeNumberOrFail(key, "Klucz etykiety"));
        rollback.execute();
    }
}

void SaleCounter::FinalizeSellButtonClick() {
    // A click that records nothing leaves no outcome of an earlier completion behind.
    lastCompletion_ = {};
    if (controls_.workerIdText().isEmpty()) {
        workerId_ = questions_.inputBox(kWorkerIdCaption, kWorkerIdPrompt, QString());
        if (isNumber(workerId_))
            controls_.setWorkerIdText(workerId_);
        else
            questions_.information(kWorkerIdNotNumber);
        return;
    }
    if (!workers_.purchaseCheck(questions_, workerId_))
        return;
    if (basket_.empty()) {
        questions_.information(kEmptyBasket);
        return;
    }
    // Whatever happens in the preview, the completion goes on with its next question: a preview
    // that fails is reported and does not end the purchase.
    if (askYesNo(questions_, kOfferStatement) && statementPreview_)
        runGuarded(questions_, statementPreview_);
    // Each entry passed these checks when it was scanned; they are made again for the whole
    // basket before anything is noted, so a basket that cannot be recorded is refused whole.
    for (const BasketEntry& entry : basket_) {
        checkedLabelKey(entry.labelText);
        checkRecordableLabel(entry.labelText);
    }
    const qint32 buyer = wholeNumberOrFail(workerId_, "ID pracownika");
    // The writes are noted on the disk while the operator reads the question, so confirming costs
    // no wait for it. When that cannot be done now (the server to be reached again first, the
    // journal not writable), it is done after the question, and its failure reported there.
    Completion completion(catalogue_, recovery_);
    std::vector<JournalRecord> writes;
    try {
        writes = completion.prepare(basket_, buyer);
    } catch (const Error&) {
    }
    if (!askYesNo(questions_, kFinishPurchase)) {
        std::vector<QString> ids;
        for (const JournalRecord& w : writes)
            ids.push_back(w.id());
        try {
            recovery_.forget(ids);
        } catch (const Error&) {
            // Left behind, they are found never sent, and dropped without a word.
        }
        return;
    }
    if (writes.empty())
        writes = completion.prepare(basket_, buyer);
    recordPurchase(completion, buyer, writes);
}

// Records the basket entry by entry, each purchase committed on its own (see Completion). The
// basket then holds exactly the entries that do not stand: those whose write the server refused
// or lost, those an earlier write of which the server still holds, and those a stop kept from
// being written; completing again cannot record any entry twice.
//
// Entries whose article ran out since the scan are not recorded; all of them are named in one
// notice. Entries whose earlier write the server still holds are named too; the counter is reset
// only when the basket is empty. Every record of the journal the completion settled or made leaves
// it once the notices have been shown.
void SaleCounter::recordPurchase(Completion& completion, qint32 buyer,
                                 const std::vector<JournalRecord>& writes) {
    lastCompletion_ = completion.record(basket_, buyer, writes);
    const CompletionResult& result = lastCompletion_;
    const bool stopped = bool(result.stoppedBy);

    std::vector<BasketEntry> soldOut, held;
    std::vector<std::pair<BasketEntry, qint32>> otherBuyer;
    std::vector<SettledPurchase> released;
    for (const EntryResult& r : result.entries) {
        if (r.outcome == EntryOutcome::StandsForEarlierBuyer)
            otherBuyer.emplace_back(r.entry, r.buyer);
        if (r.outcome == EntryOutcome::ReleasedSince)
            for (const SettledPurchase& s : r.earlier)
                if (s.outcome == WriteOutcome::Released)
                    released.push_back(s);
        if (r.outcome == EntryOutcome::SoldOut && !stopped)
            soldOut.push_back(r.entry);
        if (r.outcome == EntryOutcome::NotKnownYet && r.earlierHeld)
            held.push_back(r.entry);
        if (Completion::leavesBasket(r, stopped))
            std::erase(basket_, r.entry);
    }
    refreshBasketView();

    QStringList notices;
    if (!otherBuyer.empty()) {
        QStringList lines{
            QStringLiteral("Te zakupy zostały zapisane dla pracownika wpisanego wtedy, gdy "
                           "połączenie z bazą danych zostało przerwane, a nie dla obecnego "
                           "pracownika %1:")
                .arg(QString::number(buyer))};
        for (const auto& [entry, worker] : otherBuyer)
            lines << QStringLiteral("%1: pracownik %2")
                         .arg(entryInMessage(entry), QString::number(worker));
        notices << lines.join(QLatin1Char('\n'));
    }
    if (!released.empty()) {
        QStringList lines{QStringLiteral(
            "Te zakupy zostały zapisane, zanim połączenie z bazą danych zostało przerwane, ale "
            "potem cofnięto je na innym stanowisku:")};
        for (const SettledPurchase& s : released)
            lines << QStringLiteral("pracownik %1: %2")
                         .arg(QString::number(s.record.buyer),
                              entryInMessage({s.record.articleName, s.record.labelText}));
        notices << lines.join(QLatin1Char('\n'));
    }
    if (!soldOut.empty()) {
        QStringList lines{kSoldOutMeanwhile};
        for (const BasketEntry& entry : soldOut)
            lines << entryInMessage(entry);
        notices << lines.join(QLatin1Char('\n'));
    }
    if (!held.empty()) {
        QStringList lines{QStringLiteral(
            "Tych pozycji nie zapisano teraz: serwer bazy danych wciąż kończy ich wcześniejszy "
            "zapis, przerwany utratą połączenia, i nie wiadomo jeszcze, czy zostanie zapisany. "
            "Zostają w koszyku; zakończ zakupy ponownie za chwilę:")};
        for (const BasketEntry& entry : held)
            lines << entryInMessage(entry);
        notices << lines.join(QLatin1Char('\n'));
    }
    for (const QString& notice : notices)
        questions_.information(notice);
    // Earlier writes of the basket's articles under other labels, settled on the way.
    recovery_.tell(PurchaseRecovery::kDropped, result.others);
    recovery_.forgetTold(Completion::knownAfter(result));
    if (result.stoppedBy)
        std::rethrow_exception(result.stoppedBy);
    if (basket_.empty())
        resetPurchase();
}

void SaleCounter::DeleteCurrentSummaryPositionButtonClick() {
    if (!askYesNo(questions_, kDeleteEntry))
        return;
    if (basket_.empty())
        return;
    const std::optional<int> row = basketView_.selectedRow();
    if (!row || size_t(*row) >= basket_.size())
        return;
    const BasketEntry entry = basket_[size_t(*row)];
    basket_.erase(basket_.begin() + *row);
    refreshBasketView();
    settleDropped({entry});
}

void SaleCounter::CancelCurrentSellingButtonClick() {
    if (!askYesNo(questions_, kCancelPurchase))
        return;
    const std::vector<BasketEntry> dropped = basket_;
    resetPurchase();
    settleDropped(dropped);
}

// An entry whose write lost its answer may stand recorded although it leaves the basket: each of
// its writes is settled by its key, and the operator told what became of it. One the server
// cannot settle yet stays in the journal and is settled later (at the next completion of the
// same label, the close or the next start).
void SaleCounter::settleDropped(const std::vector<BasketEntry>& dropped) {
    std::vector<JournalRecord> records = recovery_.leftovers();
    std::erase_if(records, [&](const JournalRecord& r) {
        return std::none_of(dropped.begin(), dropped.end(), [&](const BasketEntry& e) {
            return relationOf(r, e) != Relation::None;
        });
    });
    recovery_.settleAndTell(PurchaseRecovery::kDropped, records);
}

void SaleCounter::settleBeforeClose(bool tell) {
    try {
        const std::vector<JournalRecord> open = recovery_.leftovers();
        if (tell)
            recovery_.settleAndTell(PurchaseRecovery::kAtClose, open);
        else
            // Nobody can be told now: each write is fenced, so that one not recorded stays so,
            // but every record stays in the journal, and the next start tells what became of it.
            (void)recovery_.settle(open);
    } catch (const Error& e) {
        if (tell)
            questions_.errorReport(e.text());
    }
}

} // namespace qm::counter
