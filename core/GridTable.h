#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTime>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qm {

// What a column holds, which decides how its rows sort: texts in Polish alphabetical order,
// whole numbers and amounts by their value, dates (dd.MM.yyyy, a time after a blank) by the day.
enum class ColumnKind { Text, WholeNumber, Amount, Date };

struct GridColumn {
    QString caption;
    int width = 0;        // pixels at 96 per inch; 0 for the view's default width
    bool numeric = false; // aligned to the right
    ColumnKind kind = ColumnKind::Text;
};

// What a grid cell holds. A cell keeps the value it was given, in its own type, and renders its
// text when it is read: a text as it is, a whole number, a scaled decimal, a real number, a date,
// a time of day or both as the database client renders them (core/ValueText.h), and a number of
// the program's own (setNumber) in the Polish number format.
enum class CellKind : quint8 { Empty, Text, Number, Whole, Decimal, Real, Date, Time, Timestamp };

// One cell as the grid keeps it; a small value that holds no resources (a text's characters stay
// in the grid's store for as long as the grid holds its rows).
class GridCell {
public:
    CellKind kind() const { return kind_; }
    // Text: the characters.
    QStringView text() const { return QStringView(chars_, qsizetype(extra_)); }
    // Whole: the number; Decimal: its digits.
    qint64 whole() const { return whole_; }
    // Decimal: the power of ten the digits are scaled by (negative for decimals).
    int scale() const { return extra_; }
    // Number, Real: the value.
    double real() const { return real_; }
    // Date, Timestamp: the day.
    QDate date() const { return QDate::fromJulianDay(whole_); }
    // Time, Timestamp: the time of day.
    QTime time() const { return extra_ < 0 ? QTime() : QTime::fromMSecsSinceStartOfDay(extra_); }
    // The text the cell shows.
    QString render() const;

private:
    friend class GridTable;
    union {
        qint64 whole_ = 0; // Whole, Decimal (digits), Date and Timestamp (Julian day)
        double real_;
        const char16_t* chars_; // in the grid's store, or in a list it holds (setSharedText)
    };
    qint32 extra_ = 0; // Text: length; Decimal: scale; Time, Timestamp: msecs of the day or -1
    CellKind kind_ = CellKind::Empty;
};

// Texts kept one after another in one store, each found by its number: a long list of short texts
// without an allocation of its own for each. Filled first, then only read.
class TextList {
public:
    qsizetype size() const { return qsizetype(ends_.size()); }
    bool isEmpty() const { return ends_.empty(); }
    QStringView at(qsizetype i) const {
        const qsizetype from = i == 0 ? 0 : ends_[size_t(i - 1)];
        return QStringView(chars_).mid(from, ends_[size_t(i)] - from);
    }
    // Characters of all texts together.
    qsizetype characters() const { return chars_.size(); }
    // Room for this many texts of this many characters in all.
    void reserve(qsizetype texts, qsizetype characters) {
        ends_.reserve(size_t(std::max<qsizetype>(texts, 0)));
        chars_.reserve(characters);
    }
    void append(QStringView text) {
        chars_.append(text);
        ends_.push_back(chars_.size());
    }
    QStringList toStringList() const;

private:
    QString chars_;
    std::vector<qsizetype> ends_; // where each text ends in chars_
};

// A list of texts that grid cells may show without a copy of their own; the list must not change
// while any grid holds it (a new list replaces it instead).
using SharedTexts = std::shared_ptr<const TextList>;

// An in-memory grid that the program fills itself, row by row; no widget per cell, so long lists
// stay light. The view that shows it may sort it; selectedRow() always answers in the grid's own
// row order, and displayOrder() tells the order in which the view shows the rows.
//
// The cells keep typed values and hold no resources of their own: the characters of the texts go
// one after another into large blocks that the grid owns, so filling a long list allocates little
// and clearing it frees a few blocks. A text written over another leaves the old characters in
// the store until the rows are cleared.
class GridTable : public QAbstractTableModel {
public:
    explicit GridTable(std::vector<GridColumn> columns, QObject* parent = nullptr);

    const std::vector<GridColumn>& columns() const { return columns_; }
    int columnIndex(const QString& caption) const; // -1 when there is none

    int rows() const { return rows_; }
    void clearRows();
    // Empties the grid for a new list of rows as long as the last: the room of the old rows and
    // of their texts is kept for the new ones, and what they do not take goes at the end of the
    // bulk filling them (clearRows() gives it all back at once).
    void clearRowsForRefill();
    int appendRow();
    // Room for this many rows in all, so that a long fill does not move the cells it has written.
    void reserveRows(int rows);
    void removeRow(int row);
    void setText(int row, int column, QStringView text);
    void setText(int row, int column, const QString& text) {
        setText(row, column, QStringView(text));
    }
    // A text of `length` characters that write(char16_t* at) writes into the grid's store.
    template <class Write> void setText(int row, int column, qsizetype length, Write&& write) {
        cellIndex(row, column); // a cell out of range stores nothing
        char16_t* at = room(length);
        write(at);
        putText(row, column, at, length);
    }
    // A number of the program's own, shown in the Polish number format with up to 15 digits.
    void setNumber(int row, int column, double value);
    // Values as the database sent them, shown as the database client renders them.
    void setWhole(int row, int column, qint64 value);
    void setDecimal(int row, int column, qint64 digits, int scale);
    void setReal(int row, int column, double value);
    void setDate(int row, int column, const QDate& date);
    void setTime(int row, int column, const QTime& time);
    void setTimestamp(int row, int column, const QDate& date, const QTime& time);
    // The text at index of a shared list; the grid holds the list until its rows are cleared.
    void setSharedText(int row, int column, const SharedTexts& texts, qsizetype index);
    // Empties one cell.
    void clearCell(int row, int column);

    // The text the cell shows.
    QString text(int row, int column) const;
    const GridCell& cell(int row, int column) const { return cells_[cellIndex(row, column)]; }
    // The cell as kept: a text as a QString, a number as a double (a whole number as qint64), a
    // date as a QDate, a time as a QTime, a date and time as a QDateTime in UTC; nothing for an
    // empty cell.
    QVariant value(int row, int column) const;
    // Whether the cell holds a number of the program's own (written by setNumber), and that number.
    std::optional<double> number(int row, int column) const;
    // Grows by one with every change of the rows or cells: what was derived from the cells at one
    // revision holds as long as the revision is the same.
    quint64 revision() const { return revision_; }

    // Many rows at once: the views are told once, at the end.
    void beginBulk();
    void endBulk();
    // Keeps the grid in bulk mode for as long as it lives, however the filling ends.
    class Bulk {
    public:
        explicit Bulk(GridTable& grid) : grid_(grid) { grid_.beginBulk(); }
        ~Bulk() { grid_.endBulk(); }
        Bulk(const Bulk&) = delete;
        Bulk& operator=(const Bulk&) = delete;

    private:
        GridTable& grid_;
    };

    // The selected row in grid order, or none. The view installs how it is found.
    std::optional<int> selectedRow() const;
    void setSelectionSource(std::function<std::optional<int>()> source) {
        selection_ = std::move(source);
    }

    // The grid's rows in the order the view shows them (each a row in grid order); the grid's
    // own order when no view tells it, or when what the view tells is not one of each row.
    std::vector<int> displayOrder() const;
    void setDisplayOrderSource(std::function<std::vector<int>()> source) {
        displayOrder_ = std::move(source);
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // Where the cell of a row and column in range is kept; std::out_of_range for any other.
    size_t cellIndex(int row, int column) const {
        if (row < 0 || row >= rows_ || column < 0 || size_t(column) >= columns_.size())
            outOfRange();
        return size_t(row) * columns_.size() + size_t(column);
    }
    [[noreturn]] static void outOfRange();
    // Empties the grid and tells the views; with keepRoom the cells' and texts' room stays for
    // a refill.
    void dropRows(bool keepRoom);
    // Stores the cell and tells the views.
    void put(int row, int column, const GridCell& cell) {
        cells_[cellIndex(row, column)] = cell;
        ++revision_;
        if (!bulk_)
            emit dataChanged(index(row, column), index(row, column));
    }
    // A copy of the characters in the grid's store.
    const char16_t* keep(QStringView text);
    // Room for a text of this many characters in the grid's store; none for an empty text.
    char16_t* room(qsizetype length);
    // Stores a text cell of characters in the grid's store and tells the views.
    void putText(int row, int column, const char16_t* chars, qsizetype length);

    std::vector<GridColumn> columns_;
    // The rows one after another, a cell for each column.
    std::vector<GridCell> cells_;
    // The characters of the texts, in blocks that never move; a long text in a block of its own.
    std::vector<std::unique_ptr<char16_t[]>> textBlocks_;
    std::vector<std::unique_ptr<char16_t[]>> longTexts_;
    size_t textBlockFree_ = 0; // characters still free in the last block
    // Blocks of an earlier list, emptied for the texts of a refill.
    std::vector<std::unique_ptr<char16_t[]>> spareTextBlocks_;
    std::vector<SharedTexts> sharedTexts_; // the lists shared texts come from
    int rows_ = 0;
    quint64 revision_ = 0;
    std::function<std::optional<int>()> selection_;
    std::function<std::vector<int>()> displayOrder_;
    int bulk_ = 0;
};

} // namespace qm
