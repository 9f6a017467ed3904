// The connection's code page: texts to and from the server's bytes, no server.
#include "db/TextCodec.h"
#include "db/DbError.h"
#include "db/DeploymentSettings.h"

#include <QList>
#include <gtest/gtest.h>

using namespace qm::db;

TEST(TextCodec, Win1250CarriesPolishBothWaysAndRefusesTheRest) {
    const TextCodec codec = TextCodec::forCharset(QStringLiteral("WIN1250"));
    const QString polish = QStringLiteral("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ „cytat” – 10 €");
    const QByteArray bytes = codec.encode(polish);
    EXPECT_EQ(bytes.size(), polish.size()) << "one byte per character";
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(polish.indexOf(QChar(u'ł')))), 0xB3);
    EXPECT_EQ(codec.decode(bytes), polish);
    for (const QString& foreign :
         {QStringLiteral("雪"), QStringLiteral("😀"), QStringLiteral("ß€ñ")}) {
        EXPECT_THROW(codec.encode(foreign), DbError) << foreign.toStdString();
    }
    EXPECT_THROW(TextCodec::forCharset(QStringLiteral("KOI8R")), DbError);
}

TEST(TextCodec, Win1250ReadsEveryByteAndMarksTheUndefinedOnes) {
    const TextCodec codec = TextCodec::forCharset(QStringLiteral("WIN1250"));
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString read = codec.decode(all);
    ASSERT_EQ(read.size(), 256);
    const QList<int> undefined = {0x81, 0x83, 0x88, 0x90, 0x98};
    for (int b = 0; b < 256; ++b) {
        const QString one = read.mid(b, 1);
        if (undefined.contains(b))
            EXPECT_EQ(one, QString(QChar(0xFFFD))) << b;
        else
            EXPECT_EQ(codec.encode(one), all.mid(b, 1)) << b;
    }
    EXPECT_EQ(read.left(128), QString::fromLatin1(all.left(128))) << "ASCII as it is";
    EXPECT_EQ(codec.decode(QByteArray()), QString());
    // Into a buffer that held a longer text before, and into one that held a shorter one.
    QString into(300, QLatin1Char('#'));
    codec.decodeInto(all.constData(), all.size(), into);
    EXPECT_EQ(into, read);
    codec.decodeInto("ab", 2, into);
    EXPECT_EQ(into, QStringLiteral("ab"));
    codec.decodeInto(all.constData(), all.size(), into);
    EXPECT_EQ(into, read);
}

// A value beginning with U+FEFF (the byte-order mark) keeps it: the article of such a name
// could otherwise not be found again by the name it was read with.
TEST(TextCodec, Utf8AndThePasswordKeepALeadingByteOrderMark) {
    const TextCodec utf8 = TextCodec::forCharset(QStringLiteral("UTF8"));
    for (const QString& value :
         {QStringLiteral("\uFEFFSofa"), QStringLiteral("\uFEFF\uFEFF2"), QStringLiteral("\uFEFF"),
          QStringLiteral("Sofa\uFEFF"), QStringLiteral("\uFFFFą"), QString()}) {
        EXPECT_EQ(utf8.decode(utf8.encode(value)), value) << value.toStdString();
        EXPECT_EQ(decipherPassword(encipherPassword(value)), value) << value.toStdString();
        const QByteArray bytes = utf8.encode(value);
        QString into = QStringLiteral("\uFEFFa longer text held before");
        utf8.decodeInto(bytes.constData(), bytes.size(), into);
        EXPECT_EQ(into, value) << value.toStdString();
    }
    EXPECT_EQ(utf8.decode(QByteArray("\xEF\xBB\xBF"
                                     "a\xFF")),
              QStringLiteral("\uFEFFa\uFFFD"));
}
