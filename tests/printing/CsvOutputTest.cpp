// The CSV files of the grids, byte for byte and read back by a real CSV reader.
#include "printing/CsvOutput.h"
#include "core/GridTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm::printing;

namespace {

using Rows = std::vector<QStringList>;

// Builds a grid with one column per caption, each 100 wide with the flag false, and fills cells
// left to right. A row shorter than the captions leaves its last cells never written: {"y"} under
// A, B, C leaves B and C unset, and the first test expects `""` for each.
std::unique_ptr<qm::GridTable> grid(const QStringList& captions, const Rows& rows) {
    std::vector<qm::GridColumn> columns;
    for (const QString& c : captions)
        columns.push_back({c, 100, false});
    auto g = std::make_unique<qm::GridTable>(std::move(columns));
    for (const QStringList& cells : rows) {
        const int row = g->appendRow();
        for (int c = 0; c < cells.size(); ++c)
            g->setText(row, c, cells[c]);
    }
    return g;
}

std::vector<int> gridOrder(const qm::GridTable& g) {
    return g.displayOrder();
}

// Reads the file as raw bytes, so the comparison covers the BOM, the quotes and every CR LF
// exactly. A failed open is reported with the path.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Each expected file is the UTF-8 BOM, then each value in double quotes, values joined by ';' and
// lines by CR LF, with no break after the last line.
TEST(CsvOutput, EveryByteOfTheFile) {
    const QByteArray bom("\xEF\xBB\xBF");
    struct Case {
        const char* what;
        QStringList captions;
        Rows rows;
        QByteArray expected;
    };
    const Case cases[] = {
        {"no rows: the caption line only, no line break",
         {"NAZWA", "ETYKIETA"},
         {},
         bom + "\"NAZWA\";\"ETYKIETA\""},
        {"rows after CR LF, none after the last",
         {"A", "B"},
         {{"1", "2"}, {"3", "4"}},
         bom + "\"A\";\"B\"\r\n\"1\";\"2\"\r\n\"3\";\"4\""},
        {"empty and never written cells are two quotes",
         {"A", "B", "C"},
         {{"", "x"}, {"y"}},
         bom + "\"A\";\"B\";\"C\"\r\n\"\";\"x\";\"\"\r\n\"y\";\"\";\"\""},
        {"inner quotes doubled; separators and line breaks stay inside the quotes",
         {"OPIS"},
         {{"Szafa \"Lena\""}, {"a;b"}, {"wiersz 1\r\nwiersz 2"}, {"\""}},
         bom + "\"OPIS\"\r\n\"Szafa \"\"Lena\"\"\"\r\n\"a;b\"\r\n\"wiersz 1\r\nwiersz "
               "2\"\r\n\"\"\"\""},
        {"Polish letters in UTF-8",
         {"ULICA"},
         {{QStringLiteral("Żółkiewskiego 5, Łódź")}},
         bom + "\"ULICA\"\r\n\"" + QStringLiteral("Żółkiewskiego 5, Łódź").toUtf8() + "\""},
    };
    // One directory and one file name serve every case, so each writeCsv must replace the file; if
    // it appended, a later case would carry the earlier bytes.
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto g = grid(c.captions, c.rows);
        const QString path = dir.filePath(QStringLiteral("raport.csv"));
        writeCsv(path, *g, gridOrder(*g));
        EXPECT_EQ(readAll(path), c.expected);
    }
}

// The values a listing keeps as the server sent them are written as the client's texts of them.
TEST(CsvOutput, KeptValuesAsTheClientShowsThem) {
    qm::GridTable g({{QStringLiteral("ID"), 80, false},
                     {QStringLiteral("CENA"), 80, false},
                     {QStringLiteral("DATA"), 80, false},
                     {QStringLiteral("CZAS"), 80, false},
                     {QStringLiteral("QBM"), 80, false}});
    const int row = g.appendRow();
    g.setWhole(row, 0, -7001);
    // The decimal is (-5, -2), meaning -5 × 10^-2, which is written "-0,05" with a comma. The
    // second row's (129900, -2) keeps two places as "1299,00".
    g.setDecimal(row, 1, -5, -2);
    g.setDate(row, 2, QDate(2024, 3, 1));
    // The milliseconds are dropped in the file: 23:59:59.999 is written "31.12.1899 23:59:59".
    g.setTimestamp(row, 3, QDate(1899, 12, 31), QTime(23, 59, 59, 999));
    g.setReal(row, 4, 0.25);
    const int second = g.appendRow();
    g.setDecimal(second, 1, 129900, -2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lista.csv"));
    // The second row sets only CENA, so its other four cells are written as `""`.
    writeCsv(path, g, {0, 1});
    EXPECT_EQ(readAll(path),
              QByteArray("\xEF\xBB\xBF\"ID\";\"CENA\";\"DATA\";\"CZAS\";\"QBM\"\r\n"
                         "\"-7001\";\"-0,05\";\"01.03.2024\";\"31.12.1899 23:59:59\";"
                         "\"0,25\"\r\n\"\";\"1299,00\";\"\";\"\";\"\""));
}

TEST(CsvOutput, NumbersAsTheGridShowsThemAndRowsInTheGivenOrder) {
    qm::GridTable g(
        {{QStringLiteral("NAZWA"), 100, false}, {QStringLiteral("CENA_Z_VAT"), 80, true}});
    // The rows are appended Komoda first, then Regał. The order {1, 0} writes Regał first. Numbers
    // keep the grid's own text: 1299.5 becomes "1299,5", not padded to two places as the decimal
    // above was.
    for (const auto& [name, price] : {std::pair{"Komoda", 1299.5}, {"Regał", 19.99}}) {
        const int row = g.appendRow();
        g.setText(row, 0, QString::fromUtf8(name));
        g.setNumber(row, 1, price);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ceny.csv"));
    writeCsv(path, g, {1, 0});
    EXPECT_EQ(readAll(path), QByteArray("\xEF\xBB\xBF\"NAZWA\";\"CENA_Z_VAT\"\r\n\"") +
                                 QStringLiteral("Regał").toUtf8() +
                                 "\";\"19,99\"\r\n\"Komoda\";\"1299,5\"");
}

// Python's csv module reads the file back: each value comes back as it was.
TEST(CsvOutput, AReadersRoundTripGivesBackEveryValue) {
    const QStringList captions{"ADRES", "ULICA", "ZAKLAD"};
    const Rows rows{
        {QStringLiteral("Poznań; os. Łokietka"), QStringLiteral("ul. \"Pod Dębem\" 7"),
         QStringLiteral("Zakład 2")},
        {QStringLiteral("linia 1\nlinia 2"), QStringLiteral("a\r\nb"), QString()},
        {QStringLiteral("\"\""), QStringLiteral(";"), QStringLiteral("ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ")},
    };
    QTemporaryDir dir;
    const auto g = grid(captions, rows);
    const QString path = dir.filePath(QStringLiteral("adresy.csv"));
    writeCsv(path, *g, gridOrder(*g));

    // Python's utf-8-sig encoding strips the BOM, and newline='' lets quoted CR LF and LF reach
    // the reader intact. Each row is printed as one JSON list of strings.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n"),
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // The caption line is followed by one line per row. The null cell in the second row comes back
    // as an empty string, and that compares equal to QString().
    ASSERT_EQ(read.size(), qsizetype(rows.size() + 1));
    EXPECT_EQ(read[0].toVariant().toStringList(), captions);
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(read[qsizetype(r + 1)].toVariant().toStringList(), rows[r]) << r;
}

} // namespace
