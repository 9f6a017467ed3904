#include "ValueText.h"

#include <QDateTime>
#include <algorithm>

namespace qm {

namespace {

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

} // namespace

QString wholeText(qint64 value) {
    return QString::number(value);
}

QString decimalText(qint64 digits, int scale) {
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

QString realText(double value) {
    return QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString dateText(const QDate& date) {
    if (!directDate(date))
        return wallClock(date, QTime(0, 0)).date().toString(kDateFormat);
    QString text(10, Qt::Uninitialized);
    QChar* at = text.data();
    putDate(at, date);
    return text;
}

QString timeText(const QTime& time) {
    if (!time.isValid())
        return wallClock(QDate(1970, 1, 1), time).time().toString(kTimeFormat);
    QString text(8, Qt::Uninitialized);
    QChar* at = text.data();
    putTime(at, time);
    return text;
}

QString timestampText(const QDate& date, const QTime& time) {
    if (!directDate(date) || !time.isValid())
        return wallClock(date, time).toString(kTimestampFormat);
    QString text(19, Qt::Uninitialized);
    QChar* at = text.data();
    putDate(at, date);
    *at++ = QLatin1Char(' ');
    putTime(at, time);
    return text;
}

} // namespace qm
