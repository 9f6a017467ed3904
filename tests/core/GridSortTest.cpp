// Sorting a grid's rows by a column: each kind by its value, texts in Polish order.
#include "core/GridSort.h"

#include <gtest/gtest.h>

using qm::ColumnKind;
using qm::GridSortKeys;
using qm::GridTable;

namespace {

// The cells of the column, in the order the rows sort.
QStringList sortedTexts(const GridTable& grid, int column, Qt::SortOrder order) {
    QStringList texts;
    for (const int row : GridSortKeys(grid, column).sorted(order))
        texts << grid.text(row, column);
    return texts;
}

TEST(GridSort, EachKindSortsByItsValue) {
    struct Case {
        const char* what;
        ColumnKind kind;
        QStringList cells;    // in grid order
        QStringList expected; // ascending
    };
    const Case cases[] = {
        {"dates by the day, month and year, not by the day of the month",
         ColumnKind::Date,
         {"21.11.2019", "03.12.2019", "15.01.2020", "02.11.2019", "21.11.2019 08:00:00",
          "20.11.2019 23:59:59"},
         {"02.11.2019", "20.11.2019 23:59:59", "21.11.2019", "21.11.2019 08:00:00", "03.12.2019",
          "15.01.2020"}},
        {"whole numbers by value: 9 before 10, negatives first",
         ColumnKind::WholeNumber,
         {"10", "9", "100", "-3", "2"},
         {"-3", "2", "9", "10", "100"}},
        {"amounts with a decimal comma or point",
         ColumnKind::Amount,
         {"100,00", "19,99", "2,5", "1299", "0,50", "3.25", "1 299,01"},
         {"0,50", "2,5", "3.25", "19,99", "100,00", "1299", "1 299,01"}},
        {"texts in Polish order: ą after a, ł after l, ś after s, ż last",
         ColumnKind::Text,
         {"Żyrandol", "Łóżko", "Stół", "Ława", "Świecznik", "Zegar", "Źródło", "Adapter", "Ąbc",
          "Lampa", "Biurko"},
         {"Adapter", "Ąbc", "Biurko", "Lampa", "Ława", "Łóżko", "Stół", "Świecznik", "Zegar",
          "Źródło", "Żyrandol"}},
        {"the text of a number column that is no number: after the numbers",
         ColumnKind::WholeNumber,
         {"12", "abc", "3", "", "Ala"},
         {"", "3", "12", "abc", "Ala"}},
        {"a date column with texts that are no dates",
         ColumnKind::Date,
         {"01.02.2020", "32.01.2020", "31.01.2020"},
         {"31.01.2020", "01.02.2020", "32.01.2020"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GridTable grid({{QStringLiteral("A"), 100, false, c.kind}});
        for (const QString& cell : c.cells)
            grid.setText(grid.appendRow(), 0, cell);
        EXPECT_EQ(sortedTexts(grid, 0, Qt::AscendingOrder), c.expected);
        QStringList descending = c.expected;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(sortedTexts(grid, 0, Qt::DescendingOrder), descending);
    }
}

TEST(GridSort, NumberCellsSortAsNumbersAndEqualRowsKeepTheirOrder) {
    GridTable grid({{QStringLiteral("CENA_Z_VAT"), 83, true, ColumnKind::Amount},
                    {QStringLiteral("NAZWA"), 100}});
    const std::pair<double, const char*> rows[] = {
        {250, "Biurko"}, {19.99, "Regał"}, {3, "Komoda"}, {19.99, "Półka"}};
    for (const auto& [price, name] : rows) {
        const int row = grid.appendRow();
        grid.setNumber(row, 0, price);
        grid.setText(row, 1, QString::fromUtf8(name));
    }
    const GridSortKeys keys(grid, 0);
    EXPECT_EQ(keys.sorted(Qt::AscendingOrder), (std::vector<int>{2, 1, 3, 0}));
    EXPECT_EQ(keys.sorted(Qt::DescendingOrder), (std::vector<int>{0, 1, 3, 2}));

    // The keys follow the grid when a cell changes, a row comes or goes.
    grid.setNumber(0, 0, 1);
    EXPECT_EQ(keys.sorted(Qt::AscendingOrder), (std::vector<int>{0, 2, 1, 3}));
    grid.removeRow(2);
    grid.setNumber(grid.appendRow(), 0, 0.5);
    EXPECT_EQ(keys.sorted(Qt::AscendingOrder), (std::vector<int>{3, 0, 1, 2}));
}

// A listing keeps the values as the server sent them: each sorts by its value where the column's
// kind reads it, and by the text it shows where it does not.
TEST(GridSort, KeptValuesSortByTheirValue) {
    GridTable grid({{QStringLiteral("ID"), 80, false, ColumnKind::WholeNumber},
                    {QStringLiteral("CENA"), 80, false, ColumnKind::Amount},
                    {QStringLiteral("DATA"), 80, false, ColumnKind::Date},
                    {QStringLiteral("KOD"), 80, false, ColumnKind::Text}});
    struct Row {
        qint64 id;
        qint64 cents;
        QDate date;
        QTime time; // a date alone when invalid
        qint64 code;
    };
    const Row rows[] = {
        {10, 129900, {2024, 3, 15}, {}, 10},
        {9, 1999, {2019, 11, 21}, {8, 0}, 9},
        {-3, -5, {2019, 11, 21}, {}, 100},
        {100, 250, {2019, 11, 20}, {23, 59, 59}, 2},
    };
    for (const Row& r : rows) {
        const int row = grid.appendRow();
        grid.setWhole(row, 0, r.id);
        grid.setDecimal(row, 1, r.cents, -2);
        if (r.time.isValid())
            grid.setTimestamp(row, 2, r.date, r.time);
        else
            grid.setDate(row, 2, r.date);
        grid.setWhole(row, 3, r.code);
    }
    // A text and an empty cell among them: before and after the values, as in a listing of texts.
    const int text = grid.appendRow();
    grid.setText(text, 0, QStringLiteral("brak"));
    grid.setText(text, 1, QStringLiteral("brak"));
    grid.setText(text, 2, QStringLiteral("brak"));
    grid.setText(text, 3, QStringLiteral("brak"));
    grid.appendRow();

    EXPECT_EQ(sortedTexts(grid, 0, Qt::AscendingOrder),
              (QStringList{"", "-3", "9", "10", "100", "brak"}));
    EXPECT_EQ(sortedTexts(grid, 1, Qt::AscendingOrder),
              (QStringList{"", "-0,05", "2,50", "19,99", "1299,00", "brak"}));
    EXPECT_EQ(sortedTexts(grid, 2, Qt::AscendingOrder),
              (QStringList{"", "20.11.2019 23:59:59", "21.11.2019", "21.11.2019 08:00:00",
                           "15.03.2024", "brak"}));
    // Numbers in a text column sort as the texts they show.
    EXPECT_EQ(sortedTexts(grid, 3, Qt::AscendingOrder),
              (QStringList{"", "10", "100", "2", "9", "brak"}));
    EXPECT_EQ(sortedTexts(grid, 0, Qt::DescendingOrder),
              (QStringList{"brak", "100", "10", "9", "-3", ""}));
}

} // namespace
