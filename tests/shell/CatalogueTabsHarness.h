#pragma once

// The catalogue maintenance tabs ("Import CSV" and "Popraw Ceny") on the real window against the
// real server, every dialog scripted.
#include "TabHarness.h"
#include "WindowHarness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>

namespace qm::test {

const QString kCsvFilter = QStringLiteral("csv files (*.csv)|*.csv");

const QString kWithErrors =
    QStringLiteral("Import danych powiódł się pomimo pewnych błędów. Błędne rekordy nie zostały "
                   "zaimportowane.");
const QString kOpenFileAsked = QDir::rootPath() + QStringLiteral("|csv files (*.csv)|*.csv");
const QByteArray kHeader = "ODWO_ID;KOD;NAZWA;NAZWA_TKA1;NAZWA_TKA2;NAZWA_KORPUSU;ILOSC;"
                           "ARTYKUL_RODZIC_ID;KLASYFIKACJA;QBM;CENA\r\n";

class CatalogueWindowTest : public qm::test::WindowFixture {
protected:
    static void SetUpTestSuite() {
        db_ = new TestDatabase(QStringLiteral("cataloguewindow"));
        db_->sql(QStringLiteral("INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                                "(8301, 'K1', 'Stół Dębowy', 1, 100);\n"
                                "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                                "(8501, 'P1', 'Szafa Buk', 2, 100);\n"
                                "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                                "(8502, 'P2', 'Biurko Jesion', 3, 250);\n"
                                "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                                "(8503, 'P3', 'Ława Orzech', 4, 10);\n"));
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }

    // The articles from..to as the database holds them: "ODWO_ID|KOD|NAZWA|CENA".
    static QStringList stored(int from, int to) {
        const QString out = db_->query(
            QStringLiteral("SELECT ODWO_ID || '|' || CODE || '|' || NAME || '|' || "
                           "COALESCE(PRICE, '') AS R FROM ARTICLES WHERE ODWO_ID BETWEEN %1 "
                           "AND %2 ORDER BY ODWO_ID;")
                .arg(from)
                .arg(to));
        QStringList rows;
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("R ")))
                rows << line.mid(2).trimmed();
        return rows;
    }

    // An article file (UTF-8 with its byte-order mark) of new articles from `first` on: a new
    // one, the article the database holds, an empty record, and a new one as the last record.
    QString articleFile(int first) {
        const QByteArray a = QByteArray::number(first);
        const QByteArray b = QByteArray::number(first + 1);
        const QByteArray bytes = "\xEF\xBB\xBF" + kHeader + a +
                                 ";N1;Komoda Świerk;Len;;Dąb;2;0;kl;1,5;450,00\r\n"
                                 "8301;K1;Stół Dębowy;;;;1;0;;abc;\r\n"
                                 ";;;;;;;;;;\r\n" +
                                 b + ";N2;Regał Łoś;;;;1;0;;2.25;310.50\r\n";
        const QString path = files_.filePath(QStringLiteral("artykuly-%1.csv").arg(first));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return path;
    }

    // The error list the file above leaves.
    static Rows rejected() {
        return {{"Istniejący rekord", "8301", "K1", "Stół Dębowy"}, {"Pusty rekord", "", "", ""}};
    }

    // The tab's "Wygeneruj raport" answered "TAK", then "CSV": the file read back.
    Rows csvReport(QPushButton* button, const QString& reportName) {
        InTemporaryDirectory cwd;
        dialogs_.expectQuestion(kGenerateReport, true)
            .expectQuestion(kReportForm, false, kReportFormCaptions)
            .expectInformation(kCsvSaved + QStringLiteral("\r\n") +
                               QDir::toNativeSeparators(cwd.path()));
        QTest::mouseClick(button, Qt::LeftButton);
        dialogs_.verify();
        return readReportCsv(cwd.filePath(reportName + QStringLiteral(".csv")));
    }

    QTemporaryDir files_;
    inline static TestDatabase* db_ = nullptr;
};

} // namespace qm::test
