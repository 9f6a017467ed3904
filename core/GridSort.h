#pragma once

#include "core/GridTable.h"

#include <QCollatorSortKey>
#include <QString>
#include <optional>
#include <vector>

namespace qm {

// Compares the rows of a grid by one column, by the column's kind: a whole number, an amount (a
// comma or a point before the decimals) or a date by its value, a text in Polish alphabetical
// order (ą after a, ł after l, ż last). A cell that holds a value in its own type sorts by that
// value: a number of the program's own in any column, a whole number, a decimal or a real number
// in a whole-number or amount column, a date (with its time) in a date column; a typed value in a
// column of another kind sorts by its text, as any text does. In ascending order the empty cells
// come first, then the cells read as the column's kind, then any other texts, alphabetically.
//
// The key of each row is worked out once, when first compared, and kept until the grid changes.
class GridSortKeys {
public:
    GridSortKeys(const GridTable& grid, int column);

    int column() const { return column_; }
    // Whether row a comes before row b in ascending order (rows in grid order).
    bool less(int a, int b) const;
    // The grid's rows ordered by the column; rows that compare equal keep their grid order.
    std::vector<int> sorted(Qt::SortOrder order) const;

private:
    struct Key {
        enum Class { Empty, Value, OtherText } cls = Empty;
        double number = 0;
        qint64 whole = 0;
        bool isWhole = false;
        std::optional<QCollatorSortKey> text;
    };
    const Key& key(int row) const;
    Key makeKey(int row) const;
    // The key of a cell kept in a type the column's kind reads, or of an empty cell.
    std::optional<Key> typedKey(const GridCell& cell) const;

    const GridTable& grid_;
    int column_;
    ColumnKind kind_;
    mutable quint64 revision_;
    mutable std::vector<std::optional<Key>> keys_;
};

// The value the grid's sorting reads from a cell's text, or none when the text is not of that
// kind: a whole number as written (blanks around it allowed), an amount with a comma or a point
// as its decimal separator (blanks between groups of digits allowed), a date as its moment in
// milliseconds since the start of the common era.
std::optional<qint64> sortWholeNumber(const QString& text);
std::optional<double> sortAmount(const QString& text);
std::optional<qint64> sortDate(const QString& text);

} // namespace qm
