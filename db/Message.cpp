/*
 * Turns parameter values into the byte form of an input message, and reads the columns of output
 * messages back as Values. encodeInput makes one InputParam per marker. decodeValue reads one
 * column according to its type. ResultRows keeps each row's raw column bytes in large blocks:
 * `restart` must come before the rows of a result, and the first `append` after it works out each
 * column's size. Reading a cell later runs the same decodeValue on the kept bytes, or writes them
 * straight into a grid.
 */
#include "Message.h"

#include "DbError.h"
#include "FbClient.h"
#include "core/GridTable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qm::db {

namespace {

// The most bytes an encoded text parameter may take; a longer text throws before anything is sent.
constexpr unsigned kMaxVarchar = 32765;

// Firebird counts dates in days from 17 November 1858 and times of day in ten-thousandths of a
// second.
const QDate kDayZero(1858, 11, 17);

QDate fbDate(ISC_DATE d) {
    // The day count is added to day zero, so 0 gives 17 November 1858 and 1 gives 18 November
    // 1858.
    return kDayZero.addDays(d);
}

QTime fbTime(ISC_TIME t) {
    // Dividing by ten turns ten-thousandths into milliseconds and drops the last digit: 123456
    // gives 12345 ms, 00:00:12.345.
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

// The value's bytes in host order, which is how the message buffer holds them.
template <class T> QByteArray bytesOf(T value) {
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

// Markers are walked in order, so a name that appears twice as a marker gives two entries with the
// same value.
std::vector<InputParam> encodeInput(const char* component,
                                    const std::vector<std::string>& markerNames,
                                    const std::map<std::string, ParamValue>& values,
                                    const TextCodec& codec) {
    std::vector<InputParam> out;
    out.reserve(markerNames.size());
    for (const std::string& name : markerNames) {
        auto it = values.find(name);
        // An unset parameter throws before anything is returned, so the caller never gets a
        // partial list.
        if (it == values.end())
            throw std::logic_error(std::string(component) + ": parameter " + name + " not set");
        const QString shownName = QString::fromLatin1(name.c_str());
        if (const auto* n = std::get_if<qint32>(&it->second)) {
            out.push_back({SQL_LONG, unsigned(sizeof(ISC_LONG)), 0, bytesOf(ISC_LONG(*n))});
        } else if (const auto* text = std::get_if<QString>(&it->second)) {
            const QByteArray encoded = codec.encode(*text);
            // The limit counts encoded bytes, not characters: under a two-byte code page, 20000
            // characters make 40000 bytes and throw.
            if (unsigned(encoded.size()) > kMaxVarchar)
                throw DbError(QStringLiteral("Tekst parametru %1 jest za długi (%2 bajtów, "
                                             "najwyżej %3); nic nie zostało wysłane do bazy.")
                                  .arg(shownName)
                                  .arg(encoded.size())
                                  .arg(kMaxVarchar));
            // The check above keeps the size within 32765, so it fits the two-byte length.
            const auto length = static_cast<unsigned short>(encoded.size());
            // The data is the two length bytes followed by the text, so "ab" gives 4 bytes. The
            // declared length is at least 1, so an empty text still declares 1 while its length
            // bytes say 0.
            out.push_back({SQL_VARYING, std::max<unsigned>(1, length), codec.firebirdCharsetId(),
                           bytesOf(length) + encoded});
        } else {
            const QDate& date = std::get<QDate>(it->second);
            // Only an invalid date is refused here; any valid QDate is sent as a day count.
            if (!date.isValid())
                throw DbError(QStringLiteral("Niepoprawna data w parametrze %1.").arg(shownName));
            // The count of days from day zero, so 18 November 1858 becomes 1 and earlier dates
            // become negative.
            out.push_back({SQL_TYPE_DATE, unsigned(sizeof(ISC_DATE)), 0,
                           bytesOf(ISC_DATE(kDayZero.daysTo(date)))});
        }
    }
    return out;
}

namespace {

// Decodes the value of a column that is not null from its bytes (those at the column's offset in
// the message: a VARCHAR's two length bytes, then its text).
void decodeValue(const OutputField& f, const unsigned char* at, const TextCodec& codec, Value& v) {
    // memcpy reads the value wherever it lies in the buffer, aligned or not.
    const auto load = [at](auto& target) { std::memcpy(&target, at, sizeof target); };
    switch (f.type) {
    case SQL_SHORT: {
        ISC_SHORT x;
        load(x);
        v.integer = x;
        break;
    }
    case SQL_LONG: {
        ISC_LONG x;
        load(x);
        v.integer = x;
        break;
    }
    case SQL_INT64: {
        ISC_INT64 x;
        load(x);
        v.integer = x;
        break;
    }
    case SQL_FLOAT: {
        float x;
        load(x);
        v.type = Value::Type::Real;
        v.real = x;
        return;
    }
    case SQL_DOUBLE: {
        double x;
        load(x);
        v.type = Value::Type::Real;
        v.real = x;
        return;
    }
    case SQL_VARYING: {
        unsigned short len;
        load(len);
        v.type = Value::Type::Text;
        // The text follows the two length bytes, and only `len` of its bytes are decoded.
        v.text = codec.decode(reinterpret_cast<const char*>(at) + 2, len);
        return;
    }
    case SQL_TEXT: {
        v.type = Value::Type::Text;
        v.text = codec.decode(reinterpret_cast<const char*>(at), f.length);
        // A CHAR column comes padded with spaces to its full length. Every trailing space is
        // removed, including spaces that were part of the stored value.
        while (v.text.endsWith(QLatin1Char(' ')))
            v.text.chop(1);
        return;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE x;
        load(x);
        v.type = Value::Type::Date;
        v.setDate(fbDate(x));
        // A date alone reads as midnight of that day.
        v.setTime(QTime(0, 0));
        return;
    }
    case SQL_TYPE_TIME: {
        ISC_TIME x;
        load(x);
        v.type = Value::Type::Time;
        // A time alone is set on 1 January 1970.
        v.setDate(QDate(1970, 1, 1));
        v.setTime(fbTime(x));
        return;
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP x;
        load(x);
        v.type = Value::Type::Timestamp;
        v.setDate(fbDate(x.timestamp_date));
        v.setTime(fbTime(x.timestamp_time));
        return;
    }
    case SQL_BOOLEAN: {
        v.type = Value::Type::Boolean;
        // Any nonzero byte reads as true.
        v.integer = *at ? 1 : 0;
        return;
    }
    default:
        throw DbError(QStringLiteral("Kolumna %1 ma typ, którego program nie czyta.")
                          .arg(QString::fromUtf8(f.name.c_str())));
    }
    // Only the three integer cases break out of the switch to reach here. A nonzero scale makes
    // the value Scaled: 12345 with scale -2 is kept as integer 12345 with scale -2.
    v.scale = qint8(f.scale);
    v.type = f.scale == 0 ? Value::Type::Integer : Value::Type::Scaled;
}

// The bytes a value of the column takes in its message; 0 for a VARCHAR, whose size is its
// length. DbError for a type the program does not read.
unsigned valueSize(const OutputField& f) {
    // `append` uses these sizes to reserve room for a row; 0 marks a VARCHAR, whose size differs
    // from row to row.
    switch (f.type) {
    case SQL_SHORT:
        return sizeof(ISC_SHORT);
    case SQL_LONG:
        return sizeof(ISC_LONG);
    case SQL_INT64:
        return sizeof(ISC_INT64);
    case SQL_FLOAT:
        return sizeof(float);
    case SQL_DOUBLE:
        return sizeof(double);
    case SQL_VARYING:
        return 0;
    case SQL_TEXT:
        return f.length;
    case SQL_TYPE_DATE:
        return sizeof(ISC_DATE);
    case SQL_TYPE_TIME:
        return sizeof(ISC_TIME);
    case SQL_TIMESTAMP:
        return sizeof(ISC_TIMESTAMP);
    case SQL_BOOLEAN:
        return 1;
    default:
        throw DbError(QStringLiteral("Kolumna %1 ma typ, którego program nie czyta.")
                          .arg(QString::fromUtf8(f.name.c_str())));
    }
}

// Bytes of a block of kept rows: a long result takes a few hundred.
constexpr size_t kRowBlock = 256 * 1024;

} // namespace

// Each column's null indicator is a short at its own offset. A nonzero indicator leaves the
// appended Value at its default, without reading the column's bytes.
void decodeRow(const std::vector<OutputField>& fields, const unsigned char* message,
               const TextCodec& codec, std::vector<Value>& row) {
    for (const OutputField& f : fields) {
        Value& v = row.emplace_back();
        short isNull = 0;
        std::memcpy(&isNull, message + f.nullOffset, sizeof isNull);
        if (!isNull)
            decodeValue(f, message + f.offset, codec, v);
    }
}

ResultRows::ResultRows(const TextCodec& codec, std::vector<OutputField> fields)
    : codec_(codec), fields_(std::move(fields)) {}

// The old blocks move to `spare_` for reuse. Setting `rows_` to 0 makes the next `append`
// recompute the column sizes for the new fields.
void ResultRows::restart(std::vector<OutputField> fields) {
    fields_ = std::move(fields);
    for (Block& b : blocks_)
        spare_.push_back(std::move(b));
    blocks_.clear();
    cells_.clear();
    free_ = nullptr;
    freeBytes_ = 0;
    rows_ = 0;
}

void ResultRows::append(const unsigned char* message) {
    // The worst-case row size is worked out once per result. A VARCHAR counts as 2 plus its column
    // length, so a LONG column and a 20-byte VARCHAR give 4 + 22 = 26 bytes.
    if (rows_ == 0) {
        // The columns are looked at once, with the first row, as decodeRow() does with each.
        sizes_.clear();
        rowBytesAtMost_ = 0;
        for (const OutputField& f : fields_) {
            sizes_.push_back(valueSize(f));
            rowBytesAtMost_ += sizes_.back() ? sizes_.back() : 2 + f.length;
        }
    }
    // A row's values go into one block, so a row never needs more than one check of the room.
    if (freeBytes_ < rowBytesAtMost_) {
        // Only the last spare block is tried, and only if it is large enough; otherwise new memory
        // is allocated.
        if (!spare_.empty() && spare_.back().size >= rowBytesAtMost_) {
            blocks_.push_back(std::move(spare_.back()));
            spare_.pop_back();
        } else {
            // A block is at least kRowBlock bytes, and larger only when a single row needs more.
            const size_t size = std::max(kRowBlock, rowBytesAtMost_);
            blocks_.push_back({std::make_unique_for_overwrite<unsigned char[]>(size), size});
        }
        free_ = blocks_.back().bytes.get();
        freeBytes_ = blocks_.back().size;
    }
    unsigned char* const start = free_;
    unsigned char* to = start;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const OutputField& f = fields_[i];
        short isNull = 0;
        std::memcpy(&isNull, message + f.nullOffset, sizeof isNull);
        if (isNull) {
            cells_.push_back(nullptr);
            continue;
        }
        const unsigned char* from = message + f.offset;
        size_t size = sizes_[i];
        unsigned short length = 0;
        if (size == 0) {
            std::memcpy(&length, from, sizeof length);
            // The client never hands over a text longer than its column: a length past it is
            // cut to the column, so that nothing beyond the message is read.
            length = static_cast<unsigned short>(std::min<unsigned>(length, f.length));
            size = 2 + size_t(length);
        }
        // For a VARCHAR this copies the two length bytes and the cut text. The stored length is
        // then overwritten with the cut one, so the kept prefix matches the bytes that were kept.
        std::memcpy(to, from, size);
        if (sizes_[i] == 0)
            std::memcpy(to, &length, sizeof length);
        cells_.push_back(to);
        to += size;
    }
    // The block advances by the bytes this row actually used, which is often less than the worst
    // case it was checked against.
    freeBytes_ -= size_t(to - start);
    free_ = to;
    ++rows_;
}

// A null cell returns a default-constructed Value.
Value ResultRows::value(size_t row, size_t column) const {
    Value v;
    if (const unsigned char* bytes = at(row, column))
        decodeValue(fields_[column], bytes, codec_, v);
    return v;
}

void ResultRows::text(size_t row, size_t column, QString& into) const {
    const unsigned char* bytes = at(row, column);
    const OutputField& f = fields_[column];
    // A kept VARCHAR is decoded straight into `into`, reusing its room; every other type goes
    // through Value::render().
    if (bytes && f.type == SQL_VARYING) {
        unsigned short length = 0;
        std::memcpy(&length, bytes, sizeof length);
        codec_.decodeInto(reinterpret_cast<const char*>(bytes) + 2, length, into);
        return;
    }
    into = value(row, column).render();
}

void ResultRows::putInto(size_t row, size_t column, GridTable& grid, int gridRow, int gridColumn,
                         QString& scratch) const {
    const unsigned char* bytes = at(row, column);
    const OutputField& f = fields_[column];
    if (!bytes) {
        grid.clearCell(gridRow, gridColumn);
        return;
    }
    // The types of a long list straight into the cell; the others as Value::putInto() writes them.
    const auto whole = [&](qint64 digits) {
        if (f.scale == 0)
            grid.setWhole(gridRow, gridColumn, digits);
        else
            grid.setDecimal(gridRow, gridColumn, digits, qint8(f.scale));
    };
    switch (f.type) {
    case SQL_VARYING: {
        unsigned short length = 0;
        std::memcpy(&length, bytes, sizeof length);
        const char* text = reinterpret_cast<const char*>(bytes) + 2;
        // When each byte is one character, the text is decoded straight into the room the grid
        // gives for `length` characters. Otherwise it is decoded into `scratch` first and then
        // copied.
        if (codec_.oneCharacterPerByte()) {
            grid.setText(gridRow, gridColumn, length,
                         [&](char16_t* to) { codec_.decodeEachByte(text, length, to); });
        } else {
            codec_.decodeInto(text, length, scratch);
            grid.setText(gridRow, gridColumn, QStringView(scratch));
        }
        return;
    }
    case SQL_SHORT: {
        ISC_SHORT x;
        std::memcpy(&x, bytes, sizeof x);
        whole(x);
        return;
    }
    case SQL_LONG: {
        ISC_LONG x;
        std::memcpy(&x, bytes, sizeof x);
        whole(x);
        return;
    }
    case SQL_INT64: {
        ISC_INT64 x;
        std::memcpy(&x, bytes, sizeof x);
        whole(x);
        return;
    }
    default:
        // Every other type is decoded to a Value first, which writes itself into the cell.
        value(row, column).putInto(grid, gridRow, gridColumn);
    }
}

} // namespace qm::db
