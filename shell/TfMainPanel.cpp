/*
 * Builds the main window: a teal tab widget of five sheets, filled by the four tab objects and by
 * the close tab made here. Every wired handler runs through runGuarded with the session's dialogs,
 * so an exception becomes an error report. On the first show the start questions wait until the
 * window is exposed, or for a fallback timer, and then FormShow runs. Closing asks one question
 * and shutDown settles open purchases, closes the session and quits; the flags shown_, asked_ and
 * closed_ keep each step from repeating.
 */
#include "TfMainPanel.h"

#include "ImportTab.h"
#include "PricesTab.h"
#include "SaleTab.h"
#include "SalesReportTab.h"
#include "WindowStyle.h"
#include "ui/QtDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

namespace qm::shell {

namespace {
// When the window system never reports the window as exposed (a window manager that keeps it on
// another desktop, say), the start questions come after this long all the same.
constexpr int kExposeFallbackMs = 1500;
} // namespace

// The sheets are made first, so their pointers are set before each tab object is built from *this;
// the close tab comes last.
TfMainPanel::TfMainPanel(Session& session) : session_(session) {
    setObjectName(QStringLiteral("fMainPanel"));
    setWindowTitle(QStringLiteral("Quelmora - okno główne"));
    setFont(tahoma(11));
    resize(1507, 632);
    // Every box of the running program stands over this window.
    if (auto* qt = dynamic_cast<ui::QtDialogs*>(&session_.dialogs()))
        qt->setParent(this);

    buildPages();
    saleTab_ = std::make_unique<SaleTab>(*this);
    salesReportTab_ = std::make_unique<SalesReportTab>(*this);
    importTab_ = std::make_unique<ImportTab>(*this);
    pricesTab_ = std::make_unique<PricesTab>(*this);
    buildCloseTab();
}

TfMainPanel::~TfMainPanel() {
    // The parent link is cut before Qt deletes the window's children, so the dialogs object, which
    // the session hands out, is not deleted with them.
    if (auto* qt = dynamic_cast<ui::QtDialogs*>(&session_.dialogs()))
        qt->setParent(nullptr);
}

void TfMainPanel::buildPages() {
    auto* gpMainPanel = new QGridLayout(this);
    gpMainPanel->setObjectName(QStringLiteral("gpMainPanel"));
    gpMainPanel->setContentsMargins(0, 0, 0, 0);
    gpMainPanel->setRowStretch(0, 1);
    gpMainPanel->setRowStretch(1, 0);

    cxMainPageControl = new QTabWidget(this);
    cxMainPageControl->setObjectName(QStringLiteral("cxMainPageControl"));
    cxMainPageControl->tabBar()->setFont(tahoma(33));
    paintTeal(cxMainPageControl);
    gpMainPanel->addWidget(cxMainPageControl, 0, 0);

    // target is a reference to the member pointer, so each call sets that field; the order of the
    // addTab calls fixes the indices, with the sale sheet at 0.
    const auto sheet = [this](QWidget*& target, const QString& name, const QString& caption) {
        target = new QWidget;
        target->setObjectName(name);
        target->setFont(tahoma(33));
        cxMainPageControl->addTab(target, caption);
    };
    sheet(cxSellTabSheet, QStringLiteral("cxSellTabSheet"), QStringLiteral("Sprzedaz"));
    sheet(cxReportForSellsTabSheet, QStringLiteral("cxReportForSellsTabSheet"),
          QStringLiteral("Raport sprzedazy"));
    sheet(cxImportCSVFileToDBTabSheet, QStringLiteral("cxImportCSVFileToDBTabSheet"),
          QStringLiteral("Import CSV"));
    sheet(cxModifyPricesTabSheet, QStringLiteral("cxModifyPricesTabSheet"),
          QStringLiteral("Popraw Ceny"));
    sheet(cxCloseAppTabSheet, QStringLiteral("cxCloseAppTabSheet"),
          QStringLiteral("Zamknij aplikacje"));
    cxMainPageControl->setCurrentIndex(0);
}

void TfMainPanel::buildCloseTab() {
    QGridLayout* g = gridPanel(cxCloseAppTabSheet, QStringLiteral("gpCloseAppPanel"));
    CloseAppButton =
        button(QStringLiteral("CloseAppButton"), QStringLiteral("Zamknij aplikacje"), 33);
    CloseAppButton->setFixedSize(298, 57);
    // Column 5, two columns wide, in row 0 of the ten-by-ten grid; centred, so the fixed 298 by 57
    // size is kept rather than filling the cells.
    place(g, CloseAppButton, 5, 2, 0, 1, true);
    connect(CloseAppButton, &QPushButton::clicked, this, &TfMainPanel::CloseAppButtonClick);
}

counter::SaleCounter& TfMainPanel::saleCounter() {
    return saleTab_->counter();
}

void TfMainPanel::openConnection() {
    session_.open();
}

bool TfMainPanel::handle(const std::function<void()>& handler) {
    return runGuarded(session_.dialogs(), handler);
}

void TfMainPanel::onClick(QObject* context, QPushButton* b, std::function<void()> handler) {
    connect(b, &QPushButton::clicked, context, [this, handler] { handle(handler); });
}

void TfMainPanel::onToggledOn(QObject* context, QRadioButton* b, std::function<void()> handler) {
    // toggled fires on unchecking too; only the newly checked button's handler runs.
    connect(b, &QRadioButton::toggled, context, [this, handler](bool checked) {
        if (checked)
            handle(handler);
    });
}

void TfMainPanel::onShow(QObject* context, QWidget* sheet, std::function<void()> handler) {
    connect(cxMainPageControl, &QTabWidget::currentChanged, context,
            [this, sheet, handler](int index) {
                // widget() gives nullptr for the index -1 reported when no tab is current, so that
                // never matches a sheet.
                if (cxMainPageControl->widget(index) == sheet)
                    handle(handler);
            });
}

void TfMainPanel::FormShow() {
    cxMainPageControl->setCurrentWidget(cxSellTabSheet);
    // Called directly, because setCurrentWidget emits no currentChanged when the sale sheet is
    // already current, which would leave an onShow wiring silent.
    handle([this] { saleCounter().cxSellTabSheetShow(); });
    // Purchases whose write lost its answer in an earlier run are settled before anything else.
    session_.recovery().settleAtStart();
    Dialogs& dialogs = session_.dialogs();
    // A No still leads to the import offer; only a failed load skips it.
    if (askYesNo(dialogs, QStringLiteral("Brak danych pracowników w programie. Czy pobrać dane "
                                         "pracowników?"))) {
        // When the worker query cannot even be opened, the import question is not asked.
        if (!handle([this] { arrayWithDataOfWorkers().load(catalogue(), session_.dialogs()); }))
            return;
    }
    importTab_->offerStartUpImport();
}

void TfMainPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // The questions wait until the window system shows the window and it has been painted.
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
    // Three ways lead to the questions: this fallback timer, an immediate post when the window is
    // already exposed, and the Expose filter. Only the first gets through, since asked_ turns the
    // others away, and the timers belong to this, so they die with the window.
    QTimer::singleShot(kExposeFallbackMs, this, [this] { askStartQuestions(); });
    if (windowHandle() && windowHandle()->isExposed())
        QTimer::singleShot(0, this, [this] { askStartQuestions(); });
}

bool TfMainPanel::eventFilter(QObject* watched, QEvent* event) {
    // Posted rather than called, so the modal questions do not open inside the expose event;
    // asked_ keeps later exposes from queueing more.
    if (event->type() == QEvent::Expose && watched == windowHandle() && !asked_ &&
        windowHandle()->isExposed())
        QTimer::singleShot(0, this, [this] { askStartQuestions(); });
    return QWidget::eventFilter(watched, event);
}

void TfMainPanel::askStartQuestions() {
    if (asked_ || closed_)
        return;
    asked_ = true;
    if (QWindow* handle = windowHandle())
        handle->removeEventFilter(this);
    // repaint() paints at once, so the window is drawn behind the first box rather than after it.
    repaint();
    FormShow();
}

bool TfMainPanel::WMSysCommand() {
    // Already closed, for example by the close button, whose close() comes back here through
    // closeEvent: the window closes without a second question.
    if (closed_)
        return true;
    if (!askYesNo(session_.dialogs(), QStringLiteral("Czy na pewno zamknąć aplikację?")))
        return false;
    shutDown();
    return true;
}

void TfMainPanel::CloseAppButtonClick() {
    if (closed_ || !askYesNo(session_.dialogs(), QStringLiteral("Czy na pewno zamknąć aplikację?")))
        return;
    shutDown();
    // shutDown has set closed_, so the closeEvent that close() raises accepts without asking
    // again.
    close();
}

void TfMainPanel::shutDown() {
    closed_ = true;
    // After a lost-connection box the operator believes the sale failed: before the program
    // ends, every purchase of unknown outcome is settled and the operator told.
    saleCounter().settleBeforeClose(true);
    session_.close();
    QApplication::quit();
}

void TfMainPanel::leaveOnSignal() {
    if (closed_)
        return;
    closed_ = true;
    saleCounter().settleBeforeClose(false);
}

void TfMainPanel::closeEvent(QCloseEvent* event) {
    if (WMSysCommand())
        event->accept();
    else
        event->ignore();
}

} // namespace qm::shell
