// The messages exchanged with the server, without a server: parameters encoded in their
// passed-as form, and rows decoded into values as the program reads them, at once or after they
// were kept as the server sent them.
#include "core/GridTable.h"
#include "db/DbError.h"
#include "db/Procedure.h"

#include <gtest/gtest.h>

#include <firebird/Interface.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>

using namespace qm::db;

namespace {

// One codec is shared by every test here; decodeRow, ResultRows and encodeInput all take it to
// turn text bytes into QString and back.
const TextCodec win1250 = TextCodec::forCharset(QStringLiteral("WIN1250"));

// Runs with the workstation's time zone set to Warsaw, whose spring gap swallows 02:00-03:00 on
// the last Sunday of March and whose autumn fold repeats it on the last Sunday of October.
class InWarsaw {
public:
    // Keeps any TZ already set so the destructor can put it back.
    InWarsaw() {
        if (qEnvironmentVariableIsSet("TZ"))
            old_ = qgetenv("TZ");
        qputenv("TZ", "Europe/Warsaw");
        // Makes the C library's time conversions use the new zone at once.
        tzset();
    }
    // Restores TZ as it was, unsetting it when it had not been set, and calls tzset again so later
    // tests see the workstation's own zone.
    ~InWarsaw() {
        if (old_)
            qputenv("TZ", *old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was unset, which differs from a TZ set to an empty string.
    std::optional<QByteArray> old_;
};

// An output message of one column: its value at offset 8, its null flag at offset 0.
struct OneColumn {
    // Length defaults to the value's byte count; a VARCHAR passes its column length, e.g. 20,
    // since its value carries a 2-byte length before the text. The message is zero-filled, so the
    // flag starts as not null.
    OneColumn(unsigned type, int scale, const QByteArray& value, unsigned length = 0)
        : field{"C", type, 8, 0, length ? length : unsigned(value.size()), 51, scale},
          message(8 + value.size() + 8, '\0') {
        std::memcpy(message.data() + 8, value.constData(), size_t(value.size()));
    }
    OneColumn& null() {
        const short flag = -1;
        // Writes -1 into the flag and leaves the value bytes in place, so a null case proves the
        // decoder ignores them.
        std::memcpy(message.data(), &flag, sizeof flag);
        return *this;
    }
    // The value decoded at once; the same value kept as the server sent it (as a query step
    // keeps its rows) must read the same every way it is read.
    Value decode() const {
        std::vector<Value> row;
        decodeRow({field}, bytes(), win1250, row);
        EXPECT_EQ(row.size(), 1u);
        const Value& v = row.at(0);
        // This grid is filled by the immediate value; each kept row must fill a grid to the same
        // kind, text and value.
        qm::GridTable expected({{QStringLiteral("C")}});
        expected.appendRow();
        v.putInto(expected, 0, 0);

        // Each kept row is read through every accessor: value, isNull, text into a reused QString,
        // and putInto a grid.
        ResultRows kept(win1250, {field});
        kept.append(bytes());
        kept.append(bytes()); // each row keeps bytes of its own
        // Both buffers start with a longer text, so a read that appends or leaves old characters
        // instead of replacing them fails the comparisons.
        QString into = QStringLiteral("a longer text the buffer held before");
        QString scratch = into;
        for (size_t r = 0; r < kept.rows(); ++r) {
            const Value k = kept.value(r, 0);
            EXPECT_EQ(k.type, v.type) << field.type << " row " << r;
            EXPECT_EQ(k.render(), v.render()) << field.type << " row " << r;
            EXPECT_EQ(kept.isNull(r, 0), v.type == Value::Type::Null);
            // text writes the rendering into the given QString. It must equal render(), so a null
            // leaves it empty.
            kept.text(r, 0, into);
            EXPECT_EQ(into, v.render()) << field.type << " row " << r;
            qm::GridTable grid({{QStringLiteral("C")}});
            grid.appendRow();
            // scratch is a reused buffer for the conversion; the cell must match the immediate
            // path's kind, text and value.
            kept.putInto(r, 0, grid, 0, 0, scratch);
            EXPECT_EQ(grid.cell(0, 0).kind(), expected.cell(0, 0).kind()) << field.type;
            EXPECT_EQ(grid.text(0, 0), expected.text(0, 0)) << field.type << " row " << r;
            EXPECT_EQ(grid.value(0, 0), expected.value(0, 0)) << field.type << " row " << r;
        }
        return v;
    }
    const unsigned char* bytes() const {
        return reinterpret_cast<const unsigned char*>(message.data());
    }
    OutputField field;
    QByteArray message;
};

// Copies the raw bytes of a value in host byte order, sizeof T long: an ISC_INT64 gives 8 bytes,
// an ISC_SHORT 2.
template <class T> QByteArray bytes(T value) {
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// An ISC_TIMESTAMP's date and time fields are copied as raw bytes, the layout of a TIMESTAMP
// column.
QByteArray timestamp(ISC_DATE date, ISC_TIME time) {
    ISC_TIMESTAMP t;
    t.timestamp_date = date;
    t.timestamp_time = time;
    return bytes(t);
}

// Days from 17 November 1858, as the server counts them.
constexpr ISC_DATE k20240331 = 60400;
// This is 210 days after k20240331. The count is 30 in April, 31 in May, 30 in June, 31 in July
// and August, 30 in September and 27 in October, so 60400 + 210 = 60610.
constexpr ISC_DATE k20241027 = 60610;
// Times count in ten-thousandths of a second: 2 h 30 min is 9000 s, so 90 000 000.
constexpr ISC_TIME kHalfPastTwo = (2 * 3600 + 30 * 60) * 10000;

// Polish display uses a decimal comma, day.month.year dates and no padding on CHAR; a null shows
// empty even with 129900 left in its bytes. 02:30 falls in Warsaw's spring gap and autumn fold and
// must render unchanged.
TEST(DecodeRow, ValuesRenderAsThePolishClientShowsThem) {
    const InWarsaw zone;
    const struct {
        const char* what;
        OneColumn column;
        Value::Type type;
        const char* rendered;
    } cases[] = {
        {"NUMERIC(18,2)",
         {SQL_INT64, -2, bytes(ISC_INT64(129900))},
         Value::Type::Scaled,
         "1299,00"},
        {"NUMERIC(9,2) below one",
         {SQL_LONG, -2, bytes(ISC_LONG(-5))},
         Value::Type::Scaled,
         "-0,05"},
        {"NUMERIC(18,4)", {SQL_INT64, -4, bytes(ISC_INT64(12500))}, Value::Type::Scaled, "1,2500"},
        {"SMALLINT", {SQL_SHORT, 0, bytes(ISC_SHORT(-42))}, Value::Type::Integer, "-42"},
        {"INTEGER", {SQL_LONG, 0, bytes(ISC_LONG(7001))}, Value::Type::Integer, "7001"},
        {"DATE", {SQL_TYPE_DATE, 0, bytes(k20240331)}, Value::Type::Date, "31.03.2024"},
        {"TIMESTAMP in the spring gap",
         {SQL_TIMESTAMP, 0, timestamp(k20240331, kHalfPastTwo)},
         Value::Type::Timestamp,
         "31.03.2024 02:30:00"},
        {"TIMESTAMP in the autumn fold",
         {SQL_TIMESTAMP, 0, timestamp(k20241027, kHalfPastTwo)},
         Value::Type::Timestamp,
         "27.10.2024 02:30:00"},
        {"VARCHAR in WIN1250",
         {SQL_VARYING, 0,
          bytes(quint16(6)) + QByteArray("\xa3\xf3"
                                         "d\x9f \xa5",
                                         6),
          20},
         Value::Type::Text,
         "Łódź Ą"},
        {"CHAR padded", {SQL_TEXT, 0, QByteArray("Buk   ")}, Value::Type::Text, "Buk"},
        {"null", OneColumn(SQL_INT64, -2, bytes(ISC_INT64(129900))).null(), Value::Type::Null, ""},
    };
    // decode also checks the kept-row path, so every case runs through both.
    for (const auto& c : cases) {
        const Value v = c.column.decode();
        EXPECT_EQ(v.type, c.type) << c.what;
        EXPECT_EQ(v.render(), QString::fromUtf8(c.rendered)) << c.what;
    }
}

// The server's day number of a date.
ISC_DATE serverDay(const QDate& date) {
    // Counts days from day 0, 17 November 1858; a date before it, such as 1 January of year 1,
    // gives a negative count.
    return ISC_DATE(QDate(1858, 11, 17).daysTo(date));
}

// A day has 24 × 3600 × 10000 = 864 000 000 ticks, so this is the last tick, 23:59:59.9999. It
// must render as 23:59:59, with the fraction dropped rather than rounded into the next day.
constexpr ISC_TIME kLastTenThousandth = 24 * 3600 * 10000 - 1;

// Covers dates from year 1 to 9999 and one day past them, which renders with five year digits. It
// also covers numerics at scales 0 to 4, including the largest int64 and the smallest, whose
// magnitude has no positive int64, and SMALLINT's -32768 at scale 2.
TEST(DecodeRow, EdgeValuesRenderAsThePolishClientShowsThem) {
    const struct {
        const char* what;
        OneColumn column;
        const char* rendered;
    } cases[] = {
        {"first DATE the server stores",
         {SQL_TYPE_DATE, 0, bytes(serverDay({1, 1, 1}))},
         "01.01.0001"},
        {"DATE before 1900", {SQL_TYPE_DATE, 0, bytes(serverDay({1899, 12, 31}))}, "31.12.1899"},
        {"DATE of day 0", {SQL_TYPE_DATE, 0, bytes(ISC_DATE(0))}, "17.11.1858"},
        {"DATE of a leap day", {SQL_TYPE_DATE, 0, bytes(serverDay({2000, 2, 29}))}, "29.02.2000"},
        {"DATE after 2100", {SQL_TYPE_DATE, 0, bytes(serverDay({2100, 3, 1}))}, "01.03.2100"},
        {"last DATE the server stores",
         {SQL_TYPE_DATE, 0, bytes(serverDay({9999, 12, 31}))},
         "31.12.9999"},
        {"DATE past the server's range",
         {SQL_TYPE_DATE, 0, bytes(serverDay({10000, 1, 1}))},
         "01.01.10000"},
        {"null DATE", OneColumn(SQL_TYPE_DATE, 0, bytes(ISC_DATE(0))).null(), ""},
        {"TIME at midnight", {SQL_TYPE_TIME, 0, bytes(ISC_TIME(0))}, "00:00:00"},
        {"TIME with a fraction", {SQL_TYPE_TIME, 0, bytes(kLastTenThousandth)}, "23:59:59"},
        {"first TIMESTAMP",
         {SQL_TIMESTAMP, 0, timestamp(serverDay({1, 1, 1}), 0)},
         "01.01.0001 00:00:00"},
        {"TIMESTAMP before 1900",
         {SQL_TIMESTAMP, 0, timestamp(serverDay({1899, 12, 31}), kLastTenThousandth)},
         "31.12.1899 23:59:59"},
        {"TIMESTAMP after 2100",
         {SQL_TIMESTAMP, 0, timestamp(serverDay({2101, 7, 4}), (9 * 3600 + 5 * 60 + 7) * 10000)},
         "04.07.2101 09:05:07"},
        {"last TIMESTAMP",
         {SQL_TIMESTAMP, 0, timestamp(serverDay({9999, 12, 31}), kLastTenThousandth)},
         "31.12.9999 23:59:59"},
        {"TIMESTAMP past the server's range",
         {SQL_TIMESTAMP, 0, timestamp(serverDay({10000, 1, 1}), 0)},
         "01.01.10000 00:00:00"},
        {"null TIMESTAMP", OneColumn(SQL_TIMESTAMP, 0, timestamp(0, 0)).null(), ""},
        {"scale 0, zero", {SQL_INT64, 0, bytes(ISC_INT64(0))}, "0"},
        {"scale 0, negative", {SQL_LONG, 0, bytes(ISC_LONG(-7))}, "-7"},
        {"scale 1", {SQL_LONG, -1, bytes(ISC_LONG(125))}, "12,5"},
        {"scale 1, negative below one", {SQL_LONG, -1, bytes(ISC_LONG(-1))}, "-0,1"},
        {"scale 2, zero", {SQL_INT64, -2, bytes(ISC_INT64(0))}, "0,00"},
        {"scale 2, negative", {SQL_INT64, -2, bytes(ISC_INT64(-129900))}, "-1299,00"},
        {"scale 3, below one", {SQL_INT64, -3, bytes(ISC_INT64(5))}, "0,005"},
        {"scale 4, zero", {SQL_INT64, -4, bytes(ISC_INT64(0))}, "0,0000"},
        {"scale 4, negative", {SQL_INT64, -4, bytes(ISC_INT64(-12500))}, "-1,2500"},
        {"scale 4, largest",
         {SQL_INT64, -4, bytes(ISC_INT64(9223372036854775807))},
         "922337203685477,5807"},
        {"scale 2, smallest",
         {SQL_INT64, -2, bytes(std::numeric_limits<ISC_INT64>::min())},
         "-92233720368547758,08"},
        {"SMALLINT scale 2", {SQL_SHORT, -2, bytes(ISC_SHORT(-32768))}, "-327,68"},
        {"null NUMERIC", OneColumn(SQL_INT64, -4, bytes(ISC_INT64(0))).null(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.column.decode().render(), QString::fromUtf8(c.rendered)) << c.what;
}

// 02:30 on 31 March 2024 does not exist as a Warsaw local time. moment() must therefore keep the
// wall clock the server sent.
TEST(DecodeRow, ServerDateTimesKeepTheirWallClockWhateverTheWorkstationsZone) {
    const InWarsaw zone;
    const Value v = OneColumn(SQL_TIMESTAMP, 0, timestamp(k20240331, kHalfPastTwo)).decode();
    EXPECT_EQ(v.moment().date(), QDate(2024, 3, 31));
    EXPECT_EQ(v.moment().time(), QTime(2, 30));
    // Two purchases half an hour apart across the gap stay in their order and distance.
    const Value later =
        OneColumn(SQL_TIMESTAMP, 0, timestamp(k20240331, kHalfPastTwo + 1800 * 10000)).decode();
    // kHalfPastTwo plus 18 000 000 ticks is 03:00 the same day; the two moments must stay 1800
    // seconds apart.
    EXPECT_EQ(v.moment().secsTo(later.moment()), 1800);

    // dateTimeFromText parses the same day.month.year form back to the same moment. A date without
    // a time gives midnight, and 31 February gives an invalid value instead of rolling into March.
    EXPECT_EQ(dateTimeFromText(QStringLiteral("31.03.2024 02:30:00")), v.moment());
    EXPECT_EQ(dateTimeFromText(QStringLiteral("31.03.2024")).time(), QTime(0, 0));
    EXPECT_FALSE(dateTimeFromText(QStringLiteral("31.02.2024")).isValid());
}

TEST(DecodeRow, ColumnOfATypeTheProgramDoesNotReadIsRefused) {
    OneColumn blob(SQL_BLOB, 0, bytes(ISC_QUAD{}));
    // The name is set after construction so the refusal text can be checked for it.
    blob.field.name = "NOTE_TO_RETURN";
    // Both readers must refuse: the immediate decoder, and the kept rows already on append.
    const std::function<void()> reads[] = {
        [&] { blob.decode(); },
        [&] { ResultRows(win1250, {blob.field}).append(blob.bytes()); },
    };
    for (const auto& read : reads) {
        try {
            read();
            FAIL() << "a blob was read";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("NOTE_TO_RETURN"))) << e.what();
            // Code 0 marks an error raised by the program, not one carrying the server's status.
            EXPECT_EQ(e.code(), 0) << "not the server's error";
        }
    }
}

// A kept row holds its values whatever the message holds next, a text in the connection's code
// page, and a text that says it is longer than its column only as long as the column: nothing
// beyond the message is read.
TEST(KeptRows, EachRowKeepsItsOwnValuesInTheConnectionsCodePage) {
    // With this codec the byte-order mark must survive as a character, not be dropped.
    const TextCodec utf8 = TextCodec::forCharset(QStringLiteral("UTF8"));
    const struct {
        const char* what;
        const TextCodec& codec;
        QByteArray text; // the VARCHAR's bytes
        unsigned column; // its length in the message
        quint16 length;  // the length the message gives it
        QString read;
    } cases[] = {
        {"WIN1250", win1250,
         QByteArray("\xa3\xf3"
                    "d\x9f"),
         20, 4, QStringLiteral("Łódź")},
        {"UTF8 with a leading byte-order mark", utf8, QStringLiteral("\uFEFFŁódź").toUtf8(), 40, 10,
         QStringLiteral("\uFEFFŁódź")},
        {"empty", win1250, QByteArray(), 20, 0, QString()},
        {"a length past the column", win1250, QByteArray("Sofa narożna"), 4, 12,
         QStringLiteral("Sofa")},
    };
    for (const auto& c : cases) {
        // The VARCHAR has its null flag at 0, length prefix at 8 and bytes from 10, at most
        // c.column of them.
        const OutputField text{"T", SQL_VARYING, 8, 0, c.column, c.codec.firebirdCharsetId(), 0};
        // The INTEGER sits at offset 4 with its null flag at 2, so both columns share one message.
        const OutputField id{"I", SQL_LONG, 4, 2, 4, 0, 0};
        // 74 bytes: the 8 before the text, its 2-byte length and room for 64 bytes of text.
        QByteArray message(8 + 2 + 64, '\0');
        // Zeroes the whole message first, so both null flags read as not null and nothing of the
        // previous row is left.
        const auto fill = [&](qint32 n, const QByteArray& bytes, quint16 length) {
            message.fill('\0');
            std::memcpy(message.data() + 4, &n, sizeof n);
            std::memcpy(message.data() + 8, &length, sizeof length);
            std::memcpy(message.data() + 10, bytes.constData(), size_t(bytes.size()));
        };
        ResultRows kept(c.codec, {text, id});
        fill(7, c.text, c.length);
        kept.append(reinterpret_cast<const unsigned char*>(message.data()));
        // Overwrites the same buffer, as the next fetched row would; row 0 must still read its
        // first values.
        fill(8, QByteArray(64, 'x'), 64); // the next row, written over the same message
        kept.append(reinterpret_cast<const unsigned char*>(message.data()));
        EXPECT_EQ(kept.value(0, 0).text, c.read) << c.what;
        qm::GridTable grid({{QStringLiteral("T")}, {QStringLiteral("I")}});
        grid.appendRow();
        QString scratch = QStringLiteral("a longer text the buffer held before");
        kept.putInto(0, 0, grid, 0, 0, scratch);
        kept.putInto(0, 1, grid, 0, 1, scratch);
        EXPECT_EQ(grid.text(0, 0), c.read) << c.what;
        EXPECT_EQ(grid.cell(0, 0).kind(), qm::CellKind::Text) << c.what;
        EXPECT_EQ(grid.value(0, 1), QVariant(qint64(7))) << c.what;
        EXPECT_EQ(kept.value(0, 1).integer, 7) << c.what;
        EXPECT_EQ(kept.value(1, 1).integer, 8) << c.what;
        // The second row claims 64 bytes, but only the column's length is read: 4 characters for a
        // column of 4, 20 for 20, 40 for 40.
        EXPECT_EQ(kept.value(1, 0).text.size(), std::min<qsizetype>(64, c.column)) << c.what;
        // forget makes only that cell null; the row's other column keeps 7.
        kept.forget(0, 0);
        EXPECT_TRUE(kept.isNull(0, 0)) << c.what;
        EXPECT_EQ(kept.value(0, 0).type, Value::Type::Null) << c.what;
        EXPECT_EQ(kept.value(0, 1).integer, 7) << c.what;
    }
}

// encodeInput gives one parameter per marker, in the markers' order. Texts go as VARYING with a
// 2-byte length and the codec's charset id, other types with charset 0. An empty QString still
// goes as VARYING of length 1 with a zero length prefix.
TEST(EncodeInput, EachValueTravelsInItsPassedAsForm) {
    const std::vector<std::string> markers = {"I_ID", "I_NAME", "I_EMPTY", "I_DAY"};
    const std::map<std::string, ParamValue> values = {
        {"I_ID", qint32(-7001)},
        {"I_NAME", QStringLiteral("Łódź")},
        {"I_EMPTY", QString()},
        {"I_DAY", QDate(2024, 3, 31)},
    };
    const auto in = encodeInput("ibcspTest", markers, values, win1250);
    ASSERT_EQ(in.size(), 4u);
    const struct {
        unsigned type, length, charset;
        QByteArray data;
    } expected[] = {
        {SQL_LONG, 4, 0, bytes(ISC_LONG(-7001))},
        {SQL_VARYING, 4, 51,
         bytes(quint16(4)) + QByteArray("\xa3\xf3"
                                        "d\x9f")},
        {SQL_VARYING, 1, 51, bytes(quint16(0))},
        {SQL_TYPE_DATE, 4, 0, bytes(k20240331)},
    };
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(in[i].type, expected[i].type) << markers[i];
        EXPECT_EQ(in[i].length, expected[i].length) << markers[i];
        EXPECT_EQ(in[i].charset, expected[i].charset) << markers[i];
        EXPECT_EQ(in[i].data.toHex(), expected[i].data.toHex()) << markers[i];
    }
}

// Each refused value must throw DbError with code 0 and no SQL state, raised before anything
// reaches the server; 32766 characters are already too long.
TEST(EncodeInput, ValuesThatCannotBeSentAreRefusedBeforeAnythingIsSent) {
    const struct {
        const char* what;
        ParamValue value;
        const char* message;
    } cases[] = {
        {"a character outside the code page", QStringLiteral("Sofa 雪"),
         "nie istnieje w stronie kodowej WIN1250"},
        {"a text longer than the client sends", QString(32766, QLatin1Char('x')), "za długi"},
        {"an invalid date", QDate(), "Niepoprawna data w parametrze I_X"},
    };
    for (const auto& c : cases) {
        try {
            encodeInput("ibcspTest", {"I_X"}, {{"I_X", c.value}}, win1250);
            ADD_FAILURE() << "sent: " << c.what;
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.message))) << e.what();
            EXPECT_EQ(e.code(), 0) << c.what;
            EXPECT_TRUE(e.sqlState().isEmpty()) << c.what;
        }
    }
    // A marker with no value at all is a programming error, thrown as std::logic_error rather than
    // DbError.
    EXPECT_THROW(encodeInput("ibcspTest", {"I_X"}, {}, win1250), std::logic_error);
}

} // namespace
