// The real main window, offscreen, against the real server, with every dialog scripted.
#include "shell/TfMainPanel.h"
#include "WindowHarness.h"
#include "shell/WindowStyle.h"
#include "ui/GridView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

using namespace qm;
using qm::test::kImport;
using qm::test::kLoadWorkers;
using qm::test::ScriptedDialogs;
using qm::test::TestDatabase;
using qm::test::type;
using shell::TfMainPanel;

namespace {

// The exact close question the scripted dialogs must see each time the window is asked to close.
const QString kClose = QStringLiteral("Czy na pewno zamknąć aplikację?");

class WindowTest : public qm::test::WindowFixture {
protected:
    // One database serves the whole suite. It is created once here, and every test's window is
    // opened against it in SetUp.
    static void SetUpTestSuite() { db_ = new TestDatabase(QStringLiteral("window")); }
    static void TearDownTestSuite() {
        // db_ is a raw pointer, so it is deleted by hand and reset to nullptr.
        delete db_;
        db_ = nullptr;
    }
    void SetUp() override { open(*db_); }
    void showAnsweringNo() { show(false); }
    // Searches every descendant of the window by object name. A missing name fails the test but
    // still returns nullptr, so the caller must check for null before using the result.
    template <class W> W* find(const char* name) {
        W* w = window_->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    static TestDatabase* db_;
};

TestDatabase* WindowTest::db_ = nullptr;

TEST_F(WindowTest, FirstShowAsksBothQuestionsOnTheSaleTabOverThePaintedWindow) {
    // Starts on another tab, so the check below that the sale tab is current shows that showing
    // the window switches tabs.
    window_->cxMainPageControl->setCurrentIndex(3);
    bool exposedAtFirstQuestion = false;
    // Records whether the window was already on screen when the first dialog appeared; later
    // dialogs are ignored.
    dialogs_.onShown([&](const ScriptedDialogs::Shown&) {
        if (dialogs_.shown().size() == 1)
            exposedAtFirstQuestion =
                window_->windowHandle() && window_->windowHandle()->isExposed();
    });
    window_->show();
    // show() itself must not raise the start questions; they may only come later, once the window
    // has been painted.
    EXPECT_TRUE(dialogs_.shown().empty()) << "no question before the window has been painted";
    dialogs_.expectQuestion(kLoadWorkers, false).expectQuestion(kImport, false);
    qm::test::waitForStartQuestions(*window_);
    dialogs_.verify();
    // Clears the callback, which holds references to this test's locals, before those locals go
    // away.
    dialogs_.onShown({});
    EXPECT_TRUE(exposedAtFirstQuestion);
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Quelmora - okno główne"));
    EXPECT_EQ(window_->cxMainPageControl->currentWidget(), window_->cxSellTabSheet);
    // Checked against a fixed size.
    EXPECT_EQ(window_->size(), QSize(1507, 632));
}

TEST_F(WindowTest, TabsAndControlsCarryTheirNamesCaptionsAndFonts) {
    showAnsweringNo();
    QTabWidget* tabs = window_->cxMainPageControl;
    const QStringList captions{QStringLiteral("Sprzedaz"), QStringLiteral("Raport sprzedazy"),
                               QStringLiteral("Import CSV"), QStringLiteral("Popraw Ceny"),
                               QStringLiteral("Zamknij aplikacje")};
    const QStringList sheets{
        QStringLiteral("cxSellTabSheet"), QStringLiteral("cxReportForSellsTabSheet"),
        QStringLiteral("cxImportCSVFileToDBTabSheet"), QStringLiteral("cxModifyPricesTabSheet"),
        QStringLiteral("cxCloseAppTabSheet")};
    // ASSERT so the loop below cannot index past the five captions and sheet names.
    ASSERT_EQ(tabs->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs->tabText(i), captions[i]);
        EXPECT_EQ(tabs->widget(i)->objectName(), sheets[i]);
    }
    // For each control: its object name, its caption, and its font size in pixels.
    const struct {
        const char* name;
        const char* caption;
        int pixels;
    } controls[] = {
        {"CheckProductRadioButton", "Sprawdź produkt", 33},
        {"SellRadioButton", "Sprzedaż", 33},
        {"cxWorkerIDLabel", "ID Pracownika", 33},
        {"cxProductLabel", "Etykieta", 47},
        {"CancelCurrentSellingButton", "Anuluj zakupy", 27},
        {"DeleteCurrentSummaryPositionButton", "Usuń pozycję", 27},
        {"GenerateReportForSellButton", "Wygeneruj oświadczenie", 27},
        {"FinalizeSellButton", "Sprzedaj wybrane artykuły", 27},
        {"AllSellsRadioButton", "Wszyscy", 21},
        {"WorkerIDRadioButton", "ID Pracownika", 21},
        {"DateRangeRadioButton", "Zakres dat (od - do)", 21},
        {"GenerateReportButton", "Wygeneruj raport", 27},
        {"GenerateReportImportCSVButton", "Wygeneruj raport", 21},
        {"LoadCSVFileButton", "Zaladuj plik CSV", 21},
        {"GenerateReportInModifyPriceModeButton", "Wygeneruj raport", 27},
        {"RefreshDataButton", "Odśwież dane", 33},
        {"ModifyPriceButton", "Popraw cenę", 33},
        {"CloseAppButton", "Zamknij aplikacje", 33},
    };
    for (const auto& c : controls) {
        QWidget* w = find<QWidget>(c.name);
        // find has already reported the missing control; skipping it avoids dereferencing null.
        if (!w)
            continue;
        QString text;
        // The caption is read from a button or a label. Any other widget type leaves it empty,
        // which then fails the comparison.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        EXPECT_EQ(text, QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(w->font().pixelSize(), c.pixels) << c.name;
        EXPECT_EQ(w->font().family(), QStringLiteral("Tahoma")) << c.name;
    }
    EXPECT_EQ(find<QLineEdit>("WorkerIDEdit")->font().pixelSize(), 47);
    EXPECT_TRUE(find<QLineEdit>("WorkerIDEdit")->placeholderText().isEmpty());
    // Both date pickers must start at the same fixed date.
    EXPECT_EQ(find<QDateEdit>("DateFromTimePicker")->date(), QDate(2019, 11, 21));
    EXPECT_EQ(find<QDateEdit>("DateToTimePicker")->date(), QDate(2019, 11, 21));
    EXPECT_EQ(window_->CloseAppButton->size(), QSize(298, 57));
}

TEST_F(WindowTest, EveryButtonsCaptionFitsInsideTheButton) {
    showAnsweringNo();
    for (int tab = 0; tab < window_->cxMainPageControl->count(); ++tab) {
        // Switching to each tab and processing events lets its buttons get their final geometry
        // before they are measured.
        window_->cxMainPageControl->setCurrentIndex(tab);
        QApplication::processEvents();
        for (QPushButton* b :
             window_->cxMainPageControl->widget(tab)->findChildren<QPushButton*>()) {
            SCOPED_TRACE(b->objectName().toStdString());
            // The option mirrors the button's own state, so the style returns the same contents
            // rect it uses when painting. The auto-default flag can change that rect in some
            // styles.
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            if (b->autoDefault())
                option.features |= QStyleOptionButton::AutoDefaultButton;
            // Where the style draws the caption, centred: what is wider is cut on both sides.
            const QRect contents =
                b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
            // Every push button on every tab must be a CaptionButton; otherwise the ASSERT ends
            // the test.
            auto* fitting = dynamic_cast<shell::CaptionButton*>(b);
            ASSERT_NE(fitting, nullptr);
            const QFont drawn = fitting->captionFont();
            // The caption, in the font actually used to draw it, must fit the contents width.
            EXPECT_LE(QFontMetrics(drawn).horizontalAdvance(b->text()), contents.width())
                << b->text().toStdString();
            // Only a caption that does not fit at the button's own size is drawn smaller.
            if (QFontMetrics(b->font()).horizontalAdvance(b->text()) <= contents.width())
                EXPECT_EQ(drawn.pixelSize(), b->font().pixelSize());
            else
                EXPECT_GE(drawn.pixelSize(), b->font().pixelSize() * 3 / 4);
        }
    }
}

TEST_F(WindowTest, GridViewsShowTheirColumnsWithTheirWidths) {
    showAnsweringNo();
    const struct {
        ui::GridView* view;
        QStringList captions;
        std::vector<int> widths;
    } grids[] = {
        {window_->cxSummaryGridDBTableView1,
         {QStringLiteral("NAZWA"), QStringLiteral("ETYKIETA")},
         {435, 340}},
        {window_->cxAllSellsGrid,
         {QStringLiteral("PRACOWNIK_ID"), QStringLiteral("ETYKIETA"), QStringLiteral("ODWO_ID"),
          QStringLiteral("DATA ZAKUPU"), QStringLiteral("ADRES"), QStringLiteral("KOD_POCZTOWY"),
          QStringLiteral("ULICA"), QStringLiteral("ZAKLAD")},
         {85, 211, 147, 204, 179, 100, 221, 143}},
        {window_->cxImportCSVReportGrid,
         {QStringLiteral("POWOD BLEDU"), QStringLiteral("ODWO_ID"), QStringLiteral("KOD"),
          QStringLiteral("NAZWA")},
         {158, 115, 177, 194}},
    };
    for (const auto& g : grids) {
        // ASSERT before indexing, so the captions and widths lists cannot be read past the model's
        // columns.
        ASSERT_EQ(g.view->model()->columnCount(), g.captions.size());
        for (int i = 0; i < g.captions.size(); ++i) {
            EXPECT_EQ(g.view->model()->headerData(i, Qt::Horizontal).toString(), g.captions[i]);
            EXPECT_EQ(g.view->horizontalHeader()->sectionSize(i), g.widths[size_t(i)])
                << g.captions[i].toStdString();
        }
    }
    // The column counts of the two tables behind the window, not of the grids shown above.
    EXPECT_EQ(window_->checkTable().columns().size(), 9u);
    EXPECT_EQ(window_->articlesTable().columns().size(), 11u);
}

TEST_F(WindowTest, WorkerFieldTakesDigitsOnly) {
    showAnsweringNo();
    window_->WorkerIDEdit->setFocus();
    // The worker field drops letters, punctuation, spaces and Polish letters alike, leaving only
    // the digits "12345".
    type(window_->WorkerIDEdit, QStringLiteral("12a-3 4ż5"));
    EXPECT_EQ(window_->WorkerIDEdit->text(), QStringLiteral("12345"));
    // The label field has no such filter: slashes and letters are kept exactly as typed.
    type(window_->ProductIDEdit, QStringLiteral("12/ąb/7"));
    EXPECT_EQ(window_->ProductIDEdit->text(), QStringLiteral("12/ąb/7"));
}

TEST_F(WindowTest, FocusOrderOfTheSaleTab) {
    showAnsweringNo();
    QWidget* order[] = {window_->CheckProductRadioButton,
                        window_->SellRadioButton,
                        window_->WorkerIDEdit,
                        window_->ProductIDEdit,
                        window_->CancelCurrentSellingButton,
                        window_->DeleteCurrentSummaryPositionButton,
                        window_->FinalizeSellButton,
                        window_->cxSummaryGridDBTableView1,
                        window_->GenerateReportForSellButton};
    // Walking the focus chain from the first control meets the others in this order.
    QStringList met;
    // Walks the focus chain from the first control and records each listed widget the first time
    // it is met. The chain wraps around, so the 500-step bound ends the walk even when some widget
    // is never reached.
    QWidget* w = order[0];
    for (int steps = 0; steps < 500 && met.size() < int(std::size(order)); ++steps) {
        if (std::find(std::begin(order), std::end(order), w) != std::end(order) &&
            !met.contains(w->objectName()))
            met << w->objectName();
        w = w->nextInFocusChain();
    }
    QStringList expected;
    for (QWidget* o : order)
        expected << o->objectName();
    // A widget out of place, or one never reached, makes met differ from the listed order.
    EXPECT_EQ(met, expected);
}

TEST_F(WindowTest, CloseQuestionNoKeepsEverythingYesEnds) {
    showAnsweringNo();
    window_->ProductIDEdit->setText(QStringLiteral("12/3456"));
    dialogs_.expectQuestion(kClose, false);
    // Answering no makes close() return false. The window, its open connection and the typed label
    // all stay as they were.
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(window_->ibcdbQXR().isOpen());
    EXPECT_EQ(window_->ProductIDEdit->text(), QStringLiteral("12/3456"));

    dialogs_.expectQuestion(kClose, false);
    // The close button asks the same question as closing the window.
    QTest::mouseClick(window_->CloseAppButton, Qt::LeftButton);
    EXPECT_TRUE(window_->isVisible());

    dialogs_.expectQuestion(kClose, true);
    // Answering yes closes the window and the connection together.
    QTest::mouseClick(window_->CloseAppButton, Qt::LeftButton);
    EXPECT_TRUE(window_->closed());
    EXPECT_FALSE(window_->isVisible());
    EXPECT_FALSE(window_->ibcdbQXR().isOpen());
}

TEST_F(WindowTest, TitleBarCloseWithYesClosesTheConnection) {
    showAnsweringNo();
    dialogs_.expectQuestion(kClose, true);
    // Closing from the title bar with yes also closes the connection.
    EXPECT_TRUE(window_->close());
    EXPECT_FALSE(window_->ibcdbQXR().isOpen());
}

TEST(FirstShow, WorkerQueryThatCannotOpenIsReportedAndTheImportQuestionSkipped) {
    TestDatabase db(QStringLiteral("noworkers"));
    // A separate database whose user may not execute GET_WORKERS_DATA, so loading the workers is
    // bound to fail.
    db.sql(QStringLiteral("REVOKE EXECUTE ON PROCEDURE GET_WORKERS_DATA FROM USER QUELMORA;"));
    ScriptedDialogs dialogs;
    shell::Session session(db.settings(), dialogs);
    TfMainPanel window(session);
    // The connection is opened before show(), because the start questions follow the first show.
    window.openConnection();
    // Only two dialogs are scripted: yes to loading the workers, then an error naming the
    // procedure. The import question is not among them.
    dialogs.expectQuestion(kLoadWorkers, true).expectError(QStringLiteral("GET_WORKERS_DATA"));
    window.show();
    qm::test::waitForStartQuestions(window);
    dialogs.verify();
    // After the error the window stays up on the sale tab with no worker data.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.arrayWithDataOfWorkers().isEmpty());
    EXPECT_EQ(window.cxMainPageControl->currentWidget(), window.cxSellTabSheet);
}

} // namespace
