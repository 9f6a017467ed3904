#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace qm::db {

// A value of a result column and its text as the client renders it.

// One value of a result column, kept in the server's own type until it is read.
struct Value {
    enum class Type { Null, Integer, Scaled, Real, Text, Date, Time, Timestamp, Boolean };
    Type type = Type::Null;
    int scale = 0;      // Scaled: power of ten, negative for decimals
    qint64 integer = 0; // Integer, Scaled (unscaled digits), Boolean
    double real = 0;
    QString text;
    // Date, Time (on 1 Jan 1970), Timestamp: the server's wall-clock date and time of day, as
    // the server sent them.
    QDate date;
    QTime time;

    // Date, Time, Timestamp as a date-time in UTC, that is without any time zone, so that no
    // daylight-saving rule of the workstation can move it; invalid for any other type.
    QDateTime moment() const;

    // The client's text rendering with the Polish regional settings: decimal comma, dd.MM.yyyy.
    QString render() const;
};

// Reads a date-time written as dd.MM.yyyy HH:mm:ss or dd.MM.yyyy, without any time zone (UTC);
// an invalid QDateTime when the text is neither.
QDateTime dateTimeFromText(const QString& text);

} // namespace qm::db
