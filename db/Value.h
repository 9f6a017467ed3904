#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace qm {
class GridTable;
}

namespace qm::db {

// A value of a result column and its text as the client renders it.

// One value of a result column, kept in the server's own type until it is read. A long result
// holds a value for every column of every row, so the value is kept small: the number, the
// floating-point value and the day share their place.
struct Value {
    enum class Type : quint8 { Null, Integer, Scaled, Real, Text, Date, Time, Timestamp, Boolean };
    Type type = Type::Null;
    qint8 scale = 0; // Scaled: power of ten, negative for decimals

private:
    qint32 msecs_ = -1; // Time, Timestamp: the time of day, -1 for none

public:
    union {
        qint64 integer = 0; // Integer, Scaled (unscaled digits), Boolean; Date, Timestamp: the day
        double real;        // Real
    };
    QString text;

    // Date, Time (on 1 Jan 1970), Timestamp: the server's wall-clock date and time of day, as
    // the server sent them.
    QDate date() const { return QDate::fromJulianDay(integer); }
    QTime time() const { return msecs_ < 0 ? QTime() : QTime::fromMSecsSinceStartOfDay(msecs_); }
    void setDate(const QDate& date) { integer = date.toJulianDay(); }
    void setTime(const QTime& time) { msecs_ = time.isValid() ? time.msecsSinceStartOfDay() : -1; }

    // Date, Time, Timestamp as a date-time in UTC, that is without any time zone, so that no
    // daylight-saving rule of the workstation can move it; invalid for any other type.
    QDateTime moment() const;

    // The client's text rendering with the Polish regional settings: decimal comma, dd.MM.yyyy.
    QString render() const;

    // Writes the value into a grid's cell in its own type, so that the cell shows render()'s
    // text and sorts by the value; a null empties the cell.
    void putInto(GridTable& grid, int row, int column) const;
};

// Reads a date-time written as dd.MM.yyyy HH:mm:ss or dd.MM.yyyy, without any time zone (UTC);
// an invalid QDateTime when the text is neither.
QDateTime dateTimeFromText(const QString& text);

} // namespace qm::db
