// The "Wygeneruj raport" operation: its questions, the CSV file in the working directory, the
// PDF through the save dialog and the desktop's viewer, and what a failure leaves.
// The PDF of a grid report read back with poppler: the page settings of the kind, the title and
// "n/N" on every page, the captions on every page, column bands that lead with the first column,
// long cell texts wrapped in their row, and the empty grid.
#include "reports/GridReport.h"
#include "catalogue/ArticleImport.h"
#include "catalogue/ArticleList.h"
#include "core/GridTable.h"
#include "printing/PdfOutput.h"
#include "reports/SalesListing.h"
#include "support/Poppler.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace qm::reports;
using qm::ModalResult;
using qm::test::ScriptedDialogs;

namespace {

// These texts must match the operation's dialogs character for character, since the scripted
// dialogs compare them.
const QString kGenerate = QStringLiteral("Czy na pewno wygenerować raport?");
const QString kWhichForm = QStringLiteral("Jaka forma raportu jest dla Ciebie odpowiednia?");
// The form question's buttons. The tests answer yes for the PDF and anything else (No, or None for
// Escape) for the CSV.
const QStringList kFormCaptions{QStringLiteral("PDF"), QStringLiteral("CSV")};
const QString kPdfFilter = QStringLiteral("PDF Document (*.pdf)|*.pdf;");
// The confirmation ends with CR LF. The tests append the working directory in native separators.
const QString kCsvSaved =
    QStringLiteral("Plik z rozszerzeniem CSV został zapisany w lokalizacji, w której znajduje się "
                   "program (plik .exe), czyli: \r\n");

// An import-error grid with four columns. Each reason fills the first cell and its 1-based row
// number, as text, the second; the last two cells stay empty. For example, {"A","B"} gives rows
// A/1 and B/2.
std::unique_ptr<qm::GridTable> errorList(const QStringList& reasons) {
    auto g = std::make_unique<qm::GridTable>(
        std::vector<qm::GridColumn>{{QStringLiteral("POWOD BLEDU"), 158, false},
                                    {QStringLiteral("ODWO_ID"), 115, false},
                                    {QStringLiteral("KOD"), 177, false},
                                    {QStringLiteral("NAZWA"), 194, false}});
    for (const QString& reason : reasons) {
        const int row = g->appendRow();
        g->setText(row, 0, reason);
        g->setText(row, 1, QString::number(row + 1));
    }
    return g;
}

// EXPECT rather than ASSERT, so a missing file records a failure and yields an empty array that
// the following comparison then fails on.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Every test runs in a working directory of its own.
class GridReportTest : public ::testing::Test {
protected:
    // CSV reports are written to the current directory. Each test points it at its own temporary
    // directory so nothing lands beside the test binary.
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work_.path()));
    }
    // The old directory is restored before the temporary one is deleted with the fixture; then the
    // scripted dialogs are checked with verify.
    void TearDown() override {
        QDir::setCurrent(previous_);
        dialogs.verify();
    }
    QStringList entries() const {
        // Hidden entries and folders count too, so a leftover temporary file or a stray folder
        // would show up.
        return QDir(work_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString workPath() const { return QDir::toNativeSeparators(QDir(work_.path()).absolutePath()); }
    // The tests expect true when the operation ends without an error, including when the user
    // declines, and false when the CSV cannot be written and an error box is scripted.
    bool run(const qm::GridTable& grid, ReportKind kind) {
        return qm::runGuarded(dialogs, [&] { generateReport(dialogs, grid, kind); });
    }

    ScriptedDialogs dialogs;
    QTemporaryDir work_;
    QString previous_;
};

TEST_F(GridReportTest, QuestionsDecideWhatIsWritten) {
    struct Road {
        const char* what;
        ReportKind kind;
        bool generate;
        // An empty optional means the form question must not be asked at all.
        std::optional<ModalResult> form; // none: the form is not asked
        QString csv;                     // the file written, or none
    };
    const Road roads[] = {
        {"NIE to the first question", ReportKind::Articles, false, {}, {}},
        {"no sales mode chosen", ReportKind::None, true, {}, {}},
        {"the CSV button", ReportKind::DateRangeSales, true, ModalResult::No,
         "QXR_Raport_sprzedazy_dla_wybranego_zakresu_dat.csv"},
        {"Escape or the box closed", ReportKind::ImportErrors, true, ModalResult::None,
         "QXR_Uzyskane_bledy_podczas_importu_pliku_CSV.csv"},
    };
    const auto grid = errorList({QStringLiteral("Brak ceny")});
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        // Expectations are queued in the order the operation must ask them.
        dialogs.expectQuestion(kGenerate, road.generate);
        if (road.form)
            dialogs.expectQuestion(kWhichForm, *road.form, kFormCaptions);
        // The confirmation is expected only on roads that write a CSV.
        if (!road.csv.isEmpty())
            dialogs.expectInformation(kCsvSaved + workPath());
        EXPECT_TRUE(run(*grid, road.kind));
        // Checking after each road keeps an unused expectation from one road from being blamed on
        // the next.
        dialogs.verify();
        EXPECT_EQ(entries(), road.csv.isEmpty() ? QStringList() : QStringList{road.csv});
        // Removed by relative name, which resolves in the working directory set up in SetUp, so
        // the next road starts empty.
        for (const QString& file : entries())
            QFile::remove(file);
    }
}

TEST_F(GridReportTest, CsvIsReplacedWithoutAskingAndHoldsTheRowsAsShown) {
    const QString name = QStringLiteral("QXR_Uzyskane_bledy_podczas_importu_pliku_CSV.csv");
    // The same report is written twice, first with one row and then with three, with no overwrite
    // question scripted. Only the second content may remain.
    for (const QStringList& reasons :
         {QStringList{QStringLiteral("pierwszy")},
          QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}}) {
        const auto grid = errorList(reasons);
        // The view shows the rows last first.
        grid->setDisplayOrderSource([n = grid->rows()] {
            std::vector<int> order;
            for (int r = n - 1; r >= 0; --r)
                order.push_back(r);
            return order;
        });
        dialogs.expectQuestion(kGenerate, true)
            .expectQuestion(kWhichForm, false, kFormCaptions)
            .expectInformation(kCsvSaved + workPath());
        EXPECT_TRUE(run(*grid, ReportKind::ImportErrors));
    }
    EXPECT_EQ(entries(), QStringList{name});
    // A byte-order mark, every value quoted, ";" between values and CR LF between lines with none
    // after the last. Rows follow the reversed display order, and empty cells are written as "".
    EXPECT_EQ(readAll(name),
              QByteArray("\xEF\xBB\xBF\"POWOD BLEDU\";\"ODWO_ID\";\"KOD\";\"NAZWA\"\r\n"
                         "\"C\";\"3\";\"\";\"\"\r\n"
                         "\"B\";\"2\";\"\";\"\"\r\n"
                         "\"A\";\"1\";\"\";\"\""));
}

TEST_F(GridReportTest, CsvThatCannotBeWrittenIsAnErrorWithoutTheConfirmation) {
    // Whatever the rights of the user: the file's name is taken by a folder with a file in it.
    const QString name = QStringLiteral("QXR_Wszystkie_artykuly_znajdujace_sie_w_bazie.csv");
    // A folder with a file inside holds the CSV's name, so the write fails whatever the file
    // rights are.
    ASSERT_TRUE(QDir().mkdir(name));
    QFile inside(name + QStringLiteral("/notatka.txt"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("zostaje");
    inside.close();

    // The error names the full native path. No confirmation is scripted, so one shown after the
    // failure would go unmatched.
    dialogs.expectQuestion(kGenerate, true)
        .expectQuestion(kWhichForm, false, kFormCaptions)
        .expectError(QStringLiteral("Nie można zapisać pliku ") + workPath() + QDir::separator() +
                     name);
    EXPECT_FALSE(run(*errorList({QStringLiteral("x")}), ReportKind::Articles));
    // The folder is still the only entry and its file keeps its content: nothing was removed or
    // left beside it.
    EXPECT_EQ(entries(), QStringList{name});
    EXPECT_EQ(readAll(inside.fileName()), QByteArray("zostaje"));
}

TEST_F(GridReportTest, PdfIsSavedWhereChosenAndOpenedOrItsPlaceTold) {
    QTemporaryDir elsewhere;
    // A name with a space and Polish letters, saved outside the working directory.
    const QString path = elsewhere.filePath(QStringLiteral("raport błędów.pdf"));
    const auto grid = errorList({QStringLiteral("Brak ceny"), QStringLiteral("Zły kod")});
    struct Road {
        const char* what;
        QString chosen; // empty: the save dialog cancelled
        bool viewer;
    };
    for (const Road& road : {Road{"save cancelled", {}, false}, Road{"viewer opens it", path, true},
                             Road{"no viewer", path, false}}) {
        SCOPED_TRACE(road.what);
        // The save dialog: the working directory, the filter and the report name.
        dialogs.expectQuestion(kGenerate, true)
            .expectQuestion(kWhichForm, true, kFormCaptions)
            .expectSaveFile(QDir::currentPath(), kPdfFilter,
                            QStringLiteral("QXR_Uzyskane_bledy_podczas_importu_pliku_CSV"),
                            road.chosen);
        // The viewer is asked to open the chosen path; the road decides whether it succeeds.
        if (!road.chosen.isEmpty())
            dialogs.expectOpenDocument(path, road.viewer);
        // Only when no viewer opens the file is its place reported, in native separators.
        if (!road.chosen.isEmpty() && !road.viewer)
            dialogs.expectInformation(
                QStringLiteral("Raport PDF został zapisany, ale nie udało się go otworzyć: brak "
                               "programu do przeglądania plików PDF. Plik raportu: \r\n") +
                QDir::toNativeSeparators(path));
        EXPECT_TRUE(run(*grid, ReportKind::ImportErrors));
        dialogs.verify();
        // A file exists only when a place was chosen, and the working directory stays empty on
        // every road, since PDFs go only where chosen.
        EXPECT_EQ(QFile::exists(path), !road.chosen.isEmpty());
        EXPECT_EQ(entries(), QStringList());
        // Exactly one file in the chosen folder, so no temporary file is left there.
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden).size(),
                  road.chosen.isEmpty() ? 0 : 1);
    }
}

TEST_F(GridReportTest, PdfSaveDialogSuggestsTheNameOfEachReport) {
    const struct {
        ReportKind kind;
        const char* name;
    } kinds[] = {
        {ReportKind::AllWorkersSales, "QXR_Raport_sprzedazy_dla_wszystkich_pracownikow"},
        {ReportKind::WorkerSales, "QXR_Raport_sprzedazy_dla_wybranego_pracownika"},
        {ReportKind::DateRangeSales, "QXR_Raport_sprzedazy_dla_wybranego_zakresu_dat"},
        {ReportKind::ImportErrors, "QXR_Uzyskane_bledy_podczas_importu_pliku_CSV"},
        {ReportKind::Articles, "QXR_Wszystkie_artykuly_znajdujace_sie_w_bazie"},
    };
    const auto grid = errorList({QStringLiteral("Brak ceny")});
    // Each save is cancelled with an empty path, so only the suggested name is checked and nothing
    // is written.
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        dialogs.expectQuestion(kGenerate, true)
            .expectQuestion(kWhichForm, true, kFormCaptions)
            .expectSaveFile(QDir::currentPath(), kPdfFilter, QString::fromUtf8(k.name), QString());
        EXPECT_TRUE(run(*grid, k.kind));
        dialogs.verify();
        EXPECT_EQ(entries(), QStringList());
    }
}

} // namespace

using namespace qm::reports;
using namespace qm::test;

namespace {

// Eight columns totalling 1290 pixels, too wide for one page, so the listing goes on in bands.
const QStringList kSalesCaptions{"PRACOWNIK_ID", "ETYKIETA",     "ODWO_ID", "DATA ZAKUPU",
                                 "ADRES",        "KOD_POCZTOWY", "ULICA",   "ZAKLAD"};
const int kSalesWidths[] = {85, 211, 147, 204, 179, 100, 221, 143};
const QString kLongStreet =
    QStringLiteral("ul. Generała Władysława Andersa-Sikorskiego 128 m. 44 (wejście od podwórza)");

// A sales grid with markers P0001, P0002… in the first column. Row index 4 (marker P0005) gets the
// long street that wraps over several lines, and the label column holds slashes.
std::unique_ptr<qm::GridTable> salesListing(int rows) {
    std::vector<qm::GridColumn> columns;
    for (int c = 0; c < kSalesCaptions.size(); ++c)
        columns.push_back({kSalesCaptions[c], kSalesWidths[c], false});
    auto g = std::make_unique<qm::GridTable>(std::move(columns));
    for (int r = 0; r < rows; ++r) {
        const int row = g->appendRow();
        g->setText(row, 0, QStringLiteral("P%1").arg(r + 1, 4, 10, QLatin1Char('0')));
        g->setText(row, 1, QStringLiteral("12/7101/%1").arg(r));
        g->setText(row, 2, QStringLiteral("O%1").arg(r + 1, 4, 10, QLatin1Char('0')));
        g->setText(row, 3, QStringLiteral("2026-12-11 10:%1").arg(r % 60, 2, 10, QLatin1Char('0')));
        g->setText(row, 4, QStringLiteral("Swarzędz"));
        g->setText(row, 5, QStringLiteral("62-020"));
        g->setText(row, 6, r == 4 ? kLongStreet : QStringLiteral("ul. Krótka 1"));
        g->setText(row, 7, QStringLiteral("Z%1").arg(r % 3 + 1));
    }
    return g;
}

// The row markers "P0001"... on a page, in order.
std::vector<int> markers(const QString& text) {
    // Word boundaries keep a marker from matching inside a longer word; the captured four digits
    // give the row, e.g. "P0120" gives 120.
    static const QRegularExpression marker(QStringLiteral("\\bP(\\d{4})\\b"));
    std::vector<int> found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.push_back(it.next().captured(1).toInt());
    return found;
}

// A page's text in the order it was drawn: cell after cell, the lines of a cell together.
QString drawnText(const QString& path, int page) {
    // pdftotext with -raw keeps the content-stream order, so the lines of one wrapped cell stay
    // together. -f and -l both name the page, and "-" sends the text to standard output.
    return runPoppler(QStringLiteral("pdftotext"),
                      {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                       QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                       QString::number(page), path, QStringLiteral("-")});
}

// Whether the caption is on the page; a caption wider than its column is wrapped in its cell.
bool hasCaption(const QString& text, const QString& caption) {
    // All whitespace is dropped from both sides, so a caption wrapped over lines, e.g.
    // "PRACOWNIK_" and "ID", still matches, and "DATA ZAKUPU" matches as "DATAZAKUPU".
    QString joined = text;
    joined.remove(QRegularExpression(QStringLiteral("\\s+")));
    return joined.contains(caption.simplified().remove(QLatin1Char(' ')));
}

QString pageSize(const QString& path) {
    for (const QString& line :
         runPoppler(QStringLiteral("pdfinfo"), {path}).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Page size:")))
            return line.mid(10).trimmed();
    return {};
}

// The top-left corner of what is drawn below the header band of page 1 (the table's rules and
// its shaded heading row), in millimetres from the page's corner, from the page rendered at
// 5 pixels per millimetre.
QPointF tableCorner(const QString& path, const QString& imagePrefix) {
    constexpr double kPixelsPerMm = 5;
    // 5 pixels per millimetre is 127 dpi. -gray with -singlefile writes one file named by the
    // prefix plus ".pgm".
    runPoppler(QStringLiteral("pdftoppm"),
               {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                QStringLiteral("1"), QStringLiteral("-r"), QString::number(kPixelsPerMm * 25.4),
                QStringLiteral("-gray"), QStringLiteral("-singlefile"), path, imagePrefix});
    const QImage page(imagePrefix + QStringLiteral(".pgm"));
    // With no image, a failure is recorded and (0, 0) returned, which the callers' margin checks
    // then reject.
    if (page.isNull()) {
        ADD_FAILURE() << "no rendered page";
        return {};
    }
    const int below = int(20 * kPixelsPerMm); // under the title
    int top = page.height();
    int left = page.width();
    // Rows from 20 mm down to 25 mm above the bottom edge are scanned, leaving out the header and
    // footer bands. Top and left are the smallest row and column of any pixel darker than 240,
    // taken separately.
    for (int y = below; y < page.height() - int(25 * kPixelsPerMm); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 240) {
                top = std::min(top, y);
                left = std::min(left, x);
            }
    // Pixels back to millimetres: a left edge at pixel 98 is 19.6 mm.
    return {left / kPixelsPerMm, top / kPixelsPerMm};
}

void expectEmbedded(const QString& path, const std::set<QString>& families) {
    std::set<QString> seen;
    for (const PdfFont& font : pdfFonts(path)) {
        SCOPED_TRACE(font.name.toStdString());
        EXPECT_TRUE(font.embedded);
        // Each wanted family counts as found when some font's name contains it. A font of another
        // family passes as long as it is embedded.
        for (const QString& family : families)
            if (font.name.contains(family))
                seen.insert(family);
    }
    // On failure the number of fonts is printed too.
    EXPECT_EQ(seen, families) << pdfFonts(path).size();
}

TEST(GridReportPdf, LongWideListingOnA4WithTitleNumbersCaptionsAndBands) {
    const int rowCount = 120;
    const auto grid = salesListing(rowCount);
    const auto doc = reportDocument(ReportKind::AllWorkersSales, *grid);
    EXPECT_DOUBLE_EQ(doc->scale(), 1);
    // Row index 4 holds the long street, which wraps and makes that row more than one and a half
    // ordinary rows high.
    EXPECT_GT(doc->rowHeight(4), 1.5 * doc->rowHeight()); // the long street takes more lines
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sprzedaz.pdf"));
    qm::printing::writePdf(*doc, path);

    const int pages = pdfPages(path);
    ASSERT_EQ(pages, doc->pageCount());
    ASSERT_GT(pages, 3);
    // The document's metadata title is the report's file name, while the page shows the Polish
    // heading.
    EXPECT_EQ(pdfTitle(path).toStdString(), "QXR_Raport_sprzedazy_dla_wszystkich_pracownikow");
    EXPECT_TRUE(pageSize(path).contains(QLatin1String("A4"))) << pageSize(path).toStdString();
    expectEmbedded(path, {QStringLiteral("Tahoma")});

    // Pages come in runs of one page per column band, the bands holding the same rows.
    std::vector<int> allRows;
    std::vector<int> bandRows;
    std::set<QString> captionsOfRun;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const QString text = drawnText(path, page);
        EXPECT_TRUE(text.contains(QStringLiteral("RAPORT SPRZEDAŻY DLA WSZYSTKICH PRACOWNIKÓW")));
        EXPECT_TRUE(text.contains(QStringLiteral("%1/%2").arg(page).arg(pages)));
        EXPECT_TRUE(hasCaption(text, QStringLiteral("PRACOWNIK_ID"))); // the first column leads
        const std::vector<int> rows = markers(text);
        EXPECT_FALSE(rows.empty());
        // The layout's first block on this page tells which columns the page's band holds.
        const auto& block = doc->pages()[size_t(page - 1)].blocks.at(0);
        for (const int c : block.columns)
            EXPECT_TRUE(hasCaption(text, kSalesCaptions[c])) << kSalesCaptions[c].toStdString();
        // A band whose second column is column 1 opens a new run. The run before it must have
        // shown all 8 captions, or none before the first run.
        if (block.columns.size() > 1 && block.columns[1] == 1) { // the first band of a run
            EXPECT_EQ(captionsOfRun.size(), captionsOfRun.empty() ? 0u : 8u);
            captionsOfRun.clear();
            bandRows = rows;
            // Rows are collected only from a run's first band, so each row counts once however
            // many bands repeat it.
            allRows.insert(allRows.end(), rows.begin(), rows.end());
        } else {
            // Every later band of a run must hold exactly the rows of its first band, in the same
            // order.
            EXPECT_EQ(rows, bandRows);
        }
        for (const int c : block.columns)
            captionsOfRun.insert(kSalesCaptions[c]);
        // The band with the street: every word of the long one.
        if (block.columns.back() == 7 && std::find(rows.begin(), rows.end(), 5) != rows.end()) {
            // The street is split at blanks and hyphens, since a wrap may fall after a hyphen.
            // Each piece must appear on the page.
            for (const QString& word :
                 kLongStreet.split(QRegularExpression(QStringLiteral("[ -]"))))
                EXPECT_TRUE(text.contains(word)) << word.toStdString();
        }
    }
    // The last run, which no new run closes, must also have shown all eight captions.
    EXPECT_EQ(captionsOfRun.size(), 8u); // no column dropped
    std::vector<int> expected(rowCount);
    for (int r = 0; r < rowCount; ++r)
        expected[size_t(r)] = r + 1;
    // Across the first bands, rows 1..120 each appear once and in order.
    EXPECT_EQ(allRows, expected);
}

TEST(GridReportPdf, EmptyGridIsOnePageWithTitleEveryCaptionAndOneOfOne) {
    const QStringList captions{"ODWO_ID",
                               "KOD",
                               "NAZWA",
                               "TKANINA_NAZWA",
                               "TKANINA_NAZWA2",
                               "NAZWA_KORPUSU",
                               "ILOSC",
                               "ARTYKUL_RODZIC_ID",
                               "QBM",
                               "CENA",
                               "CENA_Z_VAT"};
    // Eleven columns totalling 1287 pixels with no rows. The last column is the only one given
    // true.
    const int widths[] = {82, 154, 195, 213, 144, 132, 48, 111, 47, 78, 83};
    std::vector<qm::GridColumn> columns;
    for (int c = 0; c < captions.size(); ++c)
        columns.push_back({captions[c], widths[c], c == 10});
    const qm::GridTable grid(std::move(columns));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("artykuly.pdf"));
    const auto doc = reportDocument(ReportKind::Articles, grid);
    // The empty grid's bands stack as several blocks on the one page rather than spreading over
    // pages.
    ASSERT_GT(doc->pages().at(0).blocks.size(), 1u);
    qm::printing::writePdf(*doc, path);

    ASSERT_EQ(pdfPages(path), 1);
    EXPECT_EQ(pdfTitle(path).toStdString(), "QXR_Wszystkie_artykuly_znajdujace_sie_w_bazie");
    const QString text = drawnText(path, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("WSZYSTKIE ARTYKUŁY ZNAJDUJĄCE SIĘ W BAZIE")));
    EXPECT_TRUE(text.contains(QLatin1String("1/1")));
    for (const QString& caption : captions)
        EXPECT_TRUE(hasCaption(text, caption)) << caption.toStdString();
    // Each band's caption row once, each led by the first column.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("\\bODWO_ID\\b"))),
              qsizetype(doc->pages().at(0).blocks.size()));
    // Besides Tahoma, a Times New Roman face must be embedded, seen through its Liberation Serif
    // name.
    expectEmbedded(path, {QStringLiteral("Tahoma"), QStringLiteral("LiberationSerif")});
}

TEST(GridReportPdf, EachKindPlacesItsTitleAndTableOnThePageAndEmbedsItsFonts) {
    struct Case {
        ReportKind kind;
        std::vector<qm::GridColumn> columns;
        QString title;
        QString name;
        std::set<QString> fonts;
    };
    const std::set<QString> tahoma{QStringLiteral("Tahoma")};
    const std::set<QString> tahomaAndTimes{QStringLiteral("Tahoma"),
                                           QStringLiteral("LiberationSerif")};
    // AllWorkersSales is the only kind here that needs no Liberation Serif, just Tahoma.
    const Case cases[] = {
        {ReportKind::AllWorkersSales, SalesListing::listingColumns(),
         "RAPORT SPRZEDAŻY DLA WSZYSTKICH PRACOWNIKÓW",
         "QXR_Raport_sprzedazy_dla_wszystkich_pracownikow", tahoma},
        {ReportKind::WorkerSales, SalesListing::listingColumns(),
         "RAPORT SPRZEDAŻY DLA WYBRANEGO PRACOWNIKA",
         "QXR_Raport_sprzedazy_dla_wybranego_pracownika", tahomaAndTimes},
        {ReportKind::DateRangeSales, SalesListing::listingColumns(),
         "RAPORT SPRZEDAŻY DLA WYBRANEGO ZAKRESU DAT",
         "QXR_Raport_sprzedazy_dla_wybranego_zakresu_dat", tahomaAndTimes},
        {ReportKind::ImportErrors, qm::catalogue::ArticleImport::errorListColumns(),
         "UZYSKANE BŁĘDY PODCZAS IMPORTU PLIKU CSV", "QXR_Uzyskane_bledy_podczas_importu_pliku_CSV",
         tahomaAndTimes},
        {ReportKind::Articles, qm::catalogue::ArticleList::articleListColumns(),
         "WSZYSTKIE ARTYKUŁY ZNAJDUJĄCE SIĘ W BAZIE",
         "QXR_Wszystkie_artykuly_znajdujace_sie_w_bazie", tahomaAndTimes},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        qm::GridTable grid(c.columns);
        // One row of "W1", "W2"… so the table has a heading and a body row to draw.
        const int row = grid.appendRow();
        for (int col = 0; col < int(c.columns.size()); ++col)
            grid.setText(row, col, QStringLiteral("W%1").arg(col + 1));
        const QString path = dir.filePath(c.name + QStringLiteral(".pdf"));
        qm::printing::writePdf(*reportDocument(c.kind, grid), path);

        EXPECT_EQ(pdfTitle(path), c.name);
        expectEmbedded(path, c.fonts);
        // The header lies above the top margin (24.8 mm), the footer below the bottom one.
        QStringList title;
        QRectF titleBox;
        for (const PdfWord& w : pdfWords(path, 1)) {
            // Words that end above the top margin make up the title; the box grows to cover them
            // all.
            if (w.mm.bottom() < 24.8) {
                title << w.text;
                titleBox = titleBox.isNull() ? w.mm : titleBox.united(w.mm);
            }
        }
        EXPECT_EQ(title.join(QLatin1Char(' ')), c.title);
        // The title: 14.5 mm below the top edge, centred between the side margins.
        EXPECT_NEAR(titleBox.top(), 14.5, 1.0);
        // A4 is 210 mm wide and the side margins are equal, so a centred title has its middle at
        // 105 mm.
        EXPECT_NEAR(titleBox.center().x(), 105, 1.0);
        // The table's top-left corner (its first rule, as rendered) at the top and left margins.
        const QPointF corner = tableCorner(path, dir.filePath(c.name));
        EXPECT_NEAR(corner.y(), 24.8, 1.0);
        EXPECT_NEAR(corner.x(), 19.5, 1.0);
    }
}

} // namespace
