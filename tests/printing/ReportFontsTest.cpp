// The report fonts: the faces the asked families are set in, their widths, and how texts wrap in
// a column.
#include "printing/ReportFonts.h"

#include <QFontInfo>
#include <gtest/gtest.h>

using namespace qm::printing;

namespace {

TEST(ReportFonts, AskedFamiliesAreSetInTheirMetricCompatibleFaces) {
    struct Case {
        const char* asked;
        const char* used;
    };
    for (const Case& c :
         {Case{"Arial", "Liberation Sans"}, Case{"Times New Roman", "Liberation Serif"}}) {
        SCOPED_TRACE(c.asked);
        const QFont font = reportFont(QString::fromLatin1(c.asked), 12);
        EXPECT_EQ(QFontInfo(font).family().toStdString(), c.used);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 12);
    }
    // Widths scale with the size: no hinting at any resolution.
    const QString text = QStringLiteral("Narożnik Łódź");
    EXPECT_NEAR(textWidthInches(reportFont(QStringLiteral("Arial"), 24), text),
                2 * textWidthInches(reportFont(QStringLiteral("Arial"), 12), text), 1e-3);
}

TEST(ReportFonts, TextWrapsAtBlanksThenAfterUnderscoreSlashOrHyphen) {
    const QFont tahoma = reportFont(QStringLiteral("Tahoma"), 9);
    const double column = (85 - 4) / 96.0; // the worker ID column of the sales listing, inside
    struct Case {
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {"PRACOWNIK_ID", {"PRACOWNIK_", "ID"}},
        {"KOD POCZTOWY", {"KOD", "POCZTOWY"}},
        {"ul. Lipowa 3", {"ul. Lipowa 3"}},
        {"12/3456/7890/12", {"12/3456/7890/", "12"}},
        {"Andersa-Sikorskiego", {"Andersa-", "Sikorskiego"}},
        // Only a run wider than the whole column is broken inside, filling each line.
        {"A AAAAAAAAAAAAAAAAAA", {"A AAAAAAAAA", "AAAAAAAAA"}},
        {"Linia 1\nLinia 2", {"Linia 1", "Linia 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QStringList lines = wrapToWidth(tahoma, c.text, column);
        EXPECT_EQ(lines, c.lines) << lines.join('|').toStdString();
        for (const QString& line : lines)
            EXPECT_LE(textWidthInches(tahoma, line), column + 1e-9) << line.toStdString();
    }
}

} // namespace
