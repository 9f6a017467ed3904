#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace qm {

// The texts of the database's values as the database client renders them with the Polish
// regional settings: a decimal comma, no grouping, dates as dd.MM.yyyy. The database layer
// renders what it reads with these, and the grids render the values they keep with the same, so
// a value shows the same text wherever it is shown.

// A whole number in decimal digits, a minus before a negative one.
QString wholeText(qint64 value);
// A scaled whole number (digits × 10^scale): "12,50" for 1250 with scale -2, at least one digit
// before the comma.
QString decimalText(qint64 digits, int scale);
// A floating-point value with up to 15 significant digits and a decimal comma.
QString realText(double value);
// A date as dd.MM.yyyy, a time of day as HH:mm:ss, both together with a blank between. Each is a
// wall-clock value of the server, without any time zone.
QString dateText(const QDate& date);
QString timeText(const QTime& time);
QString timestampText(const QDate& date, const QTime& time);

} // namespace qm
