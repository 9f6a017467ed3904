#pragma once

#include "TextCodec.h"
#include "Value.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringView>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qm {
class GridTable;
}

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

// The rows of a result as the server sent them. Each value keeps the bytes it has in the output
// message (a text only as long as it is, in the connection's code page) until it is read, so a
// long result is fetched at the pace of the client and held in a few large blocks; reading a
// value decodes it exactly as decodeRow() does.
class ResultRows {
public:
    explicit ResultRows(const TextCodec& codec, std::vector<OutputField> fields = {});

    // Empties the store for the rows of a result with these columns; the blocks that held the
    // rows before take the new ones, without new memory.
    void restart(std::vector<OutputField> fields);
    // Lets go of the blocks kept for rows that did not come.
    void dropSpareBlocks() { spare_ = std::vector<Block>(); }

    // Keeps the row of an output message. Throws DbError for a column of a type the program does
    // not read.
    void append(const unsigned char* message);

    size_t rows() const { return rows_; }
    const std::vector<OutputField>& fields() const { return fields_; }

    bool isNull(size_t row, size_t column) const { return at(row, column) == nullptr; }
    Value value(size_t row, size_t column) const;
    // The text of the value (Value::render()), replacing what `into` held and reusing its room.
    void text(size_t row, size_t column, QString& into) const;
    // Writes the value into a grid's cell as Value::putInto() does; `scratch` lends its room to a
    // text on its way.
    void putInto(size_t row, size_t column, GridTable& grid, int gridRow, int gridColumn,
                 QString& scratch) const;
    // Lets go of one value: it reads as null from then on.
    void forget(size_t row, size_t column) { cells_[row * fields_.size() + column] = nullptr; }

private:
    const unsigned char* at(size_t row, size_t column) const {
        return cells_[row * fields_.size() + column];
    }

    TextCodec codec_;
    std::vector<OutputField> fields_;
    // Bytes each column's value takes in a block: its size in the message, 0 for a VARCHAR (its
    // two length bytes and its text).
    std::vector<unsigned> sizes_;
    size_t rowBytesAtMost_ = 0;
    // Where each value of each row is kept, row after row; null for a null value.
    std::vector<const unsigned char*> cells_;
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size;
    };
    std::vector<Block> blocks_;
    std::vector<Block> spare_; // emptied blocks for the rows to come
    unsigned char* free_ = nullptr;
    size_t freeBytes_ = 0;
    size_t rows_ = 0;
};

} // namespace qm::db
