#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qm::db {

// The connection's character set: texts travel to and from the server in it.
class TextCodec {
public:
    enum class Kind { Win1250, Utf8 };

    // Accepts "WIN1250" and "UTF8" (any letter case); throws DbError for any other name.
    static TextCodec forCharset(const QString& charsetName);

    Kind kind() const { return kind_; }
    QString charsetName() const;
    unsigned firebirdCharsetId() const;

    // Throws DbError naming the first character the code page cannot represent; nothing is
    // replaced silently.
    QByteArray encode(const QString& text) const;
    QString decode(const char* data, qsizetype size) const;
    // The same text written into `into`, which it replaces; the room `into` has is reused.
    void decodeInto(const char* data, qsizetype size, QString& into) const;
    // Whether every byte is one character (WIN1250): a text of size bytes is then size
    // characters, which decodeEachByte() writes at out.
    bool oneCharacterPerByte() const { return kind_ == Kind::Win1250; }
    void decodeEachByte(const char* data, qsizetype size, char16_t* out) const;
    QString decode(const QByteArray& bytes) const {
        return decode(bytes.constData(), bytes.size());
    }

private:
    explicit TextCodec(Kind kind) : kind_(kind) {}
    Kind kind_;
};

// UTF-8 bytes of one value as its text, a U+FEFF at the start included; malformed bytes become
// U+FFFD.
QString decodeUtf8Value(QByteArrayView bytes);

} // namespace qm::db
