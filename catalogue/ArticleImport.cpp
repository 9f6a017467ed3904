/*
 * Imports the article file into the catalogue: the button handler asks for a file, the reader
 * turns it into records kept in records_, and importRecords walks them in file order. Each record
 * is tested on its three key values, converted, and checked by one procedure; a record with an
 * empty key value or one the database already holds goes to the error list, and any other is
 * written by a second procedure and committed on its own. The first record that cannot be
 * converted or written stops the loop. Scoped helpers end the bulk update, the progress box and
 * the kept preparation on every way out, before the outcome message is shown.
 */
#include "ArticleImport.h"

#include "core/Dialogs.h"
#include "core/LabelKey.h"
#include "db/Catalogue.h"
#include "db/Params.h"

#include <QDir>

namespace qm::catalogue {

namespace {

const QString kChooseFile = QStringLiteral("Wybierz plik CSV");
const QString kEmptyRecord = QStringLiteral("Pusty rekord");
const QString kExistingRecord = QStringLiteral("Istniejący rekord");
const QString kImportFailed = QStringLiteral("Import danych nie powiódł się");
const QString kImportSucceeded = QStringLiteral("Import danych powiódł się");
const QString kImportSucceededWithErrors =
    QStringLiteral("Import danych powiódł się pomimo pewnych błędów. Błędne rekordy nie zostały "
                   "zaimportowane.");
const QString kStartUpQuestion = QStringLiteral("Czy zaimportować plik CSV z artykułami?");
const QString kFileFilter = QStringLiteral("csv files (*.csv)|*.csv");

// The progress box's text, with the record count.
QString progressText(int done, int total) {
    return QStringLiteral("Import artykułów z pliku CSV: %1 z %2 rekordów").arg(done).arg(total);
}

// The text parameters of both procedures carry at most this many characters.
constexpr qsizetype kTextParameterLength = 80;
// The progress box is updated once every this many records rather than on each one.
constexpr int kProgressStep = 50;

// Keeps at most length UTF-16 units: with length 80 and a high surrogate at index 79, only 79
// units are kept, so the pair is dropped whole rather than split.
QString cut(const QString& text, qsizetype length) {
    if (text.size() <= length)
        return text;
    // Never end inside a surrogate pair.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// A decimal value of the QBM and CENA columns: an optional sign, digits, and optionally a point
// or a comma followed by digits. Given back with a point, as the server reads it.
std::optional<QString> decimalText(const QString& text) {
    // Copies the sign and digits as they are and turns a comma into a point: "-12,50" gives
    // "-12.50" and "+3" gives "+3".
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        out += text.at(i++);
    qsizetype digitsBefore = 0;
    for (; i < text.size() && text.at(i).unicode() >= u'0' && text.at(i).unicode() <= u'9'; ++i)
        out += text.at(i), ++digitsBefore;
    // Empty text, a bare sign and a leading point such as ".5" have no digits before the separator
    // and are refused.
    if (digitsBefore == 0)
        return std::nullopt;
    if (i == text.size())
        return out;
    if (text.at(i) != QLatin1Char('.') && text.at(i) != QLatin1Char(','))
        return std::nullopt;
    out += QLatin1Char('.');
    ++i;
    qsizetype digitsAfter = 0;
    for (; i < text.size() && text.at(i).unicode() >= u'0' && text.at(i).unicode() <= u'9'; ++i)
        out += text.at(i), ++digitsAfter;
    // "12." (no digits after) and "12.5x" (trailing text) are refused here.
    if (digitsAfter == 0 || i != text.size())
        return std::nullopt;
    return out;
}

// A record that ends the import; the text names where.
struct RecordFailure {
    // Thrown by the conversion lambdas and caught apart from other exceptions, so its text is
    // shown as it stands, without a record prefix.
    QString where;
};

// The progress box of a long import, closed on every way out.
class ImportProgress {
public:
    // The box is shown only for more than kProgressFrom records, so 300 records show none and 301
    // do.
    ImportProgress(Waiting& waiting, int total)
        : waiting_(waiting), total_(total), shown_(total > ArticleImport::kProgressFrom) {
        if (shown_)
            waiting_.progress(progressText(0, total_), 0, total_);
    }
    // Runs however the import block is left, including a thrown failure, and reports the full
    // count.
    ~ImportProgress() {
        if (shown_)
            waiting_.progress(progressText(total_, total_), total_, total_);
    }
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    void done(int records) {
        // Called before each record with the count finished so far. With 320 records, updates go
        // out at 50, 100 and on through 300; 0 was shown by the constructor and the full count is
        // left to the destructor.
        if (shown_ && records > 0 && records % kProgressStep == 0 && records < total_)
            waiting_.progress(progressText(records, total_), records, total_);
    }

private:
    Waiting& waiting_;
    int total_;
    bool shown_;
};

// Keeps the write statement prepared for the whole import; each record is still committed on
// its own, by the server as its write ends.
class PreparedWrites {
public:
    // The destructor switches keeping off again, even when the loop throws.
    explicit PreparedWrites(db::Procedure& procedure) : procedure_(procedure) {
        procedure_.setKeepPrepared(true);
    }
    ~PreparedWrites() { procedure_.setKeepPrepared(false); }
    PreparedWrites(const PreparedWrites&) = delete;
    PreparedWrites& operator=(const PreparedWrites&) = delete;

private:
    db::Procedure& procedure_;
};

} // namespace

ArticleImport::ArticleImport(DialogParts<Questions, FileDialogs, Waiting> dialogs,
                             db::Catalogue& catalogue, CatalogueControls& controls,
                             GridTable& errorList)
    : questions_(dialogs), files_(dialogs), waiting_(dialogs), catalogue_(catalogue),
      controls_(controls), errorList_(errorList) {
    // reject writes into columns 0 to 3, so an error list of another shape is refused at
    // construction.
    if (errorList_.columns().size() != errorListColumns().size())
        throw std::logic_error("the import error list has other columns");
}

std::vector<GridColumn> ArticleImport::errorListColumns() {
    return {{QStringLiteral("POWOD BLEDU"), 158},
            {QStringLiteral("ODWO_ID"), 115, false, ColumnKind::WholeNumber},
            {QStringLiteral("KOD"), 177},
            {QStringLiteral("NAZWA"), 194}};
}

// Returns false only when the answer is no. It returns true even if the file dialog is then
// cancelled.
bool ArticleImport::offerStartUpImport(const std::function<void()>& showImportTab) {
    if (!askYesNo(questions_, kStartUpQuestion))
        return false;
    if (showImportTab)
        showImportTab();
    LoadCSVFileButtonClick();
    return true;
}

void ArticleImport::LoadCSVFileButtonClick() {
    const QString csvPatch = files_.openFile(QDir::rootPath(), kFileFilter);
    // The outcome, the report button and the error list are reset before the path is checked, so a
    // cancelled dialog leaves None, an empty list and a disabled button.
    outcome_ = ImportOutcome::None;
    controls_.setEnabled(Control::GenerateReportImportCSVButton, false);
    errorList_.clearRows();
    if (csvPatch.isEmpty()) {
        questions_.information(kChooseFile);
        return;
    }
    // Cleared before reading, so a refused file leaves no records of the previous file behind.
    records_.clear();
    ArticleFileContent content = ArticleFile::read(csvPatch);
    // Leaves the handler with the reader's text; the outcome stays None.
    if (!content.readable())
        throw AppError(*content.refusal);
    records_ = std::move(content.records);

    importRecords();
}

void ArticleImport::importRecords() {
    using C = ArticleColumn;
    db::Procedure& check = catalogue_.ibcspCheckDataBeforeImport;
    db::Procedure& import = catalogue_.ibcspImportCSV;
    int errorCounter = 0;
    // Adds one error-list row with the reason and the three key values, and counts it for the
    // outcome.
    const auto reject = [&](const QString& reason, const ArticleRecord& r) {
        const int row = errorList_.appendRow();
        errorList_.setText(row, 0, reason);
        errorList_.setText(row, 1, r.value(C::ODWO_ID));
        errorList_.setText(row, 2, r.value(C::KOD));
        errorList_.setText(row, 3, r.value(C::NAZWA));
        ++errorCounter;
    };
    // A value that wholeNumber cannot read ends the whole import, not just this record; the
    // message names the line, the column and the value.
    const auto whole = [](const ArticleRecord& r, C column) {
        const auto number = wholeNumber(r.value(column));
        if (!number)
            throw RecordFailure{
                QStringLiteral("Wiersz %1, kolumna %2: wartość %3 nie jest liczbą "
                               "całkowitą.")
                    .arg(r.line)
                    .arg(articleColumnName(column), quotedInMessage(r.value(column)))};
        return *number;
    };
    const auto decimal = [](const ArticleRecord& r, C column) {
        const auto text = decimalText(r.value(column));
        if (!text)
            throw RecordFailure{
                QStringLiteral("Wiersz %1, kolumna %2: wartość %3 nie jest liczbą "
                               "(na przykład 12.50 lub 12,50).")
                    .arg(r.line)
                    .arg(articleColumnName(column), quotedInMessage(r.value(column)))};
        return *text;
    };
    const auto text = [](const ArticleRecord& r, C column) {
        return cut(r.value(column), kTextParameterLength);
    };

    std::optional<QString> failure;
    {
        GridTable::Bulk bulk(errorList_);
        ImportProgress progress(waiting_, int(records_.size()));
        PreparedWrites prepared(import);
        // Points to the record being handled so the catch can name its line. If it is still null
        // when the catch runs, the message is the reason alone.
        const ArticleRecord* current = nullptr;
        try {
            int done = 0;
            for (const ArticleRecord& r : records_) {
                current = &r;
                progress.done(done++);
                // Tested before any conversion, so an empty key value only rejects its record
                // instead of stopping the import.
                if (r.value(C::ODWO_ID).isEmpty() || r.value(C::KOD).isEmpty() ||
                    r.value(C::NAZWA).isEmpty()) {
                    reject(kEmptyRecord, r);
                    continue;
                }
                // QBM and CENA are converted only after the check passes, so a bad decimal in an
                // article the database already holds only rejects it as existing.
                const qint32 odwoId = whole(r, C::ODWO_ID);
                const qint32 amount = whole(r, C::ILOSC);
                const qint32 parent = whole(r, C::ARTYKUL_RODZIC_ID);

                // Closes the previous record's result so the check can be opened again with new
                // parameters.
                check.close();
                check.set(db::in::CheckDataBeforeImport::I_ODWO_ID, odwoId);
                check.set(db::in::CheckDataBeforeImport::I_CODE, text(r, C::KOD));
                check.set(db::in::CheckDataBeforeImport::I_NAME, text(r, C::NAZWA));
                check.set(db::in::CheckDataBeforeImport::I_NAME_OF_FABRIC, text(r, C::NAZWA_TKA1));
                check.set(db::in::CheckDataBeforeImport::I_NAME_OF_FABRIC2, text(r, C::NAZWA_TKA2));
                check.set(db::in::CheckDataBeforeImport::I_NAME_OF_CORPUS,
                          text(r, C::NAZWA_KORPUSU));
                check.set(db::in::CheckDataBeforeImport::I_AMOUNT, amount);
                check.set(db::in::CheckDataBeforeImport::I_PARENT_OF_ARTICLE_ID, parent);
                check.open();
                // A nonzero count means the database already holds the article.
                if (check.readCount(db::col::kCountArticle) > 0) {
                    reject(kExistingRecord, r);
                    continue;
                }

                import.set(db::in::ImportCsv::I_ODWO_ID, odwoId);
                import.set(db::in::ImportCsv::I_CODE, text(r, C::KOD));
                import.set(db::in::ImportCsv::I_NAME, text(r, C::NAZWA));
                import.set(db::in::ImportCsv::I_NAME_OF_FABRIC, text(r, C::NAZWA_TKA1));
                import.set(db::in::ImportCsv::I_NAME_OF_FABRIC2, text(r, C::NAZWA_TKA2));
                import.set(db::in::ImportCsv::I_NAME_OF_CORPUS, text(r, C::NAZWA_KORPUSU));
                import.set(db::in::ImportCsv::I_AMOUNT, amount);
                import.set(db::in::ImportCsv::I_PARENT_OF_ARTICLE_ID, parent);
                import.set(db::in::ImportCsv::I_QBM, decimal(r, C::QBM));
                import.set(db::in::ImportCsv::I_PRICE, decimal(r, C::CENA));
                import.executeCommitted();
            }
        } catch (const RecordFailure& f) {
            failure = f.where;
        } catch (const std::exception& e) {
            // A failed procedure call (the server's text) or a text the connection's code page
            // cannot carry.
            const auto* error = dynamic_cast<const Error*>(&e);
            // A failed procedure call gives its own text through Error; any other exception gives
            // what() read as UTF-8.
            const QString reason = error ? error->text() : QString::fromUtf8(e.what());
            failure = current ? QStringLiteral("Wiersz %1 (ODWO_ID %2, NAZWA %3): %4")
                                    .arg(current->line)
                                    .arg(quotedInMessage(current->value(C::ODWO_ID)),
                                         quotedInMessage(current->value(C::NAZWA)), reason)
                              : reason;
        }
    }
    // The progress box is closed by now; the report button stays disabled.
    if (failure) {
        // Records committed before the failing one stay in the database, and the report button
        // stays disabled.
        outcome_ = ImportOutcome::Failed;
        questions_.information(kImportFailed + QLatin1Char('\n') + *failure);
        return;
    }

    // A file with no records ends here as Success, with no rejected rows.
    outcome_ = errorCounter > 0 ? ImportOutcome::SuccessWithErrors : ImportOutcome::Success;
    questions_.information(errorCounter > 0 ? kImportSucceededWithErrors : kImportSucceeded);
    controls_.setEnabled(Control::GenerateReportImportCSVButton, true);
}

} // namespace qm::catalogue
