#include "Value.h"

#include <algorithm>

namespace qm::db {

namespace {

QString scaledText(qint64 digits, int scale) {
    if (scale >= 0) {
        QString s = QString::number(digits);
        if (digits != 0)
            s += QString(scale, QLatin1Char('0'));
        return s;
    }
    const bool negative = digits < 0;
    // Work on the unsigned magnitude so that the smallest 64-bit value renders too.
    quint64 magnitude = negative ? quint64(0) - quint64(digits) : quint64(digits);
    const int decimals = -scale;
    // At least one digit before the comma: zeros in front of a magnitude shorter than that.
    int places = 1;
    for (quint64 m = magnitude; m >= 10; m /= 10)
        ++places;
    places = std::max(places, decimals + 1);
    QString text((negative ? 1 : 0) + places + 1, Qt::Uninitialized);
    QChar* at = text.data() + text.size(); // written from the last digit back
    for (int place = 0; place < places; ++place) {
        if (place == decimals)
            *--at = QLatin1Char(',');
        *--at = QChar(char16_t(u'0' + magnitude % 10));
        magnitude /= 10;
    }
    if (negative)
        *--at = QLatin1Char('-');
    return text;
}

// A wall-clock value of the server: no time zone, so no daylight-saving gap of the workstation.
QDateTime wallClock(const QDate& date, const QTime& time) {
    return QDateTime(date, time, Qt::UTC);
}

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
const QString kTimestampFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

// Writes value as exactly width decimal digits, zeros in front, and moves past them.
void putDigits(QChar*& at, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = QChar(char16_t(u'0' + value % 10));
        value /= 10;
    }
    at += width;
}

// The server's dates and times of day are written here directly, which is what the Qt format
// strings above give for them; a value outside the server's range (a year before 1 or after 9999,
// a time past the end of the day) is left to Qt.
bool directDate(const QDate& date) {
    return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

void putDate(QChar*& at, const QDate& date) {
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    putDigits(at, day, 2);
    *at++ = QLatin1Char('.');
    putDigits(at, month, 2);
    *at++ = QLatin1Char('.');
    putDigits(at, year, 4);
}

void putTime(QChar*& at, const QTime& time) {
    putDigits(at, time.hour(), 2);
    *at++ = QLatin1Char(':');
    putDigits(at, time.minute(), 2);
    *at++ = QLatin1Char(':');
    putDigits(at, time.second(), 2);
}

QString dateText(const QDate& date) {
    QString text(10, Qt::Uninitialized);
    QChar* at = text.data();
    putDate(at, date);
    return text;
}

QString timeText(const QTime& time) {
    QString text(8, Qt::Uninitialized);
    QChar* at = text.data();
    putTime(at, time);
    return text;
}

QString timestampText(const QDate& date, const QTime& time) {
    QString text(19, Qt::Uninitialized);
    QChar* at = text.data();
    putDate(at, date);
    *at++ = QLatin1Char(' ');
    putTime(at, time);
    return text;
}

} // namespace

QDateTime Value::moment() const {
    switch (type) {
    case Type::Date:
    case Type::Time:
    case Type::Timestamp:
        return wallClock(date, time);
    default:
        return {};
    }
}

QString Value::render() const {
    switch (type) {
    case Type::Null:
        return {};
    case Type::Integer:
        return QString::number(integer);
    case Type::Scaled:
        return scaledText(integer, scale);
    case Type::Real:
        return QString::number(real, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    case Type::Text:
        return text;
    case Type::Date:
        if (directDate(date))
            return dateText(date);
        return moment().date().toString(kDateFormat);
    case Type::Time:
        if (time.isValid())
            return timeText(time);
        return moment().time().toString(kTimeFormat);
    case Type::Timestamp:
        if (directDate(date) && time.isValid())
            return timestampText(date, time);
        return moment().toString(kTimestampFormat);
    case Type::Boolean:
        return integer ? QStringLiteral("True") : QStringLiteral("False");
    }
    return {};
}

QDateTime dateTimeFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    const QDate date =
        QDate::fromString(trimmed.section(QLatin1Char(' '), 0, 0), QStringLiteral("dd.MM.yyyy"));
    const QString timePart = trimmed.section(QLatin1Char(' '), 1);
    const QTime time =
        timePart.isEmpty() ? QTime(0, 0) : QTime::fromString(timePart, QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    return wallClock(date, time);
}

} // namespace qm::db
