// The rows of a grid in the order its view shows them, as reports write them.
#include "core/GridTable.h"
#include "ui/GridView.h"

#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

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
