/*
 * Turns label texts into label keys, reads decimal number texts, and quotes texts for error
 * messages. labelKey calls labelKeyOf and makes a new string only when the key is a strict part of
 * the text. Of the two number readers, numberWrittenAs accepts only the exact form QString::number
 * writes, while wholeNumber also allows surrounding blanks and a plus sign.
 */
#include "LabelKey.h"

#include <limits>

namespace qm {

QString labelKey(const QString& labelText) {
    const QStringView key = labelKeyOf(labelText);
    // An equal size means no "/" was found and the view is the whole text, so the given QString is
    // returned as it is, not copied; "3456" comes back unchanged.
    if (key.size() == labelText.size())
        return labelText;
    return key.toString();
}

QStringView labelKeyOf(QStringView labelText) {
    const qsizetype first = labelText.indexOf(QLatin1Char('/'));
    if (first < 0)
        return labelText;
    // The search starts after the first slash: for "12/3456/78", first is 2 and second is 7, so
    // mid(3, 4) gives "3456".
    const qsizetype second = labelText.indexOf(QLatin1Char('/'), first + 1);
    if (second < 0)
        return labelText.mid(first + 1);
    return labelText.mid(first + 1, second - first - 1);
}

std::optional<qint64> numberWrittenAs(QStringView text) {
    const bool negative = text.startsWith(QLatin1Char('-'));
    // One leading minus is stripped. The check below then refuses empty digits, a leading zero
    // unless the text is exactly "0", and "-0", none of which QString::number writes.
    const QStringView digits = text.mid(negative ? 1 : 0);
    // Up to 18 digits always fit; longer texts are left alone rather than checked for overflow.
    if (digits.isEmpty() || digits.size() > 18 ||
        (digits.front() == QLatin1Char('0') && (digits.size() > 1 || negative)))
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // Any 18-digit value is below 10^18, under the qint64 maximum of about 9.2·10^18, so this
        // cannot overflow.
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

std::optional<qint32> wholeNumber(const QString& text) {
    qsizetype i = 0;
    qsizetype end = text.size();
    // Only the plain space counts as a blank here, so a tab or other white space makes the text
    // invalid.
    while (i < end && text.at(i) == QLatin1Char(' '))
        ++i;
    while (end > i && text.at(end - 1) == QLatin1Char(' '))
        --end;
    bool negative = false;
    if (i < end && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // A text of blanks only, or a lone sign, leaves no digit to read.
    if (i == end)
        return std::nullopt;
    // The magnitude may reach 2^31 for the smallest negative number.
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    for (; i < end; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        // Checking after every digit keeps value at most 2^31 before the next multiply, so even a
        // long run of digits cannot overflow the qint64.
        if (value > limit)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // "-2147483648" passes because value is already negated to -2^31, but "2147483648" arrives
    // here as 2^31 and is refused.
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

QString quotedInMessage(const QString& text) {
    constexpr qsizetype kShown = 40;
    if (text.size() <= kShown)
        return QStringLiteral("„%1”").arg(text);
    // Never end the shown part inside a surrogate pair.
    qsizetype cut = kShown;
    // If the 40th unit is a high surrogate, its low half would be cut off, so only 39 units are
    // shown.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return QStringLiteral("„%1…” (długość %2)").arg(text.left(cut), QString::number(text.size()));
}

} // namespace qm
