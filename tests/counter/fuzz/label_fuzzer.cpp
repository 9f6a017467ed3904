// libFuzzer target for a scanned label and a typed worker ID on their way to the query parameter:
// the label key, the whole-number check and the connection's code page. Built and run by
// scripts/fuzz.

#include "core/LabelKey.h"
#include "db/DbError.h"
#include "db/TextCodec.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

using qm::db::DbError;
using qm::db::TextCodec;

namespace {

// The whole number of a text worked out another way: blanks around, an optional sign, decimal
// digits, within 32 bits.
std::optional<qint64> referenceNumber(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    QString digits = text.mid(from, to - from);
    bool negative = false;
    if (!digits.isEmpty() && (digits[0] == QLatin1Char('+') || digits[0] == QLatin1Char('-'))) {
        negative = digits[0] == QLatin1Char('-');
        digits.remove(0, 1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits)
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
    while (digits.size() > 1 && digits[0] == QLatin1Char('0'))
        digits.remove(0, 1);
    if (digits.size() > 10)
        return std::nullopt;
    qint64 value = digits.toLongLong();
    if (negative)
        value = -value;
    if (value < -2147483648LL || value > 2147483647LL)
        return std::nullopt;
    return value;
}

// The text sent in the code page comes back the same, or is refused with a message.
void roundTrip(const TextCodec& codec, const QString& text) {
    QByteArray bytes;
    try {
        bytes = codec.encode(text);
    } catch (const DbError& e) {
        if (e.text().isEmpty())
            std::abort();
        return;
    }
    if (codec.decode(bytes) != text)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* chars = reinterpret_cast<const char*>(data);
    const TextCodec win1250 = TextCodec::forCharset(QStringLiteral("WIN1250"));
    const TextCodec utf8 = TextCodec::forCharset(QStringLiteral("UTF8"));
    // The input both as the scanner's UTF-8 and as the raw UTF-16 units a text field may hold,
    // lone surrogates included.
    const QString texts[] = {
        QString::fromUtf8(chars, qsizetype(size)),
        QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2)),
    };
    for (const QString& label : texts) {
        const QString key = qm::labelKey(label);
        // The key is the part of the label between its first two "/" and never holds one.
        if (key.contains(QLatin1Char('/')) || !label.contains(key))
            std::abort();
        if (label.count(QLatin1Char('/')) == 0 && key != label)
            std::abort();
        for (const QString& text : {label, key}) {
            const auto number = qm::wholeNumber(text);
            const auto expected = referenceNumber(text);
            if (number.has_value() != expected.has_value() || (number && *number != *expected))
                std::abort();
            // A key the check lets through reaches the query in either code page unchanged.
            if (number) {
                if (win1250.encode(text) != text.toLatin1() || utf8.encode(text) != text.toLatin1())
                    std::abort();
            }
            roundTrip(win1250, text);
            roundTrip(utf8, text);
        }
        (void)qm::quotedInMessage(label);
    }
    // Whatever bytes come back from the server decode to a text.
    (void)win1250.decode(chars, qsizetype(size));
    (void)utf8.decode(chars, qsizetype(size));
    return 0;
}
