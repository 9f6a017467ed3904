/*
 * Stores the grid's cells and texts and serves them to Qt views. Cells lie row after row in one
 * vector, and texts are copied into large blocks through room() and keep(). Each setter builds a
 * small GridCell and hands it to put(), which raises the revision and tells the views unless a
 * bulk fill is open. Clearing either frees all storage or, for a refill, keeps the cell vector's
 * capacity and moves the text blocks to a spare list. room() draws from that spare list first, and
 * endBulk frees whatever spares are left.
 */
#include "GridTable.h"

#include "ValueText.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace qm {

GridTable::GridTable(std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

int GridTable::columnIndex(const QString& caption) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].caption == caption)
            return int(i);
    return -1;
}

void GridTable::outOfRange() {
    // Thrown from cellIndex, so a row or column outside the grid stops every setter and reader
    // with std::out_of_range.
    throw std::out_of_range("no such cell in the grid");
}

namespace {

// Characters in a block of the text store: large enough that a long list needs a few hundred.
constexpr size_t kTextBlock = 64 * 1024;

// Empties a vector and gives its memory back (emptying alone keeps its capacity).
template <class V> void giveBack(V& v) {
    V().swap(v);
}

QString gridNumberText(double value) {
    // Built once. The Polish locale writes a comma as the decimal separator, and group separators
    // are left out, so 1234.5 shows as 1234,5.
    static const QLocale polish = [] {
        QLocale l(QLocale::Polish, QLocale::Poland);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return polish.toString(value, 'g', 15);
}

} // namespace

QString GridCell::render() const {
    switch (kind_) {
    case CellKind::Empty:
        return {};
    case CellKind::Text:
        return text().toString();
    case CellKind::Number:
        return gridNumberText(real_);
    case CellKind::Whole:
        return wholeText(whole_);
    case CellKind::Decimal:
        return decimalText(whole_, extra_);
    case CellKind::Real:
        return realText(real_);
    case CellKind::Date:
        return dateText(date());
    case CellKind::Time:
        return timeText(time());
    case CellKind::Timestamp:
        return timestampText(date(), time());
    }
    return {};
}

void GridTable::clearRows() {
    // With no rows there is nothing to tell the views, so no reset is signalled and the revision
    // stays the same.
    if (rows_ == 0) {
        // Nothing shown, but the room a refill kept goes.
        cells_ = std::vector<GridCell>();
        giveBack(spareTextBlocks_);
        return;
    }
    dropRows(false);
}

void GridTable::clearRowsForRefill() {
    if (rows_ != 0)
        dropRows(true);
}

void GridTable::dropRows(bool keepRoom) {
    if (!bulk_)
        beginResetModel();
    if (keepRoom) {
        cells_.clear(); // its room stays
        // These blocks become spares, and a refill's texts overwrite their old characters. No cell
        // points into them any more once cells_ is cleared.
        for (auto& block : textBlocks_)
            spareTextBlocks_.push_back(std::move(block));
        textBlocks_.clear();
    } else {
        // The cells hold nothing of their own: the memory of a long list goes with a few blocks
        // (a new vector, since `= {}` would keep the capacity).
        cells_ = std::vector<GridCell>();
        giveBack(textBlocks_);
        giveBack(spareTextBlocks_);
    }
    // Long texts and shared lists are never kept for a refill.
    giveBack(longTexts_);
    giveBack(sharedTexts_);
    textBlockFree_ = 0;
    rows_ = 0;
    // A new revision makes any cached sort keys stale.
    ++revision_;
    if (!bulk_)
        endResetModel();
}

int GridTable::appendRow() {
    const int row = rows_;
    if (!bulk_)
        beginInsertRows({}, row, row);
    // The new cells start as Empty. Growing may move the vector, which reserveRows avoids for long
    // fills.
    cells_.resize(cells_.size() + columns_.size());
    ++rows_;
    ++revision_;
    if (!bulk_)
        endInsertRows();
    return row;
}

void GridTable::reserveRows(int rows) {
    if (rows > 0)
        cells_.reserve(size_t(rows) * columns_.size());
}

void GridTable::removeRow(int row) {
    if (row < 0 || row >= rows_)
        return;
    if (!bulk_)
        beginRemoveRows({}, row, row);
    // A row's cells are contiguous, so erasing columns_.size() cells from row times the column
    // count removes exactly that row. Later rows move up by one, and the removed row's texts stay
    // in the store until the rows are cleared.
    const auto first = cells_.begin() + std::ptrdiff_t(size_t(row) * columns_.size());
    cells_.erase(first, first + std::ptrdiff_t(columns_.size()));
    --rows_;
    ++revision_;
    if (!bulk_)
        endRemoveRows();
}

char16_t* GridTable::room(qsizetype length) {
    const size_t size = size_t(length);
    // An empty text gets no room. Its cell holds a null pointer with length 0, which reads as an
    // empty view.
    if (length <= 0)
        return nullptr;
    // The cell keeps the length in a qint32.
    if (size > size_t(std::numeric_limits<qint32>::max()))
        throw std::length_error("a text too long for a grid cell");
    // A text longer than a quarter block (16384 characters) gets its own allocation, so a big text
    // never takes most of a fresh block.
    if (size > kTextBlock / 4) {
        // A long text gets a block of its own; the last block's free rest stays in use for the
        // texts after it.
        longTexts_.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
        return longTexts_.back().get();
    }
    // When the last block's free rest is too small, that rest is left unused. A spare block from
    // an earlier list, or a new block, becomes the last block.
    if (size > textBlockFree_) {
        if (spareTextBlocks_.empty()) {
            textBlocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(kTextBlock));
        } else {
            textBlocks_.push_back(std::move(spareTextBlocks_.back()));
            spareTextBlocks_.pop_back();
        }
        textBlockFree_ = kTextBlock;
    }
    // Characters are handed out from the front of the block. With 64 free of 65536, the text
    // starts at offset 65472.
    char16_t* at = textBlocks_.back().get() + (kTextBlock - textBlockFree_);
    textBlockFree_ -= size;
    return at;
}

const char16_t* GridTable::keep(QStringView text) {
    char16_t* at = room(text.size());
    if (at)
        std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return at;
}

void GridTable::putText(int row, int column, const char16_t* chars, qsizetype length) {
    GridCell cell;
    cell.kind_ = CellKind::Text;
    cell.chars_ = chars;
    cell.extra_ = qint32(length);
    put(row, column, cell);
}

void GridTable::setText(int row, int column, QStringView text) {
    // The cell is checked before keep(), so a cell out of range never takes room in the store.
    cellIndex(row, column); // a cell out of range stores nothing
    putText(row, column, keep(text), text.size());
}

void GridTable::setSharedText(int row, int column, const SharedTexts& texts, qsizetype index) {
    cellIndex(row, column);
    if (index < 0 || index >= texts->size())
        throw std::out_of_range("no such text in the list");
    const QStringView text = texts->at(index);
    // The grid holds the list so its characters outlive the cells. The last list is checked first,
    // so a long fill from one list skips the search, and each list is held only once.
    if (sharedTexts_.empty() || sharedTexts_.back() != texts) {
        if (std::find(sharedTexts_.begin(), sharedTexts_.end(), texts) == sharedTexts_.end())
            sharedTexts_.push_back(texts);
    }
    GridCell cell;
    cell.kind_ = CellKind::Text;
    cell.chars_ = text.utf16();
    cell.extra_ = qint32(text.size());
    put(row, column, cell);
}

QStringList TextList::toStringList() const {
    QStringList list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        list.append(at(i).toString());
    return list;
}

void GridTable::setNumber(int row, int column, double value) {
    GridCell cell;
    cell.kind_ = CellKind::Number;
    cell.real_ = value;
    put(row, column, cell);
}

void GridTable::setWhole(int row, int column, qint64 value) {
    GridCell cell;
    cell.kind_ = CellKind::Whole;
    cell.whole_ = value;
    put(row, column, cell);
}

void GridTable::setDecimal(int row, int column, qint64 digits, int scale) {
    GridCell cell;
    cell.kind_ = CellKind::Decimal;
    cell.whole_ = digits;
    cell.extra_ = scale;
    put(row, column, cell);
}

void GridTable::setReal(int row, int column, double value) {
    GridCell cell;
    cell.kind_ = CellKind::Real;
    cell.real_ = value;
    put(row, column, cell);
}

namespace {

// An invalid time is kept as -1, which GridCell::time() turns back into an invalid QTime.
qint32 msecsOf(const QTime& time) {
    return time.isValid() ? time.msecsSinceStartOfDay() : -1;
}

} // namespace

void GridTable::setDate(int row, int column, const QDate& date) {
    GridCell cell;
    cell.kind_ = CellKind::Date;
    cell.whole_ = date.toJulianDay();
    put(row, column, cell);
}

void GridTable::setTime(int row, int column, const QTime& time) {
    GridCell cell;
    cell.kind_ = CellKind::Time;
    cell.extra_ = msecsOf(time);
    put(row, column, cell);
}

void GridTable::setTimestamp(int row, int column, const QDate& date, const QTime& time) {
    GridCell cell;
    cell.kind_ = CellKind::Timestamp;
    cell.whole_ = date.toJulianDay();
    cell.extra_ = msecsOf(time);
    put(row, column, cell);
}

void GridTable::clearCell(int row, int column) {
    put(row, column, GridCell());
}

QVariant GridTable::value(int row, int column) const {
    const GridCell& c = cell(row, column);
    switch (c.kind()) {
    case CellKind::Empty:
        return {};
    case CellKind::Text:
        return c.render();
    case CellKind::Number:
    case CellKind::Real:
        return c.real();
    case CellKind::Whole:
        return c.whole();
    case CellKind::Decimal:
        // A decimal goes through its rendered text with the comma turned into a point, giving the
        // double that the text shows.
        return c.render().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    case CellKind::Date:
        return c.date();
    case CellKind::Time:
        return c.time();
    case CellKind::Timestamp:
        // Date and time are joined in UTC, so no local time-zone shift applies.
        return QDateTime(c.date(), c.time(), Qt::UTC);
    }
    return {};
}

std::optional<double> GridTable::number(int row, int column) const {
    const GridCell& c = cell(row, column);
    if (c.kind() == CellKind::Number)
        return c.real();
    return std::nullopt;
}

QString GridTable::text(int row, int column) const {
    return cell(row, column).render();
}

void GridTable::beginBulk() {
    // Nested bulks are counted. Only the outermost one begins and ends the model reset, and in
    // between the setters signal nothing.
    if (bulk_++ == 0)
        beginResetModel();
}

void GridTable::endBulk() {
    // An endBulk without a matching beginBulk is ignored.
    if (bulk_ > 0 && --bulk_ == 0) {
        giveBack(spareTextBlocks_); // what the refill did not take
        endResetModel();
    }
}

std::optional<int> GridTable::selectedRow() const {
    if (!selection_)
        return std::nullopt;
    const auto row = selection_();
    // A row the view reports outside the grid gives none.
    if (row && (*row < 0 || *row >= rows()))
        return std::nullopt;
    return row;
}

std::vector<int> GridTable::displayOrder() const {
    std::vector<int> order;
    if (displayOrder_)
        order = displayOrder_();
    // A view that has not caught up with the grid must not lose or repeat a row.
    std::vector<char> seen(size_t(rows()), 0);
    // The view's order is kept only when it holds every row exactly once. For 3 rows, {2,0,1} is
    // kept, but {0,0,1} or {0,1} falls back to 0,1,2.
    bool whole = order.size() == seen.size();
    for (size_t i = 0; whole && i < order.size(); ++i) {
        const int row = order[i];
        whole = row >= 0 && row < rows() && !seen[size_t(row)];
        if (whole)
            seen[size_t(row)] = 1;
    }
    if (!whole) {
        order.resize(size_t(rows()));
        for (int r = 0; r < rows(); ++r)
            order[size_t(r)] = r;
    }
    return order;
}

int GridTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows();
}

int GridTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::UserRole) // the cell as kept: a number as a number
        return value(index.row(), index.column());
    // Numeric columns align to the right. Any other role gets no value here.
    if (role == Qt::TextAlignmentRole && columns_[size_t(index.column())].numeric)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant GridTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 &&
        section < int(columns_.size()))
        return columns_[size_t(section)].caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace qm
