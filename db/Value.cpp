/*
 * Turns a column value sent by the server into display text, a grid cell or a QDateTime, switching
 * on its Type. Date, time and timestamp values become wall-clock QDateTimes in UTC, so no local
 * time zone shifts them. dateTimeFromText() parses the program's own "dd.MM.yyyy HH:mm:ss" text
 * into the same kind of value.
 */
#include "Value.h"

#include "core/GridTable.h"
#include "core/ValueText.h"

namespace qm::db {

// The build fails if Value grows beyond 40 bytes.
static_assert(sizeof(Value) <= 40, "a value of a long result is kept small");

namespace {

// A wall-clock value of the server: no time zone, so no daylight-saving gap of the workstation.
QDateTime wallClock(const QDate& date, const QTime& time) {
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QDateTime Value::moment() const {
    // Every other type, Null included, gives an invalid QDateTime.
    switch (type) {
    case Type::Date:
    case Type::Time:
    case Type::Timestamp:
        return wallClock(date(), time());
    default:
        return {};
    }
}

QString Value::render() const {
    switch (type) {
    case Type::Null:
        return {};
    case Type::Integer:
        return wholeText(integer);
    case Type::Scaled:
        return decimalText(integer, scale);
    case Type::Real:
        return realText(real);
    case Type::Text:
        return text;
    case Type::Date:
        return dateText(date());
    case Type::Time:
        return timeText(time());
    case Type::Timestamp:
        return timestampText(date(), time());
    case Type::Boolean:
        // A Boolean is stored in integer: any nonzero value renders as "True".
        return integer ? QStringLiteral("True") : QStringLiteral("False");
    }
    // Reached only by a Type value outside the enumerators.
    return {};
}

void Value::putInto(GridTable& grid, int row, int column) const {
    switch (type) {
    case Type::Null:
        // Null clears the cell instead of leaving whatever it held before.
        grid.clearCell(row, column);
        return;
    case Type::Integer:
        grid.setWhole(row, column, integer);
        return;
    case Type::Scaled:
        grid.setDecimal(row, column, integer, scale);
        return;
    case Type::Real:
        grid.setReal(row, column, real);
        return;
    case Type::Text:
        grid.setText(row, column, text);
        return;
    case Type::Date:
        grid.setDate(row, column, date());
        return;
    case Type::Time:
        grid.setTime(row, column, time());
        return;
    case Type::Timestamp:
        grid.setTimestamp(row, column, date(), time());
        return;
    case Type::Boolean:
        // The grid has no Boolean setter here, so the cell gets the "True" or "False" text from
        // render().
        grid.setText(row, column, render());
        return;
    }
}

QDateTime dateTimeFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    // The part before the first space is the date; everything after it is the time.
    const QDate date =
        QDate::fromString(trimmed.section(QLatin1Char(' '), 0, 0), QStringLiteral("dd.MM.yyyy"));
    const QString timePart = trimmed.section(QLatin1Char(' '), 1);
    const QTime time =
        timePart.isEmpty() ? QTime(0, 0) : QTime::fromString(timePart, QStringLiteral("HH:mm:ss"));
    // A date or time that does not parse gives an invalid QDateTime, never a partial one.
    if (!date.isValid() || !time.isValid())
        return {};
    return wallClock(date, time);
}

} // namespace qm::db
