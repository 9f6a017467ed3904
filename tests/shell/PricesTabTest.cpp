// The "Popraw Ceny" tab: the article list refreshed, sorted by a click on a heading, a row chosen
// by a click and its price corrected. What reached the database is read back as SYSDBA.
#include "CatalogueTabsHarness.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

TEST_F(CatalogueWindowTest, PriceOfTheRowChosenInTheSortedListIsCorrected) {
    open(*db_);
    show(false);
    clickTab(*window_, window_->cxModifyPricesTabSheet);
    EXPECT_TRUE(shownRows(window_->cxModifyPricesGrid).isEmpty()) << "filled only on request";
    QTest::mouseClick(window_->RefreshDataButton, Qt::LeftButton);
    const GridTable& articles = window_->articlesTable();
    const auto shownRowOf = [this](const QString& odwoId) {
        return int(qm::test::column(shownRows(window_->cxModifyPricesGrid), 0).indexOf(odwoId));
    };
    ASSERT_GE(shownRowOf(QStringLiteral("8502")), 0);
    EXPECT_EQ(shownRows(window_->cxModifyPricesGrid).at(shownRowOf(QStringLiteral("8503"))),
              (QStringList{"8503", "P3", "Ława Orzech", "", "", "", "4", "", "", "10,00", "12,3"}));

    // Sorted by the name, the article 8502 ("Biurko Jesion") stands elsewhere than in the list.
    clickHeading(window_->cxModifyPricesGrid, 2);
    const int chosen = shownRowOf(QStringLiteral("8502"));
    ASSERT_GE(chosen, 0);
    int inGrid = -1;
    for (int r = 0; r < articles.rows(); ++r)
        if (articles.text(r, 0) == QLatin1String("8502"))
            inGrid = r;
    ASSERT_NE(chosen, inGrid) << "the sort should move the article";
    clickRow(window_->cxModifyPricesGrid, chosen);

    dialogs_
        .expectQuestion(QStringLiteral("Czy na pewno zmodyfikować cenę wybranego produktu?"), true)
        .expectInput(QStringLiteral("Proszę podać nową cenę"), QStringLiteral("Nowa cena: "),
                     QStringLiteral("12.50"))
        .expectQuestion(
            QStringLiteral("Czy na pewno zastąpić starą cenę wybranego produktu przez nową?"),
            true);
    QTest::mouseClick(window_->ModifyPriceButton, Qt::LeftButton);
    dialogs_.verify();
    EXPECT_EQ(stored(8501, 8503),
              (QStringList{"8501|P1|Szafa Buk|100.00", "8502|P2|Biurko Jesion|12.50",
                           "8503|P3|Ława Orzech|10.00"}));
    const QStringList row = shownRows(window_->cxModifyPricesGrid).at(shownRowOf("8502"));
    EXPECT_EQ(row.mid(0, 3), (QStringList{"8502", "P2", "Biurko Jesion"}));
    EXPECT_EQ(row.mid(9), (QStringList{"12.50", "15,38"}));

    // The list's report holds what the view shows, in its order.
    const Rows shown = shownRows(window_->cxModifyPricesGrid);
    const Rows csv = csvReport(window_->GenerateReportInModifyPriceModeButton,
                               QStringLiteral("QXR_Wszystkie_artykuly_znajdujace_sie_w_bazie"));
    ASSERT_FALSE(csv.isEmpty());
    EXPECT_EQ(csv.first(), shownCaptions(window_->cxModifyPricesGrid));
    EXPECT_EQ(csv.mid(1), shown);
}

} // namespace
