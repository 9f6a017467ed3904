// The table view over a grid: its headings and the models it shows.
// The rows of a grid in the order its view shows them, as reports write them.
#include "ui/GridView.h"
#include "core/GridTable.h"
#include "reports/SalesListing.h"

#include <QAbstractItemModelTester>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QStyleOptionHeader>
#include <QTest>
#include <gtest/gtest.h>

using qm::GridColumn;
using qm::GridTable;
using qm::ui::FittingHeader;
using qm::ui::GridView;

namespace {

// The room the style gives a section's caption.
int captionRoom(const FittingHeader& header, int section) {
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.rect = QRect(0, 0, header.sectionSize(section), header.height());
    option.section = section;
    option.text = header.model()->headerData(section, Qt::Horizontal).toString();
    option.sortIndicator = header.isSortIndicatorShown() && header.sortIndicatorSection() == section
                               ? QStyleOptionHeader::SortDown
                               : QStyleOptionHeader::None;
    return header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header).width();
}

// The sales listing's columns keep their widths; a caption wider than its section ("PRACOWNIK_ID"
// in 85 pixels) is drawn whole in a smaller size, one that fits keeps the header's font. The same
// with the sort indicator taking its room.
TEST(GridView, EveryHeadingFitsItsColumnWhole) {
    GridTable table(qm::reports::SalesListing::listingColumns());
    GridView view(table, 21);
    view.resize(1400, 400);
    view.show();
    auto* header = dynamic_cast<FittingHeader*>(view.horizontalHeader());
    ASSERT_NE(header, nullptr);
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted by the column" : "in the grid's order");
        bool smaller = false;
        for (int c = 0; c < table.columnCount(); ++c) {
            SCOPED_TRACE(table.columns()[size_t(c)].caption.toStdString());
            if (sorted)
                view.sortByColumn(c, Qt::DescendingOrder);
            const QString caption = table.columns()[size_t(c)].caption;
            const QFont font = header->captionFont(c);
            const int width = QFontMetrics(font).horizontalAdvance(caption);
            EXPECT_LE(width, captionRoom(*header, c));
            EXPECT_EQ(header->sectionSize(c), table.columns()[size_t(c)].width);
            if (QFontMetrics(header->font()).horizontalAdvance(caption) <=
                captionRoom(*header, c)) {
                EXPECT_EQ(font.pixelSize(), header->font().pixelSize());
            } else {
                EXPECT_LT(font.pixelSize(), header->font().pixelSize());
                smaller = true;
            }
        }
        EXPECT_TRUE(smaller) << "no caption of the listing is too wide for its column";
        EXPECT_FALSE(header->grab().isNull());
    }
}

// The grid and the sorted view over it keep Qt's rules for models (their notifications match what
// changed, no stale rows stay in the view) through filling one by one and in bulk, clearing,
// sorting, refilling and removing rows.
TEST(GridView, GridAndItsSortedViewAreSoundModels) {
    GridTable table({{QStringLiteral("NAZWA"), 100},
                     {QStringLiteral("ILOSC"), 50, false, qm::ColumnKind::WholeNumber},
                     {QStringLiteral("DATA"), 80, false, qm::ColumnKind::Date}});
    GridView view(table, 14);
    QAbstractItemModelTester tableTester(&table,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester viewTester(view.model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto fill = [&](int rows, bool bulk) {
        std::optional<GridTable::Bulk> inBulk;
        if (bulk)
            inBulk.emplace(table);
        for (int i = 0; i < rows; ++i) {
            const int r = table.appendRow();
            table.setText(r, 0, QStringLiteral("Fotel %1").arg((i * 7) % rows));
            table.setWhole(r, 1, (i * 3) % 11);
            table.setDate(r, 2, QDate(2026, 12, 1).addDays(i % 13));
        }
    };
    fill(40, false);
    view.sortByColumn(1, Qt::AscendingOrder);
    table.clearRows();
    EXPECT_EQ(view.model()->rowCount(), 0);
    fill(500, true);
    EXPECT_EQ(view.model()->rowCount(), 500);
    view.sortByColumn(2, Qt::DescendingOrder);
    view.sortByColumn(0, Qt::AscendingOrder);
    table.removeRow(3);
    table.setText(10, 0, QStringLiteral("Ława"));
    table.clearCell(11, 1);
    view.sortByColumn(-1, Qt::AscendingOrder);
    {
        const GridTable::Bulk bulk(table);
        table.clearRows();
    }
    fill(5, true);
    EXPECT_EQ(view.model()->rowCount(), 5);
    table.clearRows();
    EXPECT_EQ(view.model()->rowCount(), 0);
}

} // namespace

namespace {

TEST(DisplayOrder, FollowsTheViewsSortingAndIsTheGridsOwnOrderOtherwise) {
    qm::GridTable grid({{QStringLiteral("NAZWA"), 100, false}, {QStringLiteral("CENA"), 60, true}});
    const std::pair<const char*, double> rows[] = {
        {"Regał", 19.99}, {"Biurko", 250}, {"Komoda", 3}};
    for (const auto& [name, price] : rows) {
        const int row = grid.appendRow();
        grid.setText(row, 0, QString::fromUtf8(name));
        grid.setNumber(row, 1, price);
    }
    EXPECT_EQ(grid.displayOrder(), (std::vector<int>{0, 1, 2}));
    {
        qm::ui::GridView view(grid, 13);
        EXPECT_EQ(grid.displayOrder(), (std::vector<int>{0, 1, 2}));
        view.sortByColumn(0, Qt::AscendingOrder);
        EXPECT_EQ(grid.displayOrder(), (std::vector<int>{1, 2, 0}));
        view.sortByColumn(1, Qt::DescendingOrder); // numbers as numbers: 250, 19.99, 3
        EXPECT_EQ(grid.displayOrder(), (std::vector<int>{1, 0, 2}));
        grid.appendRow(); // a row added after sorting is shown, and written, too
        EXPECT_EQ(grid.displayOrder().size(), 4u);
    }
    EXPECT_EQ(grid.displayOrder(), (std::vector<int>{0, 1, 2, 3}));

    // An order that would lose or repeat a row is not trusted.
    for (const std::vector<int>& told :
         {std::vector<int>{2, 1}, std::vector<int>{0, 0, 1, 2}, std::vector<int>{3, 2, 1, 7}}) {
        grid.setDisplayOrderSource([told] { return told; });
        EXPECT_EQ(grid.displayOrder(), (std::vector<int>{0, 1, 2, 3}));
    }
    grid.setDisplayOrderSource({});
}

// A click on a column heading, as the operator sorts.
void clickHeading(qm::ui::GridView& view, int column) {
    QHeaderView* header = view.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

TEST(DisplayOrder, HeadingClicksSortByKindAndTheThirdReturnsToTheGridsOrder) {
    qm::GridTable grid({{QStringLiteral("PRACOWNIK_ID"), 85, false, qm::ColumnKind::WholeNumber},
                        {QStringLiteral("DATA ZAKUPU"), 204, false, qm::ColumnKind::Date}});
    const std::pair<const char*, const char*> rows[] = {
        {"10", "03.12.2019"}, {"9", "21.11.2019"}, {"100", "15.01.2020"}};
    for (const auto& [worker, date] : rows) {
        const int row = grid.appendRow();
        grid.setText(row, 0, QString::fromLatin1(worker));
        grid.setText(row, 1, QString::fromLatin1(date));
    }
    qm::ui::GridView view(grid, 13);
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    clickHeading(view, 0);
    EXPECT_EQ(grid.displayOrder(), (std::vector<int>{1, 0, 2})); // 9, 10, 100
    clickHeading(view, 0);
    EXPECT_EQ(grid.displayOrder(), (std::vector<int>{2, 0, 1}));
    clickHeading(view, 0);
    EXPECT_EQ(grid.displayOrder(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorSection(), -1);

    clickHeading(view, 1); // by the date, not by the day of the month
    EXPECT_EQ(grid.displayOrder(), (std::vector<int>{1, 0, 2}));
    clickHeading(view, 0); // another heading starts again with the ascending order
    EXPECT_EQ(grid.displayOrder(), (std::vector<int>{1, 0, 2}));
    clickHeading(view, 0);
    clickHeading(view, 0);
    EXPECT_EQ(grid.displayOrder(), (std::vector<int>{0, 1, 2}));

    // A refill of the grid while sorted is shown sorted, with the new cells.
    clickHeading(view, 0);
    grid.clearRows();
    for (const char* worker : {"30", "4", "200"})
        grid.setText(grid.appendRow(), 0, QString::fromLatin1(worker));
    EXPECT_EQ(grid.displayOrder(), (std::vector<int>{1, 0, 2}));
}

// A listing refilled in one go while its view is sorted: the kept values are sorted by their
// value and shown as their texts.
TEST(DisplayOrder, ARefillWithKeptValuesIsShownSortedByTheValues) {
    qm::GridTable grid({{QStringLiteral("PRACOWNIK_ID"), 85, false, qm::ColumnKind::WholeNumber},
                        {QStringLiteral("DATA ZAKUPU"), 204, false, qm::ColumnKind::Date}});
    qm::ui::GridView view(grid, 13);
    view.sortByColumn(1, Qt::AscendingOrder);
    {
        qm::GridTable::Bulk bulk(grid);
        const std::pair<qint64, QDate> rows[] = {
            {10, {2019, 12, 3}}, {9, {2019, 11, 21}}, {100, {2020, 1, 15}}};
        for (const auto& [worker, date] : rows) {
            const int row = grid.appendRow();
            grid.setWhole(row, 0, worker);
            grid.setDate(row, 1, date);
        }
    }
    EXPECT_EQ(grid.displayOrder(), (std::vector<int>{1, 0, 2}));
    const QAbstractItemModel* shown = view.model();
    EXPECT_EQ(shown->data(shown->index(0, 1)).toString(), QStringLiteral("21.11.2019"));
    EXPECT_EQ(shown->data(shown->index(2, 0)).toString(), QStringLiteral("100"));
    view.sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(grid.displayOrder(), (std::vector<int>{2, 0, 1}));
}

} // namespace
