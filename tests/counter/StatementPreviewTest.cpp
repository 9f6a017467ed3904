// The statement against the real server: the question and the output dialog, the PDF file read
// back with poppler, the preview with its header and footer lines, and that producing a
// statement writes nothing.
#include "counter/StatementPreview.h"
#include "core/GridTable.h"
#include "counter/Statement.h"
#include "db/Catalogue.h"
#include "db/DbError.h"
#include "db/DeploymentSettings.h"
#include "db/Params.h"
#include "printing/PdfOutput.h"
#include "support/Poppler.h"
#include "support/ScriptedDialogs.h"
#include "support/StatementEmployer.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm::counter;
using qm::ReportOutput;
using qm::test::ScriptedDialogs;
using qm::test::TestDatabase;

namespace {

// Every scripted run starts with this question. Answering no ends generation at once: in the
// refusal test only this dialog is shown and no progress is reported.
const QString kQuestion =
    QStringLiteral("Czy na pewno wygenerować oświadczenie dla obecnych zakupów?");
// The statement's title: its output dialog's, its document's and the name its save dialog
// suggests, in the working directory with the PDF filter.
const QString kTitle = QStringLiteral("OŚWIADCZENIE");
// This filter goes to each save-dialog expectation along with the working directory and the title
// suggested as the file name.
const QString kPdfFilter = QStringLiteral("PDF Document (*.pdf)|*.pdf;");

// The scripted dialogs, keeping every progress report as well.
class Dialogs : public ScriptedDialogs {
public:
    // Records each progress report as a (done, total) pair instead of showing it. The tests then
    // check the whole sequence: {0,1} then {1,1} for a produced statement, nothing after a
    // refusal, and (1,1) last after a failure.
    void progress(const QString&, int done, int total) override {
        progressReports.emplace_back(done, total);
    }
    std::vector<std::pair<int, int>> progressReports;
};

// Sets only the destination and the copy count and leaves the other fields at their defaults. The
// printer case passes 3 copies, which expectPrint then expects as well.
ReportOutput output(ReportOutput::Destination destination, int copies = 1) {
    ReportOutput o;
    o.destination = destination;
    o.copies = copies;
    return o;
}

// The database is shared by the whole suite, while each test gets a fresh connection, catalogue
// and temporary folder. Key 8101 holds two articles under different names, so one key can stand
// behind two basket rows.
class StatementOutputTest : public ::testing::Test {
protected:
    // The suite creates the database once, so the three articles are seen by every test. Purchases
    // recorded and cancelled by one test also stay for the tests that run after it.
    static void SetUpTestSuite() {
        db_ = new TestDatabase(QStringLiteral("statement"));
        db_->sql(QStringLiteral("INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                                "(8101, 'SF-1', 'Sofa Łódź', 1, 1299);\n"
                                "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                                "(8101, 'SF-2', 'Fotel Łódź', 3, 499.5);\n"
                                "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                                "(8102, 'KM-1', 'Komoda Żuraw', 2, 650);\n"));
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    // The connection is opened before the catalogue that refers to it is built. connection_ is
    // declared before catalogue_, so the catalogue is destroyed first.
    void SetUp() override {
        connection_ = std::make_unique<qm::db::Connection>(db_->settings());
        connection_->open();
        catalogue_ = std::make_unique<qm::db::Catalogue>(*connection_);
    }

    // Everything the program could have changed: the articles and the purchases.
    static QString snapshot() {
        // Both selects go out as one script and their combined text output is compared whole. A
        // changed amount, a new purchase or a filled CANCELLED_AT therefore alters the snapshot.
        return db_->query(QStringLiteral(
            "SELECT ARTICLE_ID, ODWO_ID, NAME, AMOUNT, PRICE FROM ARTICLES ORDER BY ARTICLE_ID;\n"
            "SELECT ORDER_ID, USER_ID, ARTICLE_ID, LABEL, NAME, PURCHASED_AT, CANCELLED_AT "
            "FROM PURCHASES ORDER BY ORDER_ID;"));
    }
    // The server's date as the statement writes it.
    static QString serverDateLine() {
        // The output is the column heading D followed by the date. simplified() collapses the
        // whitespace and section(' ', 1, 1) takes the second word, the date itself.
        const QString out =
            db_->query(QStringLiteral("SELECT CURRENT_DATE AS D FROM RDB$DATABASE;"));
        const QDate date = QDate::fromString(out.simplified().section(QLatin1Char(' '), 1, 1),
                                             QStringLiteral("yyyy-MM-dd"));
        // Formats the date together with the place name from the same settings the generator
        // reads.
        return statementDateLine(db_->settings().placeName, date);
    }
    // Records a purchase for worker 901 through the program's own purchase procedure. The key is
    // passed as text, just as a scanned label gives it.
    void purchase(const QString& odwo, const QString& label, const QString& name) {
        auto& p = catalogue_->ibcspWorkersPurchase;
        p.set(qm::db::in::WorkersPurchase::I_USER_ID, 901);
        p.set(qm::db::in::WorkersPurchase::I_ODWO_ID, odwo);
        p.set(qm::db::in::WorkersPurchase::I_LABEL, label);
        p.set(qm::db::in::WorkersPurchase::I_NAME, name);
        p.execute();
    }
    // Every generation uses A4 and the fixture basket. The settings supply the place and the
    // employer for the header.
    void generate(Dialogs& dialogs) {
        GenerateReportForSellButtonClick(dialogs, *catalogue_, basket_, db_->settings(),
                                         QPageSize(QPageSize::A4));
    }

    static TestDatabase* db_;
    std::unique_ptr<qm::db::Connection> connection_;
    std::unique_ptr<qm::db::Catalogue> catalogue_;
    QTemporaryDir dir_;
    // The first two entries share the label 12/8101/01, so the statement must list one row per
    // entry, not one row per label.
    StatementEntries basket_ = {{QStringLiteral("Sofa Łódź"), QStringLiteral("12/8101/01")},
                                {QStringLiteral("Fotel Łódź"), QStringLiteral("12/8101/01")},
                                {QStringLiteral("Komoda Żuraw"), QStringLiteral("8102")}};
};

TestDatabase* StatementOutputTest::db_ = nullptr;

TEST_F(StatementOutputTest, PdfFileHoldsTheWholeStatementOnOnePageWithItsFontsEmbedded) {
    const QString path = dir_.filePath(QStringLiteral("oswiadczenie.pdf"));
    Dialogs dialogs;
    // The expectations must arrive in this order: the question, the output dialog returning File,
    // then the save dialog returning path.
    dialogs.expectQuestion(kQuestion, true)
        .expectOutput(kTitle, output(ReportOutput::Destination::File))
        .expectSaveFile(QDir::currentPath(), kPdfFilter, kTitle, path);
    // The statement is dated by the server: the day before or after it was generated.
    const QString dateLineBefore = serverDateLine();
    generate(dialogs);
    const QString dateLineAfter = serverDateLine();
    dialogs.verify();
    // A one-page statement reports progress 0 of 1 before it starts and 1 of 1 when it is done.
    EXPECT_EQ(dialogs.progressReports, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));

    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(qm::test::pdfPages(path), 1);
    EXPECT_EQ(qm::test::pdfTitle(path).toStdString(), "OŚWIADCZENIE");
    const QString text = qm::test::pdfText(path);
    EXPECT_TRUE(text.contains(dateLineBefore) || text.contains(dateLineAfter))
        << dateLineBefore.toStdString() << "\n"
        << text.toStdString();
    for (const QString& expected :
         {QStringLiteral("Do Pracodawcy:"), QStringLiteral("QXR Sp. z o.o."),
          QStringLiteral("ul. Fabryczna 7"), QStringLiteral("43-385 Jasienica"),
          QStringLiteral("OŚWIADCZENIE"),
          QStringLiteral("W związku z zakupem od Pracodawcy następujących mebli:"),
          QStringLiteral("NAZWA"), QStringLiteral("ETYKIETA"), QStringLiteral("Sofa Łódź"),
          QStringLiteral("Fotel Łódź"), QStringLiteral("12/8101/01"),
          QStringLiteral("Komoda Żuraw"), QStringLiteral("oświadczam, iż:"),
          QStringLiteral("- meble kupuję na potrzeby własne,"),
          QStringLiteral("serwisach lub portalach aukcyjnych."),
          QStringLiteral("(czytelny podpis)")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();

    // Each reported font must be embedded. The names are sorted before the comparison so the order
    // of the listing does not matter, and exactly two faces, regular and bold, must appear.
    const auto fonts = qm::test::pdfFonts(path);
    QStringList names;
    for (const auto& font : fonts) {
        EXPECT_TRUE(font.embedded) << font.name.toStdString();
        names << font.name;
    }
    names.sort();
    EXPECT_EQ(names.join(QLatin1Char(',')).toStdString(), "LiberationSans,LiberationSans-Bold");
}

TEST_F(StatementOutputTest, PreviewDocumentWritesOnePageInArialAndTimesFaces) {
    qm::GridTable basketView(
        {{QStringLiteral("NAZWA"), 435, false}, {QStringLiteral("ETYKIETA"), 340, false}});
    for (int i = 1; i <= 120; ++i) {
        const int row = basketView.appendRow();
        basketView.setText(row, 0, QStringLiteral("Krzesło Ćma %1").arg(i));
        // The label number is zero-padded to three digits: i = 7 gives 12/9007/01 and i = 120
        // gives 12/9120/01.
        basketView.setText(row, 1, QStringLiteral("12/9%1/01").arg(i, 3, 10, QLatin1Char('0')));
    }
    const auto doc = statementPreviewDocument(basketView, db_->settings());
    // A long basket is shrunk to fit between the header and the footer of one page.
    ASSERT_EQ(doc->pageCount(), 1);
    // A scale below 1 shows that the 120 rows were shrunk to fit, where a single row keeps scale
    // 1.
    EXPECT_LT(doc->scale(), 1);
    const QString path = dir_.filePath(QStringLiteral("podglad.pdf"));
    qm::printing::writePdf(*doc, path);
    EXPECT_EQ(qm::test::pdfPages(path), 1);
    const QString text = qm::test::pdfText(path);
    // The header lines are fixed text, as the exact-lines test below shows. The date line here is
    // therefore a constant, unlike the server-dated line of a generated statement.
    for (const QString& expected :
         {QStringLiteral("Jasienica, dnia 12 października 2019 r."),
          QStringLiteral("Do Pracodawcy:"), QStringLiteral("ul. Fabryczna 7"),
          QStringLiteral("OŚWIADCZENIE"), QStringLiteral("Krzesło Ćma 1"),
          QStringLiteral("Krzesło Ćma 120"), QStringLiteral("12/9120/01"),
          QStringLiteral("- meble kupuję na potrzeby własne,"),
          QStringLiteral("(czytelny podpis)")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
    // The word boundaries limit the check to a standalone page number such as 1/1, which the
    // preview must not add.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\b1/1\\b"))));
    QStringList names;
    for (const auto& font : qm::test::pdfFonts(path)) {
        EXPECT_TRUE(font.embedded) << font.name.toStdString();
        names << font.name;
    }
    // The same face may be listed more than once, so duplicates are removed before sorting. What
    // remains must be exactly one sans and one serif face.
    names.removeDuplicates();
    names.sort();
    EXPECT_EQ(names.join(QLatin1Char(',')).toStdString(), "LiberationSans,LiberationSerif");
}

TEST_F(StatementOutputTest, ProducingStatementsWritesNothingBeforeOrAfterACancelledPurchase) {
    // Two standing purchases give the first round something that must stay unchanged, and give the
    // second round a row it can cancel.
    purchase(QStringLiteral("8101"), QStringLiteral("12/8101/01"), QStringLiteral("Sofa Łódź"));
    purchase(QStringLiteral("8102"), QStringLiteral("8102"), QStringLiteral("Komoda Żuraw"));
    qm::GridTable basketView(
        {{QStringLiteral("NAZWA"), 435, false}, {QStringLiteral("ETYKIETA"), 340, false}});
    for (const auto& [name, label] : basket_) {
        const int row = basketView.appendRow();
        basketView.setText(row, 0, name);
        basketView.setText(row, 1, label);
    }

    // Every way of producing a statement, twice over.
    auto produceAll = [&] {
        // A fresh Dialogs in each round starts a new expectation script and an empty progress
        // record.
        Dialogs dialogs;
        QStringList listed;
        // The three generations choose preview, printer with 3 copies and file in turn. The final
        // expectPreview belongs to showStatementPreview below, not to the file output.
        dialogs.expectQuestion(kQuestion, true)
            .expectOutput(kTitle, output(ReportOutput::Destination::Preview))
            .expectPreview(kTitle,
                           [&](const qm::PrintableDocument& doc) {
                               const auto& drawn =
                                   dynamic_cast<const qm::printing::DrawnDocument&>(doc);
                               // Drawn rows 19 to 21 are read as the table body. Only the first
                               // round's preview fills listed, so it must hold the three entries
                               // exactly once.
                               for (const auto& t : drawn.texts())
                                   if (t.row >= 19 && t.row <= 21)
                                       listed << t.text;
                           })
            .expectQuestion(kQuestion, true)
            .expectOutput(kTitle, output(ReportOutput::Destination::Printer, 3))
            .expectPrint(kTitle, 3)
            .expectQuestion(kQuestion, true)
            .expectOutput(kTitle, output(ReportOutput::Destination::File))
            .expectSaveFile(QDir::currentPath(), kPdfFilter, kTitle,
                            dir_.filePath(QStringLiteral("s.pdf")))
            .expectPreview(kTitle);
        for (int i = 0; i < 3; ++i)
            generate(dialogs);
        showStatementPreview(dialogs, basketView, db_->settings());
        dialogs.verify();
        // Names and labels alternate in the order they are drawn, and the shared label appears
        // once for each of its two entries.
        EXPECT_EQ(listed.join(QLatin1Char('|')).toStdString(),
                  "Sofa Łódź|12/8101/01|Fotel Łódź|12/8101/01|Komoda Żuraw|8102");
        // Producing statements must leave no save transaction open.
        EXPECT_FALSE(connection_->transactionActive(qm::db::TransactionRole::OnlySave));
    };

    const QString before = snapshot();
    produceAll();
    EXPECT_EQ(snapshot(), before);

    // The lowest ORDER_ID is the sofa bought first. section(' ', 1, 1) takes the number that
    // follows the heading O.
    const QString order =
        db_->query(QStringLiteral("SELECT MIN(ORDER_ID) AS O FROM PURCHASES;")).simplified();
    auto& rollback = catalogue_->ibcspRollbackWorkerPurchase;
    rollback.set(qm::db::in::RollbackWorkerPurchase::I_ORDER_ID,
                 order.section(QLatin1Char(' '), 1, 1).toInt());
    rollback.set(qm::db::in::RollbackWorkerPurchase::I_ODWO_ID, 8101);
    rollback.set(qm::db::in::RollbackWorkerPurchase::I_NAME, QStringLiteral("Sofa Łódź"));
    rollback.execute();
    const QString cancelled = snapshot();
    // The cancellation has to change the snapshot; otherwise the second round would not compare
    // against a different state.
    ASSERT_NE(cancelled, before);

    produceAll();
    EXPECT_EQ(snapshot(), cancelled);
}

TEST_F(StatementOutputTest, RefusingAtAnyDialogProducesNothing) {
    struct Case {
        const char* what;
        bool yes;
        std::optional<ReportOutput> chosen;
        bool asksOutput;
        bool asksFile;
    };
    // The save dialog opens on the working directory: here an empty folder of the test's own,
    // which a refused statement leaves empty.
    struct BackHome {
        QString dir;
        ~BackHome() { QDir::setCurrent(dir); }
    } backHome{QDir::currentPath()};
    // The save dialog opens on the working directory, so it is pointed at the test's empty folder,
    // where any leftover file would show.
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    // An empty chosen output stands for a cancelled output dialog, and the empty path returned by
    // the save dialog stands for a cancelled save dialog.
    const Case cases[] = {
        {"NIE to the question", false, std::nullopt, false, false},
        {"output dialog cancelled", true, std::nullopt, true, false},
        {"save dialog cancelled", true, output(ReportOutput::Destination::File), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dialogs dialogs;
        dialogs.expectQuestion(kQuestion, c.yes);
        if (c.asksOutput)
            dialogs.expectOutput(kTitle, c.chosen);
        if (c.asksFile)
            dialogs.expectSaveFile(QDir::currentPath(), kPdfFilter, kTitle, QString());
        generate(dialogs);
        dialogs.verify();
        // The count is one dialog for the question plus each dialog reached. For example, a
        // cancelled save dialog gives 1 + 1 + 1 = 3.
        EXPECT_EQ(dialogs.shown().size(), 1u + c.asksOutput + c.asksFile);
        // Every refusal happens before any progress is reported.
        EXPECT_TRUE(dialogs.progressReports.empty());
        EXPECT_EQ(
            QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }
}

TEST_F(StatementOutputTest, FailuresReachTheErrorReportWithTheProgressClosedAndNothingShown) {
    struct Case {
        const char* what;
        QString path;
        bool disconnect;
        const char* error;
    };
    // A closed connection leaves the server date unreadable, and a path inside the missing
    // subfolder brak cannot be written.
    const Case cases[] = {
        {"server date unreadable", dir_.filePath(QStringLiteral("a.pdf")), true,
         "Brak połączenia z bazą danych."},
        {"file cannot be written", dir_.filePath(QStringLiteral("brak/b.pdf")), false,
         "Nie można zapisać pliku"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The connection is closed only for its own case and reopened at the end of that case, so
        // the next case has a working connection.
        if (c.disconnect)
            connection_->close();
        Dialogs dialogs;
        dialogs.expectQuestion(kQuestion, true)
            .expectOutput(kTitle, output(ReportOutput::Destination::File))
            .expectSaveFile(QDir::currentPath(), kPdfFilter, kTitle, c.path)
            .expectError(QString::fromUtf8(c.error));
        // runGuarded returns false when the handler throws, and the error then reaches the
        // scripted error report.
        EXPECT_FALSE(qm::runGuarded(dialogs, [&] { generate(dialogs); }));
        dialogs.verify();
        // Progress was already reported before the failure, and its last report must read 1 of 1.
        ASSERT_FALSE(dialogs.progressReports.empty());
        EXPECT_EQ(dialogs.progressReports.back(), std::make_pair(1, 1));
        // A failed generation leaves no file, not even a partial one.
        EXPECT_FALSE(QFile::exists(c.path));
        if (c.disconnect)
            connection_->open();
    }
}

TEST(StatementPreview, HeaderAndFooterLinesExactly) {
    auto blanks = [](int n) { return std::string(size_t(n), ' '); };
    // Repeats U+2026, the single-character horizontal ellipsis, n times.
    auto ellipses = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "\u2026";
        return s;
    };
    // The header runs to thirteen lines, with leading spaces indenting the place-and-date line,
    // the addressee block and the title.
    const std::vector<std::string> header = {
        blanks(82) + "Jasienica, dnia 12 października 2019 r.",
        "",
        "",
        blanks(96) + "Do Pracodawcy:",
        blanks(96) + "QXR Sp. z o.o.",
        blanks(96) + "ul. Fabryczna 7",
        blanks(96) + "43-385 Jasienica",
        "",
        "",
        blanks(18),
        blanks(64) + "OŚWIADCZENIE",
        "",
        "W związku z zakupem od Pracodawcy następujących mebli:",
    };
    // The line breaks after "internetowych " keep its trailing space. The signature line is built
    // from 16 ellipses, a dot, 4 ellipses, two dots, 46 spaces and then the caption.
    const std::vector<std::string> footer = {
        "oświadczam, iż:",
        "- wiem, że zakupione meble nie są fabrycznie nowe i posiadają wady lub uszkodzenia,",
        "- wiem, że zakupione meble są meblami poreklamacyjnymi i nie są objęte gwarancją,",
        "- meble kupuję na potrzeby własne,",
        "- zobowiązuję się do nieodsprzedania mebli osobie trzeciej, w szczególności na "
        "internetowych ",
        "serwisach lub portalach aukcyjnych.",
        "",
        "",
        ellipses(16) + "." + ellipses(4) + ".." + blanks(46) + "(czytelny podpis)",
        "",
    };
    // Converting to std::string lets gtest print any mismatching line readably.
    auto strings = [](const QStringList& lines) {
        std::vector<std::string> v;
        for (const QString& l : lines)
            v.push_back(l.toStdString());
        return v;
    };
    EXPECT_EQ(strings(statementPreviewHeaderLines(qm::test::statementEmployer())), header);
    EXPECT_EQ(strings(statementPreviewFooterLines()), footer);

    // The document carries them on its one page, on A4 with the statement's margins and fonts.
    qm::GridTable basketView(
        {{QStringLiteral("NAZWA"), 435, false}, {QStringLiteral("ETYKIETA"), 340, false}});
    const int row = basketView.appendRow();
    basketView.setText(row, 0, QStringLiteral("Sofa Łódź"));
    basketView.setText(row, 1, QStringLiteral("12/7001/01"));
    // A single row is enough to check the page layout, and its header and footer must equal the
    // same lists as above.
    const auto doc = statementPreviewDocument(basketView, qm::test::statementEmployer());
    ASSERT_EQ(doc->pageCount(), 1);
    EXPECT_EQ(strings(doc->headerLines(0)), header);
    EXPECT_EQ(strings(doc->footerLines(0)), footer); // no page number added
    const QPageLayout layout = doc->pageLayout();
    EXPECT_EQ(layout.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(layout.orientation(), QPageLayout::Portrait);
    // The margins are read in millimetres and compared with a tolerance of 1e-6.
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    EXPECT_NEAR(m.top(), 83.6, 1e-6);
    EXPECT_NEAR(m.bottom(), 59.5, 1e-6);
    EXPECT_NEAR(m.left(), 0.7, 1e-6);
    EXPECT_NEAR(m.right(), 0.7, 1e-6);
    const auto& s = doc->settings();
    EXPECT_NEAR(s.header.edgeMm, 5.8, 1e-9);
    EXPECT_NEAR(s.footer.edgeMm, 3.1, 1e-9);
    EXPECT_EQ(s.bandFamily.toStdString(), "Arial");
    // bandPoints / 72 * 96 converts points to pixels at 96 per inch, so 19 pixels corresponds to
    // 14.25 points.
    EXPECT_NEAR(s.bandPoints / 72 * 96, 19, 1e-9); // 19 pixels at 96 per inch
    EXPECT_EQ(s.tableFamily.toStdString(), "Times New Roman");
    EXPECT_DOUBLE_EQ(s.tablePoints, 8);
    ASSERT_EQ(doc->columns().size(), 2u);
    EXPECT_EQ(doc->columns()[0].width, 435);
    EXPECT_EQ(doc->columns()[1].width, 340);
    EXPECT_EQ(doc->rows(), (std::vector<QStringList>{
                               {QStringLiteral("Sofa Łódź"), QStringLiteral("12/7001/01")}}));
    // One row fits on the page, so the document is not shrunk.
    EXPECT_DOUBLE_EQ(doc->scale(), 1);
}

} // namespace
