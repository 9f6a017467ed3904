#include "GridSort.h"

#include <QCollator>
#include <QDate>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <numeric>

namespace qm {

namespace {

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
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> sortAmount(const QString& text) {
    QString plain = withoutBlanks(text);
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
    return date.toJulianDay() * qint64(86400000) + time.msecsSinceStartOfDay();
}

GridSortKeys::GridSortKeys(const GridTable& grid, int column)
    : grid_(grid), column_(column), kind_(grid.columns().at(size_t(column)).kind),
      revision_(grid.revision()) {}

GridSortKeys::Key GridSortKeys::makeKey(int row) const {
    Key key;
    if (const auto number = grid_.number(row, column_)) {
        key.cls = Key::Value;
        key.number = *number;
        return key;
    }
    const QString text = grid_.text(row, column_);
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
    key.cls = kind_ == ColumnKind::Text ? Key::Value : Key::OtherText;
    key.text = polishCollator().sortKey(text);
    return key;
}

const GridSortKeys::Key& GridSortKeys::key(int row) const {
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
    if (x.cls != y.cls)
        return x.cls < y.cls;
    if (x.cls == Key::Empty)
        return false;
    // In a text column a number cell sorts before the texts.
    if (x.text.has_value() != y.text.has_value())
        return !x.text.has_value();
    if (x.text)
        return x.text->compare(*y.text) < 0;
    if (x.isWhole && y.isWhole)
        return x.whole < y.whole;
    const double xv = x.isWhole ? double(x.whole) : x.number;
    const double yv = y.isWhole ? double(y.whole) : y.number;
    return xv < yv;
}

std::vector<int> GridSortKeys::sorted(Qt::SortOrder order) const {
    std::vector<int> rows(size_t(grid_.rows()));
    std::iota(rows.begin(), rows.end(), 0);
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) { return less(a, b); });
    else
        std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) { return less(b, a); });
    return rows;
}

} // namespace qm
