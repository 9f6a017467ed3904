// The table view over a grid: its headings and the models it shows.
#include "ui/GridView.h"
#include "core/GridTable.h"
#include "reports/SalesListing.h"

#include <QAbstractItemModelTester>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QStyleOptionHeader>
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
