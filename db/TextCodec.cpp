/*
 * Converts text between QString and the bytes of the connection's character set, WIN1250 or UTF-8,
 * in both directions. forCharset() picks the kind from a name, and every later call branches on
 * that one kind_. WIN1250 bytes are decoded through a 256-entry table built at compile time and
 * encoded by searching the high half of the code page. UTF-8 goes through Qt's converters with a
 * decoder that keeps a leading U+FEFF. Encoding refuses any character the set cannot carry, so
 * nothing is replaced silently on the way out.
 */
#include "TextCodec.h"

#include "core/Win1250.h"

#include "DbError.h"

#include <QStringDecoder>
#include <array>
#include <stdexcept>

namespace qm::db {

namespace {

constexpr unsigned kFbCharsetWin1250 = 51;
constexpr unsigned kFbCharsetUtf8 = 4;

// Every byte as its character; U+FFFD (the replacement character) for the five bytes the code
// page leaves undefined.
constexpr std::array<char16_t, 256> kWin1250Chars = [] {
    std::array<char16_t, 256> chars{};
    // Bytes below 0x80 stand for the same code unit; a zero entry in kWin1250High marks a byte
    // with no character.
    for (unsigned b = 0; b < 0x80; ++b)
        chars[b] = char16_t(b);
    for (unsigned b = 0x80; b < 0x100; ++b)
        chars[b] = kWin1250High[b - 0x80] != 0 ? kWin1250High[b - 0x80] : u'\uFFFD';
    return chars;
}();

// Pads to at least four upper-case hex digits: 0xe9 gives "U+00E9", 0x1F600 gives "U+1F600".
QString describe(char32_t cp) {
    return QStringLiteral("U+%1").arg(static_cast<uint>(cp), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TextCodec TextCodec::forCharset(const QString& charsetName) {
    // Trimming and upper-casing first means " utf-8 " and "Win1250" are accepted too.
    const QString name = charsetName.trimmed().toUpper();
    if (name == QLatin1String("WIN1250"))
        return TextCodec(Kind::Win1250);
    if (name == QLatin1String("UTF8") || name == QLatin1String("UTF-8"))
        return TextCodec(Kind::Utf8);
    throw DbError(QStringLiteral("Nieobsługiwany zestaw znaków połączenia: %1").arg(charsetName));
}

namespace {

// QString::fromUtf8 drops a byte-order mark at the start, as for a file; a value's U+FEFF is one
// of its characters and comes back with it.
QStringDecoder utf8ValueDecoder() {
    return QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                      QStringConverter::Flag::Stateless);
}

} // namespace

QString decodeUtf8Value(QByteArrayView bytes) {
    QStringDecoder decoder = utf8ValueDecoder();
    return decoder(bytes);
}

QString TextCodec::charsetName() const {
    return kind_ == Kind::Win1250 ? QStringLiteral("WIN1250") : QStringLiteral("UTF8");
}

unsigned TextCodec::firebirdCharsetId() const {
    return kind_ == Kind::Win1250 ? kFbCharsetWin1250 : kFbCharsetUtf8;
}

QByteArray TextCodec::encode(const QString& text) const {
    if (kind_ == Kind::Utf8) {
        // Checks surrogates before toUtf8(), so a high surrogate without a following low one, or a
        // lone low one, throws a DbError instead of reaching the server altered.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isSurrogate() &&
                !(c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()))
                throw DbError(QStringLiteral("Tekst zawiera niepoprawny znak (%1) i nie został "
                                             "wysłany do bazy danych.")
                                  .arg(describe(c.unicode())));
            // Skips the low half of a valid pair, so it is not tested again as a lone surrogate.
            if (c.isHighSurrogate())
                ++i;
        }
        return text.toUtf8();
    }
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // ASCII maps to itself with no table search.
        if (u < 0x80) {
            out.append(static_cast<char>(u));
            continue;
        }
        int found = -1;
        // Linear search of the 128 high entries; the byte sent is 0x80 plus the index found.
        for (int b = 0; b < 128; ++b) {
            if (kWin1250High[b] == u && u != 0) {
                found = b;
                break;
            }
        }
        if (found < 0) {
            char32_t cp = u;
            QString shown(text.at(i));
            // For a character outside the basic plane, the message names the full code point and
            // both halves, not only the high surrogate.
            if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
                cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                shown = text.mid(i, 2);
            }
            throw DbError(QStringLiteral("Znak „%1” (%2) nie istnieje w stronie kodowej %3; "
                                         "tekst nie został wysłany do bazy danych.")
                              .arg(shown, describe(cp), charsetName()));
        }
        out.append(static_cast<char>(0x80 + found));
    }
    return out;
}

QString TextCodec::decode(const char* data, qsizetype size) const {
    if (kind_ == Kind::Utf8)
        return decodeUtf8Value(QByteArrayView(data, size));
    // One character per byte, so the result is exactly size characters and every byte gets a
    // character.
    QString out(size, Qt::Uninitialized);
    QChar* to = out.data();
    for (qsizetype i = 0; i < size; ++i)
        to[i] = QChar(kWin1250Chars[static_cast<unsigned char>(data[i])]);
    return out;
}

void TextCodec::decodeInto(const char* data, qsizetype size, QString& into) const {
    if (kind_ == Kind::Utf8) {
        QStringDecoder decoder = utf8ValueDecoder();
        // requiredSpace() is an upper bound for size bytes; the truncate below trims into to the
        // characters actually written.
        into.resize(decoder.requiredSpace(size));
        QChar* end = decoder.appendToBuffer(into.data(), QByteArrayView(data, size));
        into.truncate(end - into.constData());
        return;
    }
    into.resize(size);
    decodeEachByte(data, size, reinterpret_cast<char16_t*>(into.data()));
}

void TextCodec::decodeEachByte(const char* data, qsizetype size, char16_t* out) const {
    // Only WIN1250 has one character per byte; out must have room for size characters.
    if (kind_ != Kind::Win1250)
        throw std::logic_error("a code page of more than one byte a character");
    for (qsizetype i = 0; i < size; ++i)
        out[i] = kWin1250Chars[static_cast<unsigned char>(data[i])];
}

} // namespace qm::db
