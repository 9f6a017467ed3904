// A lookup that does not end by clearing the label field, on the real window with the keys as a
// keyboard-emulating scanner types them: the field keeps the label selected, so the next scan
// replaces it, and the basket and the purchase take exactly the label scanned.
#include "WindowHarness.h"
#include "counter/HeldWrites.h"
#include "support/Relay.h"
#include "ui/GridView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace qm;
using qm::test::choose;
using qm::test::enter;
using qm::test::TestDatabase;
using qm::test::type;

namespace {

// Each text must match what the scripted dialogs receive.
const QString kStatementQuestion =
    QStringLiteral("Czy wygenerować oświadczenie dla obecnych zakupów?");
const QString kFinish = QStringLiteral("Czy zakończyć obecne zakupy?");
const QString kLostAdvice =
    QStringLiteral("Połączenie z serwerem bazy danych zostało przerwane. Sprawdź sieć i serwer "
                   "bazy danych, a potem powtórz czynność.");

class ScanAfterFailureTest : public qm::test::WindowFixture {
protected:
    // The database is built once for the suite. The procedure is replaced so that key 8409 returns
    // its row with an article count of 0, while 8401 counts normally.
    static void SetUpTestSuite() {
        db_ = new TestDatabase(QStringLiteral("scanfailure"));
        // Key 8409 is found, but its lookup reports no article row.
        db_->sql(QStringLiteral(
            "INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (1301, 'Jan');\n"
            "INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (1302, 'Ewa');\n"
            "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
            "(8401, 'A1', 'Sofa Bari', 5, 1299);\n"
            "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
            "(8409, 'B1', 'Regał Malmo', 5, 300);\n"
            "SET TERM ^ ;\n"
            "ALTER PROCEDURE GET_PRODUCT_INFO (I_LABEL INTEGER) RETURNS ("
            "COUNT_AMOUNT_OF_ARTICLES INTEGER, ODWO_ID_TO_RETURN INTEGER, CODE_TO_RETURN "
            "VARCHAR(50), NAME_TO_RETURN VARCHAR(100), NAME_OF_FABRIC_TO_RETURN VARCHAR(80), "
            "NAME_OF_CORPUS_TO_RETURN VARCHAR(80), AMOUNT_TO_RETURN INTEGER, QBM_TO_RETURN "
            "NUMERIC(18, 2), PRICE_TO_RETURN NUMERIC(18, 2)) AS BEGIN "
            "FOR SELECT IIF(ODWO_ID = 8409, 0, COUNT(*) OVER ()), ODWO_ID, CODE, NAME, "
            "NAME_OF_FABRIC, NAME_OF_CORPUS, AMOUNT, QBM, PRICE FROM ARTICLES WHERE ODWO_ID = "
            ":I_LABEL ORDER BY ARTICLE_ID INTO :COUNT_AMOUNT_OF_ARTICLES, :ODWO_ID_TO_RETURN, "
            ":CODE_TO_RETURN, :NAME_TO_RETURN, :NAME_OF_FABRIC_TO_RETURN, "
            ":NAME_OF_CORPUS_TO_RETURN, :AMOUNT_TO_RETURN, :QBM_TO_RETURN, :PRICE_TO_RETURN "
            "DO SUSPEND; END^\n"
            "SET TERM ; ^\n"));
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    // The window reaches the server through the relay, with a short deadline.
    void SetUp() override {
        // Swapping in the relay's port routes every request through the relay. The 2 s timeout is
        // what held answers go past.
        db::DeploymentSettings settings = db_->settings();
        settings.port = QString::number(relay_.port());
        settings.timeoutSeconds = 2;
        session_ = std::make_unique<shell::Session>(settings, dialogs_);
        session_->ibcdbQXR().setWaitNoticeAfter(300);
        window_ = std::make_unique<shell::TfMainPanel>(*session_);
        // The connection is opened before the window is shown.
        window_->openConnection();
        show(true);
    }
    // Types the label and ends it with Enter, the way a keyboard-emulating scanner does.
    void scan(const QString& label) {
        type(window_->ProductIDEdit, label);
        enter(window_->ProductIDEdit);
    }
    // Each row reads "column0|column1", for example "Sofa Bari|66/8401/02".
    QStringList basketShown() const {
        QStringList rows;
        QAbstractItemModel* m = window_->cxSummaryGridDBTableView1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->index(r, 0).data().toString() + QLatin1Char('|') +
                        m->index(r, 1).data().toString();
        return rows;
    }

    static TestDatabase* db_;
    // The relay forwards to port 3050 on loopback. It is a member, so it exists before `SetUp`
    // reads its port.
    qm::test::Relay relay_{3050};
};

TestDatabase* ScanAfterFailureTest::db_ = nullptr;

TEST_F(ScanAfterFailureTest, NextScanReplacesTheLabelOfALookupThatFailed) {
    enum class Failure { ServerHeldPastTheDeadline, FoundWithoutArticleRows };
    const struct {
        const char* what;
        Failure failure;
        QString first;  // the scan that fails
        QString second; // the scan after it
        int worker;
    } cases[] = {
        {"the server held past the deadline, the same label again",
         Failure::ServerHeldPastTheDeadline, "66/8401/02", "66/8401/02", 1301},
        {"a key found without article rows, then another label", Failure::FoundWithoutArticleRows,
         "66/8409/02", "66/8401/03", 1302},
    };
    // Both cases run in turn on one window. Each case closes its purchase, so the next one starts
    // empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the purchase, so the check at the end expects exactly one added row.
        const QStringList before = qm::test::standingOfKey(*db_, 8401);
        choose(window_->SellRadioButton);
        type(window_->WorkerIDEdit, QString::number(c.worker));
        enter(window_->WorkerIDEdit);

        // With answers held, the lookup cannot finish within the 2 s deadline, and the
        // connection-lost advice must appear.
        if (c.failure == Failure::ServerHeldPastTheDeadline) {
            relay_.holdAnswers(true);
            dialogs_.expectError(kLostAdvice);
        }
        scan(c.first);
        // Released before `verify`, so the second scan and the finalising are answered.
        relay_.holdAnswers(false);
        dialogs_.verify();
        // The failed label stays in the field, wholly selected, so the scanner's next characters
        // replace it rather than append to it.
        EXPECT_EQ(window_->ProductIDEdit->text(), c.first);
        EXPECT_EQ(window_->ProductIDEdit->selectedText(), c.first);
        EXPECT_TRUE(basketShown().isEmpty());

        scan(c.second);
        // In the second case, the basket shows "Sofa Bari|66/8401/03": only the new label, not one
        // joined to the failed one.
        EXPECT_EQ(basketShown(), QStringList{QStringLiteral("Sofa Bari|") + c.second});
        EXPECT_TRUE(window_->ProductIDEdit->text().isEmpty());
        // The statement is declined, then finishing is confirmed.
        dialogs_.expectQuestion(kStatementQuestion, false).expectQuestion(kFinish, true);
        QTest::mouseClick(window_->FinalizeSellButton, Qt::LeftButton);
        dialogs_.verify();
        // Example for the second case: one row, "1302|66/8401/03|Sofa Bari", is added to the
        // standing of key 8401.
        EXPECT_EQ(qm::test::standingOfKey(*db_, 8401),
                  before + QStringList{QString::number(c.worker) + QLatin1Char('|') + c.second +
                                       QStringLiteral("|Sofa Bari")});
    }
}

} // namespace
