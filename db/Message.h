#pragma once

#include "TextCodec.h"
#include "Value.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace qm::db {

// The client's message buffers: parameters encoded into an input message, rows decoded from an
// output message.

// A parameter value as the caller set it.
using ParamValue = std::variant<qint32, QString, QDate>;

// One input parameter as it is sent: its type in the input message (SQL_LONG, SQL_VARYING or
// SQL_TYPE_DATE), its length, its character set, and its bytes in message form.
struct InputParam {
    unsigned type;
    unsigned length;
    unsigned charset;
    QByteArray data;
};

// Encodes the parameter values in marker order. Texts are converted to the code page first, so a
// character outside it, a text longer than the client can send or an invalid date throws DbError
// with nothing sent; a parameter that was never set is a program fault (std::logic_error).
std::vector<InputParam> encodeInput(const char* component,
                                    const std::vector<std::string>& markerNames,
                                    const std::map<std::string, ParamValue>& values,
                                    const TextCodec& codec);

// One column of an output message as the server describes it.
struct OutputField {
    std::string name;
    unsigned type; // without the nullable bit
    unsigned offset;
    unsigned nullOffset;
    unsigned length;
    unsigned charset;
    int scale;
};

// Decodes one row of an output message, appending its values to row in column order; throws
// DbError for a column of a type the program does not read.
void decodeRow(const std::vector<OutputField>& fields, const unsigned char* message,
               const TextCodec& codec, std::vector<Value>& row);

} // namespace qm::db
