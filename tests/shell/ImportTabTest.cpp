// The "Import CSV" tab: the import started by its button and by the start question, and its
// report written from what its view shows. What reached the database is read back as SYSDBA.
#include "CatalogueTabsHarness.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

TEST_F(CatalogueWindowTest, ImportButtonRegistersNewArticlesAndListsTheRejectedOnes) {
    open(*db_);
    show(false);
    clickTab(*window_, window_->cxImportCSVFileToDBTabSheet);
    EXPECT_TRUE(window_->GenerateReportImportCSVButton->isEnabled());

    const QString file = articleFile(8401);
    dialogs_.clearShown();
    dialogs_.expectOpenFile(QDir::rootPath(), kCsvFilter, file).expectInformation(kWithErrors);
    QTest::mouseClick(window_->LoadCSVFileButton, Qt::LeftButton);
    dialogs_.verify();
    ASSERT_FALSE(dialogs_.shown().empty());
    EXPECT_EQ(dialogs_.shown().front().text, kOpenFileAsked);

    EXPECT_EQ(shownCaptions(window_->cxImportCSVReportGrid),
              (QStringList{"POWOD BLEDU", "ODWO_ID", "KOD", "NAZWA"}));
    EXPECT_EQ(shownRows(window_->cxImportCSVReportGrid), rejected());
    EXPECT_TRUE(window_->GenerateReportImportCSVButton->isEnabled());
    EXPECT_EQ(stored(8300, 8409),
              (QStringList{"8301|K1|Stół Dębowy|100.00", "8401|N1|Komoda Świerk|450.00",
                           "8402|N2|Regał Łoś|310.50"}));

    // The error list as the operator sorted it, under the import's report name.
    clickHeading(window_->cxImportCSVReportGrid, 1);
    const Rows shown = shownRows(window_->cxImportCSVReportGrid);
    EXPECT_EQ(shown, (Rows{rejected()[1], rejected()[0]})) << "sorted by ODWO_ID";
    const Rows csv = csvReport(window_->GenerateReportImportCSVButton,
                               QStringLiteral("QXR_Uzyskane_bledy_podczas_importu_pliku_CSV"));
    ASSERT_FALSE(csv.isEmpty());
    EXPECT_EQ(csv.first(), (QStringList{"POWOD BLEDU", "ODWO_ID", "KOD", "NAZWA"}));
    EXPECT_EQ(csv.mid(1), shown);

    // A cancelled dialog empties the list and takes the report away.
    dialogs_.expectOpenFile(QDir::rootPath(), kCsvFilter, QString())
        .expectInformation(QStringLiteral("Wybierz plik CSV"));
    QTest::mouseClick(window_->LoadCSVFileButton, Qt::LeftButton);
    dialogs_.verify();
    EXPECT_TRUE(shownRows(window_->cxImportCSVReportGrid).isEmpty());
    EXPECT_FALSE(window_->GenerateReportImportCSVButton->isEnabled());
}

TEST_F(CatalogueWindowTest, StartQuestionAnsweredYesImportsOnTheImportTab) {
    open(*db_);
    const QString file = articleFile(8411);
    dialogs_.expectQuestion(kLoadWorkers, false)
        .expectQuestion(kImport, true)
        .expectOpenFile(QDir::rootPath(), kCsvFilter, file)
        .expectInformation(kWithErrors);
    window_->show();
    qm::test::waitForStartQuestions(*window_);
    EXPECT_TRUE(QTest::qWaitFor([this] { return dialogs_.finished(); }, 5000));
    dialogs_.verify();
    EXPECT_EQ(window_->cxMainPageControl->currentWidget(), window_->cxImportCSVFileToDBTabSheet);
    EXPECT_EQ(shownRows(window_->cxImportCSVReportGrid), rejected());
    EXPECT_TRUE(window_->GenerateReportImportCSVButton->isEnabled());
    EXPECT_EQ(stored(8411, 8412),
              (QStringList{"8411|N1|Komoda Świerk|450.00", "8412|N2|Regał Łoś|310.50"}));
}

} // namespace
