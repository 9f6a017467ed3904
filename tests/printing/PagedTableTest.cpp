// The paged table written as PDF and read back: headings on every page, rows in order and none
// lost, page numbers, columns too wide for one page, shrinking to one page, and file failures.
#include "printing/PagedTable.h"
#include "core/GridTable.h"
#include "printing/PdfOutput.h"
#include "printing/ReportFonts.h"
#include "support/Poppler.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QRectF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm::printing;
using namespace qm::test;

namespace {

// Settings every test here shares; only the scaling changes. The page is A4 portrait with margins
// given in millimetres, so the printable area is 210 − 2 × 19.5 = 171 mm wide and 297 − 24.8 −
// 20.9 = 251.3 mm high. The later tests rely on these figures.
PagedTableSettings listing(TableScaling scaling) {
    PagedTableSettings s;
    s.title = QStringLiteral("RAPORT PRÓBNY");
    // QMarginsF takes left, top, right, bottom. The 20.9 mm bottom margin is what the high-row
    // test subtracts from 297 to find where the table must end.
    s.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                           QMarginsF(19.5, 24.8, 19.5, 20.9), QPageLayout::Millimeter);
    // The header band sits 14.5 from the top and holds the title text. The footer band has no text
    // lines and differs from the header in its last flag.
    s.header = {
        14.5, {QStringLiteral("RAPORT PRÓBNY")}, Qt::AlignHCenter, PageBand::Anchor::Top, false};
    s.footer = {14.5, {}, Qt::AlignHCenter, PageBand::Anchor::Bottom, true};
    s.bandFamily = QStringLiteral("Arial");
    s.bandPoints = 10;
    // The table is set in Times New Roman at 8 points. The caption test compares each column's
    // caption size against this 8.
    s.tableFamily = QStringLiteral("Times New Roman");
    s.tablePoints = 8;
    s.scaling = scaling;
    return s;
}

// Builds a grid whose first column holds zero-padded "Wiersz-NNN" markers and whose other cells
// hold "K<column>W<row>", with a 1-based row. For example, column 2 of the tenth row reads
// "K2W10". This lets a test tell from the PDF text which band and which row a cell came from.
std::unique_ptr<qm::GridTable> grid(int rows, std::vector<qm::GridColumn> columns) {
    auto g = std::make_unique<qm::GridTable>(std::move(columns));
    for (int r = 0; r < rows; ++r) {
        const int row = g->appendRow();
        // The padding gives three digits for rows up to 999, e.g. r = 0 gives "Wiersz-001". rowsIn
        // reads exactly three characters after the prefix.
        g->setText(row, 0, QStringLiteral("Wiersz-%1").arg(r + 1, 3, 10, QLatin1Char('0')));
        for (int c = 1; c < int(g->columns().size()); ++c)
            g->setText(row, c, QStringLiteral("K%1W%2").arg(c).arg(r + 1));
    }
    return g;
}

// The numbers of the "Wiersz-NNN" rows in the text, in order.
std::vector<int> rowsIn(const QString& text) {
    std::vector<int> rows;
    qsizetype at = 0;
    // Each hit takes the three characters after the 7-character prefix; a non-number reads as 0
    // through toInt. The search then resumes 10 characters on, just past the marker.
    while ((at = text.indexOf(QLatin1String("Wiersz-"), at)) >= 0) {
        rows.push_back(text.mid(at + 7, 3).toInt());
        at += 10;
    }
    return rows;
}

// Each test gets its own temporary directory, removed with the fixture. Any file a test writes, or
// leaves behind, is looked at only there.
class PagedTableTest : public ::testing::Test {
protected:
    // Errors from writePdf are not caught here; the failure test calls writePdf directly to see
    // them.
    QString write(const PagedTableDocument& document, const QString& name) {
        const QString path = dir_.filePath(name);
        writePdf(document, path);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(PagedTableTest, LongTableRepeatsItsHeadingsAndNumbersItsPages) {
    // The two columns total 435 + 200 = 635 pixels, under the roughly 646 that fit across. The
    // table stays in one band, and its 150 rows need several pages.
    const auto g = grid(
        150, {{QStringLiteral("NAZWA"), 435, false}, {QStringLiteral("ETYKIETA"), 200, false}});
    const auto doc = PagedTableDocument::fromGrid(listing(TableScaling::Actual), *g);
    // Without more than one page, the checks on headings repeated per page would prove nothing.
    ASSERT_GT(doc->pageCount(), 1);
    EXPECT_DOUBLE_EQ(doc->scale(), 1);
    const QString path = write(*doc, QStringLiteral("long.pdf"));

    ASSERT_EQ(pdfPages(path), doc->pageCount());
    EXPECT_EQ(pdfTitle(path).toStdString(), "RAPORT PRÓBNY");
    std::vector<int> seen;
    for (int page = 1; page <= doc->pageCount(); ++page) {
        SCOPED_TRACE(page);
        const QString text = pdfText(path, page);
        // Each caption must appear exactly once per page: repeated on every page, never twice on
        // one.
        EXPECT_EQ(text.count(QLatin1String("NAZWA")), 1);
        EXPECT_EQ(text.count(QLatin1String("ETYKIETA")), 1);
        EXPECT_TRUE(text.contains(QStringLiteral("RAPORT PRÓBNY")));
        // The footer number is "page/total", e.g. "2/5" on the second of five pages.
        EXPECT_TRUE(text.contains(QStringLiteral("%1/%2").arg(page).arg(doc->pageCount())));
        const std::vector<int> rows = rowsIn(text);
        EXPECT_FALSE(rows.empty());
        seen.insert(seen.end(), rows.begin(), rows.end());
    }
    std::vector<int> all(150);
    for (int i = 0; i < 150; ++i)
        all[size_t(i)] = i + 1;
    // Joining the rows page by page must give exactly 1..150, so no row is lost, repeated or moved
    // between pages.
    EXPECT_EQ(seen, all);
    // The asked families are set in their Liberation faces, and every font must travel inside the
    // file.
    for (const PdfFont& font : pdfFonts(path)) {
        SCOPED_TRACE(font.name.toStdString());
        EXPECT_TRUE(font.embedded);
        EXPECT_TRUE(font.name.startsWith(QLatin1String("Liberation")));
    }
}

// A caption wider than its column is drawn whole on one line in a smaller size; the column keeps
// its width and a caption that fits keeps the table's size. The heading row is one line high.
TEST_F(PagedTableTest, CaptionTooWideForItsColumnIsDrawnSmallerOnOneLine) {
    // Captions at 60 and 70 pixels are too wide for their columns at 8 points, while NAZWA fits in
    // 200 pixels. So exactly two captions shrink.
    const auto g = grid(3, {{QStringLiteral("PRACOWNIK_ID"), 60, false},
                            {QStringLiteral("KOD_POCZTOWY"), 70, false},
                            {QStringLiteral("NAZWA"), 200, false}});
    const auto doc = PagedTableDocument::fromGrid(listing(TableScaling::Actual), *g);
    EXPECT_LT(doc->captionPoints(0), 8);
    EXPECT_LT(doc->captionPoints(1), 8);
    EXPECT_EQ(doc->captionPoints(2), 8);
    // For each shrunk caption, the reduced size must fit within the column's width less 4 pixels,
    // at 96 pixels per inch. At that size wrapToWidth must leave it on one line, not broken at its
    // underscore.
    for (int c = 0; c < 2; ++c) {
        const QFont font = reportFont(QStringLiteral("Times New Roman"), doc->captionPoints(c));
        EXPECT_LE(textWidthInches(font, g->columns()[size_t(c)].caption),
                  (g->columns()[size_t(c)].width - 4) / 96.0 + 1e-9);
        EXPECT_EQ(wrapToWidth(font, g->columns()[size_t(c)].caption,
                              (g->columns()[size_t(c)].width - 4) / 96.0)
                      .size(),
                  1);
    }
    // The whole caption must show up as one unbroken string in the page text.
    const QString text = pdfText(write(*doc, QStringLiteral("captions.pdf")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("PRACOWNIK_ID"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("KOD_POCZTOWY"))) << text.toStdString();
}

TEST_F(PagedTableTest, ColumnsWiderThanThePageGoOnInBandsThatRepeatTheFirstColumn) {
    // 171 mm of printable width hold about 646 pixels: three columns of 300 make two bands, the
    // second one led by the first column again.
    const auto g = grid(10, {{QStringLiteral("PIERWSZA"), 300, false},
                             {QStringLiteral("DRUGA"), 300, false},
                             {QStringLiteral("TRZECIA"), 300, false}});
    const auto doc = PagedTableDocument::fromGrid(listing(TableScaling::Actual), *g);
    // Two pages: the same ten rows fit on one page per band. Band one holds columns 0 and 1 (600
    // pixels); adding the third column would pass the width.
    ASSERT_EQ(doc->pageCount(), 2);
    EXPECT_EQ(doc->pages()[0].blocks.at(0).columns, (std::vector<int>{0, 1}));
    EXPECT_EQ(doc->pages()[1].blocks.at(0).columns, (std::vector<int>{0, 2}));
    const QString path = write(*doc, QStringLiteral("wide.pdf"));
    const QString first = pdfText(path, 1);
    const QString second = pdfText(path, 2);
    EXPECT_TRUE(first.contains(QLatin1String("DRUGA")));
    EXPECT_FALSE(first.contains(QLatin1String("TRZECIA")));
    EXPECT_TRUE(second.contains(QLatin1String("PIERWSZA")));
    EXPECT_TRUE(second.contains(QLatin1String("TRZECIA")));
    // "K2W10" is the third column's cell in row 10 and belongs only to the second band. "K1W10" is
    // the second column's and belongs only to the first.
    EXPECT_TRUE(second.contains(QLatin1String("K2W10")));
    EXPECT_FALSE(second.contains(QLatin1String("K1W10")));
    // Both bands carry the same rows in the same order.
    EXPECT_EQ(rowsIn(first), rowsIn(second));
}

TEST_F(PagedTableTest, FitToOnePageShrinksOnlyWhatDoesNotFit) {
    struct Case {
        int rows;
        int width;
        bool shrinks;
    };
    // The cases are: 3 rows and 500 pixels across, which fits as is; 400 rows, too tall; and 3
    // rows with 1300 pixels, about 13.5 in against the 6.73 in available, so too wide.
    for (const Case& c : {Case{3, 400, false}, Case{400, 400, true}, Case{3, 1200, true}}) {
        SCOPED_TRACE(c.rows);
        const auto g = grid(c.rows, {{QStringLiteral("NAZWA"), c.width, false},
                                     {QStringLiteral("ETYKIETA"), 100, false}});
        const auto doc = PagedTableDocument::fromGrid(listing(TableScaling::FitToOnePage), *g);
        ASSERT_EQ(doc->pageCount(), 1);
        // The printable area in inches, against which the scaled table must fit both ways.
        const QRectF area = doc->pageLayout().paintRect(QPageLayout::Inch);
        const double width = (c.width + 100) / 96.0 * doc->scale();
        // The heading row counts as one more row, so 400 rows give 401 row heights, scaled.
        const double height = (c.rows + 1) * doc->rowHeight() * doc->scale();
        EXPECT_LE(width, area.width() + 1e-9);
        EXPECT_LE(height, area.height() + 1e-9);
        if (c.shrinks)
            EXPECT_LT(doc->scale(), 1);
        else
            EXPECT_DOUBLE_EQ(doc->scale(), 1);
        // Only the tall case is written, to show all 400 rows really land on the one page.
        if (c.rows == 400) {
            const QString path = write(*doc, QStringLiteral("fit.pdf"));
            EXPECT_EQ(pdfPages(path), 1);
            EXPECT_EQ(rowsIn(pdfText(path)).size(), 400u);
        }
    }
}

TEST_F(PagedTableTest, AFileThatCannotBeWrittenLeavesNothingAndKeepsTheOldOne) {
    const auto g = grid(2, {{QStringLiteral("NAZWA"), 100, false}});
    const auto doc = PagedTableDocument::fromGrid(listing(TableScaling::Actual), *g);
    // The folder "brak" is never made, so the write cannot start.
    const QString missing = dir_.filePath(QStringLiteral("brak/raport.pdf"));
    try {
        writePdf(*doc, missing);
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const qm::AppError& e) {
        EXPECT_TRUE(e.text().contains(QLatin1String("raport.pdf"))) << e.text().toStdString();
    }
    EXPECT_FALSE(QFile::exists(missing));

    // Replacing a file works through a temporary one; the old file goes only when the new one
    // is complete.
    const QString path = write(*doc, QStringLiteral("raport.pdf"));
    // A second write to the same path with 90 rows instead of 2. Reading back 90 rows proves the
    // new content replaced the old.
    const auto bigger = PagedTableDocument::fromGrid(
        listing(TableScaling::Actual), *grid(90, {{QStringLiteral("NAZWA"), 100, false}}));
    writePdf(*bigger, path);
    EXPECT_EQ(rowsIn(pdfText(path)).size(), 90u);
    // Exactly one file is left after the replacement, so no temporary file stays beside it.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(PagedTableTest, ARowHigherThanAPageGoesOnOverPagesAndNothingReachesTheFooter) {
    auto g = grid(4, {{QStringLiteral("NAZWA"), 300, false}, {QStringLiteral("OPIS"), 300, false}});
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("Linia-%1").arg(i, 3, 10, QLatin1Char('0'));
    // The second row's description gets 200 lines, far more than one page holds.
    g->setText(1, 1, lines.join(QLatin1Char('\n')));
    const auto doc = PagedTableDocument::fromGrid(listing(TableScaling::Actual), *g);
    ASSERT_GT(doc->pageCount(), 2);
    const QString path = write(*doc, QStringLiteral("wysoki.pdf"));
    ASSERT_EQ(pdfPages(path), doc->pageCount());

    // The bottom margin's edge, in millimetres from the top of the A4 page: 297 − 20.9 = 276.1.
    const double areaBottom = 297 - 20.9;
    QStringList seen;
    std::vector<int> rows;
    for (int page = 1; page <= doc->pageCount(); ++page) {
        SCOPED_TRACE(page);
        const QString pageNumber = QStringLiteral("%1/%2").arg(page).arg(doc->pageCount());
        int headings = 0;
        for (const PdfWord& w : pdfWords(path, page)) {
            // The page number sits in the footer below the margin, so it is the one word exempt
            // from the bound.
            if (w.text == pageNumber)
                continue; // the footer
            // The 0.1 mm allows for rounding in the word boxes Poppler reports.
            EXPECT_LE(w.mm.bottom(), areaBottom + 0.1) << w.text.toStdString();
            if (w.text.startsWith(QLatin1String("Linia-")))
                seen << w.text;
            // The heading row must appear on each page the high row continues over, not only where
            // it begins.
            if (w.text == QLatin1String("OPIS"))
                ++headings;
        }
        EXPECT_EQ(headings, 1);
        const std::vector<int> onPage = rowsIn(pdfText(path, page));
        rows.insert(rows.end(), onPage.begin(), onPage.end());
    }
    // Every line of the high row once, in order; every row once (the high one where it begins).
    EXPECT_EQ(seen, lines);
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4}));
}

} // namespace
