/*
 * Reads a price typed with a decimal comma and multiplies a net price by 1.23, rounded to whole
 * cents. The text overload parses the price, throws AppError quoting the text when it cannot, and
 * passes the number to the numeric overload.
 */
#include "PriceWithTax.h"

#include "LabelKey.h"
#include "core/Error.h"

#include <charconv>
#include <cmath>
#include <string>

namespace qm {

std::optional<long double> parsePrice(const QString& text) {
    // Sign, digits, and optionally a comma with at least one digit after it.
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    bool digits = false;
    bool comma = false;
    bool digitsAfterComma = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u >= u'0' && u <= u'9') {
            digits = true;
            digitsAfterComma = digitsAfterComma || comma;
            ascii += char(u);
        } else if (u == u'-' && i == 0) {
            ascii += '-';
        } else if (u == u',' && digits && !comma) {
            comma = true;
            ascii += '.';
        } else {
            return std::nullopt;
        }
    }
    // This refuses "12," and other texts with a comma but no digit after it.
    if (!digits || (comma && !digitsAfterComma))
        return std::nullopt;
    long double value = 0;
    const char* begin = ascii.data();
    const char* end = begin + ascii.size();
    // The fixed format allows no exponent, and the ptr check refuses any text left over; "-12,50"
    // gives -12.5.
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double priceWithTax(long double netPrice) {
    // Each step is rounded to extended precision on its own; nothing is fused.
    const long double gross = netPrice * 1.23L;
    // rint rounds in the current rounding mode, which is to nearest, ties to even, by default. A
    // net price of 10 gives 12.3 gross and 1230 cents, then 12.30.
    const long double cents = std::rint(gross * 100.0L);
    const long double rounded = cents * 0.01L;
    return static_cast<double>(rounded);
}

double priceWithTax(const QString& priceText) {
    const auto net = parsePrice(priceText);
    if (!net)
        throw AppError(
            QStringLiteral("Cena %1 nie jest poprawną liczbą.").arg(quotedInMessage(priceText)));
    return priceWithTax(*net);
}

} // namespace qm
