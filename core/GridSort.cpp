/*
 * Orders a grid's rows by one column for the view's sorting. The free parsers read a cell's text
 * as a whole number, an amount or a date, and typedKey reads a cell kept in its own type. makeKey
 * combines the two into a Key. key() caches one Key per row and drops the cache when the grid's
 * revision or row count changes. less() compares Keys by class and then by value, and sorted()
 * stable-sorts the row numbers with it.
 */
#include "GridSort.h"

#include <QCollator>
#include <QDate>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace qm {

namespace {

// One collator is built on first use and shared by every key, so sort keys from it compare in
// Polish order.
const QCollator& polishCollator() {
    static const QCollator collator(QLocale(QLocale::Polish, QLocale::Poland));
    return collator;
}

// The text without its blanks, those inside it too (a group separator).
QString withoutBlanks(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QChar(0x00A0) && c != QChar(0x202F) &&
            c != QLatin1Char('\t'))
            out += c;
    return out;
}

} // namespace

std::optional<qint64> sortWholeNumber(const QString& text) {
    bool ok = false;
    // The text is trimmed, so blanks around the number are allowed. Base-10 toLongLong refuses a
    // decimal or an inner blank: "1 200" gives none here, and makeKey then tries it as an amount.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> sortAmount(const QString& text) {
    QString plain = withoutBlanks(text);
    // More than one separator in all is refused, so "1.234,50" gives none. Once blanks go, "1
    // 234,50" becomes "1234,50", then "1234.50", which reads as 1234.5.
    if (plain.isEmpty() || plain.count(QLatin1Char(',')) + plain.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<qint64> sortDate(const QString& text) {
    const QString trimmed = text.trimmed();
    // The first ten characters must be a day in dd.MM.yyyy. The trimmed rest is an optional time,
    // tried in three formats from the most precise down.
    const QDate date = QDate::fromString(trimmed.left(10), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        return std::nullopt;
    const QString rest = trimmed.mid(10).trimmed();
    QTime time(0, 0);
    if (!rest.isEmpty()) {
        for (const char* format : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) {
            time = QTime::fromString(rest, QString::fromLatin1(format));
            if (time.isValid())
                break;
        }
        if (!time.isValid())
            return std::nullopt;
    }
    // Julian day times the milliseconds of a day, plus the milliseconds of the time: one number
    // that orders by day and then by time. A date alone counts as midnight.
    return date.toJulianDay() * qint64(86400000) + time.msecsSinceStartOfDay();
}

GridSortKeys::GridSortKeys(const GridTable& grid, int column)
    : grid_(grid), column_(column), kind_(grid.columns().at(size_t(column)).kind),
      revision_(grid.revision()) {}

// Empty cells and empty texts get the Empty class. A non-empty text, or a typed value the column's
// kind does not read, gives none, so makeKey falls back to the cell's rendered text.
std::optional<GridSortKeys::Key> GridSortKeys::typedKey(const GridCell& cell) const {
    Key key;
    key.cls = Key::Value;
    switch (cell.kind()) {
    case CellKind::Empty:
        key.cls = Key::Empty;
        return key;
    case CellKind::Text:
        if (cell.text().isEmpty()) {
            key.cls = Key::Empty;
            return key;
        }
        return std::nullopt;
    case CellKind::Number:
        // A number of the program's own sorts by its value in any column.
        key.number = cell.real();
        return key;
    case CellKind::Whole:
        if (kind_ != ColumnKind::WholeNumber && kind_ != ColumnKind::Amount)
            return std::nullopt;
        key.whole = cell.whole();
        key.isWhole = true;
        return key;
    case CellKind::Decimal:
        if (kind_ != ColumnKind::WholeNumber && kind_ != ColumnKind::Amount)
            return std::nullopt;
        if (cell.scale() == 0) {
            key.whole = cell.whole();
            key.isWhole = true;
        } else if (cell.scale() < 0 && cell.scale() >= -22) {
            // Both exact in a double up to 10^22, the quotient rounded once: the value the text
            // "digits,decimals" reads as.
            double power = 1;
            // Example: digits 12345 at scale -2 make power 100, so the key is 123.45.
            for (int s = cell.scale(); s < 0; ++s)
                power *= 10;
            key.number = double(cell.whole()) / power;
        } else {
            return std::nullopt;
        }
        return key;
    case CellKind::Real:
        if ((kind_ != ColumnKind::WholeNumber && kind_ != ColumnKind::Amount) ||
            !std::isfinite(cell.real()))
            return std::nullopt;
        key.number = cell.real();
        return key;
    case CellKind::Date:
    case CellKind::Timestamp: {
        if (kind_ != ColumnKind::Date)
            return std::nullopt;
        const QDate date = cell.date();
        // A plain date counts as midnight. A timestamp whose time is kept as -1 has an invalid
        // time, gives none, and sorts by its text.
        const QTime time = cell.kind() == CellKind::Date ? QTime(0, 0) : cell.time();
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
        key.whole = date.toJulianDay() * qint64(86400000) + time.msecsSinceStartOfDay();
        key.isWhole = true;
        return key;
    }
    case CellKind::Time:
        return std::nullopt;
    }
    return std::nullopt;
}

GridSortKeys::Key GridSortKeys::makeKey(int row) const {
    // A value kept in its own type sorts by that value where the column's kind reads it; any
    // other cell by its text, as the column's kind reads the text.
    const GridCell& cell = grid_.cell(row, column_);
    if (auto typed = typedKey(cell))
        return *typed;
    Key key;
    const QString text = cell.render();
    if (text.isEmpty())
        return key;
    switch (kind_) {
    case ColumnKind::Text:
        break;
    case ColumnKind::WholeNumber:
        if (const auto whole = sortWholeNumber(text)) {
            key.cls = Key::Value;
            key.whole = *whole;
            key.isWhole = true;
            return key;
        }
        // A whole number column may hold a decimal too; it sorts among the numbers.
        if (const auto amount = sortAmount(text)) {
            key.cls = Key::Value;
            key.number = *amount;
            return key;
        }
        break;
    case ColumnKind::Amount:
        if (const auto amount = sortAmount(text)) {
            key.cls = Key::Value;
            key.number = *amount;
            return key;
        }
        break;
    case ColumnKind::Date:
        if (const auto moment = sortDate(text)) {
            key.cls = Key::Value;
            key.whole = *moment;
            key.isWhole = true;
            return key;
        }
        break;
    }
    // This is a text the column's kind could not read. In a text column it is a Value; in any
    // other column it goes after all values as OtherText. Both are ordered by the Polish collator.
    key.cls = kind_ == ColumnKind::Text ? Key::Value : Key::OtherText;
    key.text = polishCollator().sortKey(text);
    return key;
}

const GridSortKeys::Key& GridSortKeys::key(int row) const {
    // Any change to the grid, including its row count, throws the whole cache away. Keys are then
    // rebuilt lazily, one row at a time, as rows are compared.
    if (revision_ != grid_.revision() || keys_.size() != size_t(grid_.rows())) {
        keys_.assign(size_t(grid_.rows()), std::nullopt);
        revision_ = grid_.revision();
    }
    std::optional<Key>& slot = keys_.at(size_t(row));
    if (!slot)
        slot = makeKey(row);
    return *slot;
}

bool GridSortKeys::less(int a, int b) const {
    const Key& x = key(a);
    const Key& y = key(b);
    // Classes order Empty, then Value, then OtherText; two empty cells compare equal.
    if (x.cls != y.cls)
        return x.cls < y.cls;
    if (x.cls == Key::Empty)
        return false;
    // In a text column a number cell sorts before the texts.
    if (x.text.has_value() != y.text.has_value())
        return !x.text.has_value();
    if (x.text)
        return x.text->compare(*y.text) < 0;
    // Two whole keys compare exactly as integers. Otherwise both compare as doubles, so a whole 3
    // and an amount 2.5 put 2.5 first.
    if (x.isWhole && y.isWhole)
        return x.whole < y.whole;
    const double xv = x.isWhole ? double(x.whole) : x.number;
    const double yv = y.isWhole ? double(y.whole) : y.number;
    return xv < yv;
}

std::vector<int> GridSortKeys::sorted(Qt::SortOrder order) const {
    std::vector<int> rows(size_t(grid_.rows()));
    std::iota(rows.begin(), rows.end(), 0);
    // stable_sort keeps equal rows in grid order. Descending swaps the arguments instead of
    // reversing the result, so equal rows keep grid order there too.
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) { return less(a, b); });
    else
        std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) { return less(b, a); });
    return rows;
}

} // namespace qm
