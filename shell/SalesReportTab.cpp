/*
 * Builds the sales report tab's controls (three filter radio buttons, two date pickers, a grid
 * over the sells table and the report button), creates the SalesListing with *this as its
 * controls, and routes each control's events to the listing's handlers. The listing reads the
 * radio buttons and pickers, and sets dates and enabled states, only through the overrides here. A
 * small helper makes a date picked in a picker's calendar run the listing even when it equals the
 * date already shown.
 */
#include "SalesReportTab.h"

#include "TfMainPanel.h"
#include "WindowStyle.h"
#include "reports/GridReport.h"
#include "ui/GridView.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <functional>
#include <utility>

namespace qm::shell {

namespace {

// A date chosen in a picker's calendar counts even when it is the date the picker shows already,
// which changes nothing in the picker: the choice then runs the change itself. A choice that did
// change the date was run by the change already.
class CalendarChoice : public QObject {
public:
    // Parented to the picker, so Qt deletes it together with the picker; the bare new in wire()
    // needs no other owner.
    CalendarChoice(QDateEdit* picker, std::function<void()> change)
        : QObject(picker), change_(std::move(change)) {
        QCalendarWidget* calendar = picker->calendarWidget();
        // Any date change, typed or picked, sets the flag before running the change, so a later
        // click or activation while the calendar stays open does not run it a second time.
        connect(picker, &QDateEdit::dateChanged, this, [this] {
            changedWhileOpen_ = true;
            change_();
        });
        // A mouse click and an activation by Enter or double click both count as a choice.
        connect(calendar, &QCalendarWidget::clicked, this, &CalendarChoice::chosen);
        connect(calendar, &QCalendarWidget::activated, this, &CalendarChoice::chosen);
        calendar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            changedWhileOpen_ = false; // the calendar opens on the date the picker shows
        return QObject::eventFilter(watched, event);
    }

private:
    void chosen() {
        // std::exchange reads the flag and clears it in one step. Example: the calendar opens, no
        // date changes, and the shown date is clicked; the flag is false, so change_ runs once and
        // the flag stays false for the next pick.
        if (!std::exchange(changedWhileOpen_, false))
            change_();
    }

    std::function<void()> change_;
    bool changedWhileOpen_ = false;
};

} // namespace

// build() must run before the listing is handed *this, and wire() last, since its handlers bind
// the listing by reference.
SalesReportTab::SalesReportTab(TfMainPanel& window) : w_(window) {
    build();
    Session& s = w_.session();
    listing_ = std::make_unique<reports::SalesListing>(
        s.dialogs(), s.catalogue(), s.arrayWithDataOfWorkers(), *this, s.sellsTable());
    wire();
}

SalesReportTab::~SalesReportTab() = default;

void SalesReportTab::build() {
    TfMainPanel& w = w_;
    QGridLayout* g = gridPanel(w.cxReportForSellsTabSheet, QStringLiteral("gpReportForSellsPanel"));
    w.AllSellsRadioButton = named(new QRadioButton(QStringLiteral("Wszyscy")),
                                  QStringLiteral("AllSellsRadioButton"), 21);
    w.WorkerIDRadioButton = named(new QRadioButton(QStringLiteral("ID Pracownika")),
                                  QStringLiteral("WorkerIDRadioButton"), 21);
    w.DateRangeRadioButton = named(new QRadioButton(QStringLiteral("Zakres dat (od - do)")),
                                   QStringLiteral("DateRangeRadioButton"), 21);
    const auto picker = [](const QString& name) {
        auto* p = named(new QDateEdit(QDate(2019, 11, 21)), name, 13);
        p->setCalendarPopup(true);
        p->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // A typed date counts once it is complete, not at every keystroke.
        p->setKeyboardTracking(false);
        return p;
    };
    w.DateFromTimePicker = picker(QStringLiteral("DateFromTimePicker"));
    w.DateToTimePicker = picker(QStringLiteral("DateToTimePicker"));
    w.cxAllSellsGrid = new ui::GridView(w.session().sellsTable(), 13);
    w.cxAllSellsGrid->setObjectName(QStringLiteral("cxAllSellsGrid"));
    w.GenerateReportButton =
        button(QStringLiteral("GenerateReportButton"), QStringLiteral("Wygeneruj raport"), 27);

    place(g, w.AllSellsRadioButton, 1, 1, 0);
    place(g, w.WorkerIDRadioButton, 3, 2, 0);
    place(g, w.DateRangeRadioButton, 5, 2, 0);
    place(g, w.DateFromTimePicker, 7, 1, 0);
    place(g, w.DateToTimePicker, 8, 1, 0);
    place(g, w.cxAllSellsGrid, 1, 8, 1, 8);
    place(g, w.GenerateReportButton, 7, 2, 9);
    focusOrder({w.AllSellsRadioButton, w.WorkerIDRadioButton, w.DateRangeRadioButton,
                w.DateFromTimePicker, w.DateToTimePicker, w.GenerateReportButton,
                w.cxAllSellsGrid});
}

void SalesReportTab::wire() {
    TfMainPanel& w = w_;
    reports::SalesListing& listing = *listing_;
    w.onShow(this, w.cxReportForSellsTabSheet,
             [&listing] { listing.cxReportForSellsTabSheetShow(); });
    w.onToggledOn(this, w.AllSellsRadioButton, [&listing] { listing.AllSellsRadioButtonClick(); });
    w.onToggledOn(this, w.WorkerIDRadioButton, [&listing] { listing.WorkerIDRadioButtonClick(); });
    w.onToggledOn(this, w.DateRangeRadioButton,
                  [&listing] { listing.DateRangeRadioButtonClick(); });
    // A changed date, a date chosen in the calendar (the shown one too) and the shown date
    // confirmed with Enter each list the range.
    new CalendarChoice(w.DateFromTimePicker,
                       [this] { w_.handle([this] { listing_->DateFromTimePickerChange(); }); });
    new CalendarChoice(w.DateToTimePicker,
                       [this] { w_.handle([this] { listing_->DateToTimePickerChange(); }); });
    w.onClick(this, w.GenerateReportButton, [this] { GenerateReportButtonClick(); });
}

// Passes the sells table and the listing's reportKind() to the report generator; the tab keeps no
// report state of its own.
void SalesReportTab::GenerateReportButtonClick() {
    reports::generateReport(w_.dialogs(), w_.session().sellsTable(), listing_->reportKind());
}

bool SalesReportTab::allSellsChecked() const {
    return w_.AllSellsRadioButton->isChecked();
}
bool SalesReportTab::workerIdChecked() const {
    return w_.WorkerIDRadioButton->isChecked();
}
bool SalesReportTab::dateRangeChecked() const {
    return w_.DateRangeRadioButton->isChecked();
}

QDate SalesReportTab::pickerDate(reports::DatePicker p) const {
    return picker(p)->date();
}

// The signal blocker keeps dateChanged from firing, so a date set by the listing neither runs the
// listing again nor sets the calendar helper's flag.
void SalesReportTab::setPickerDate(reports::DatePicker p, const QDate& date) {
    const QSignalBlocker quiet(picker(p));
    picker(p)->setDate(date);
}

void SalesReportTab::setEnabled(reports::ReportControl control, bool enabled) {
    widget(control)->setEnabled(enabled);
}

bool SalesReportTab::isEnabled(reports::ReportControl control) const {
    return widget(control)->isEnabled();
}

// DateFrom gives the from-picker; any other value gives the to-picker.
QDateEdit* SalesReportTab::picker(reports::DatePicker p) const {
    return p == reports::DatePicker::DateFrom ? w_.DateFromTimePicker : w_.DateToTimePicker;
}

// A value outside these three cases gives nullptr.
QWidget* SalesReportTab::widget(reports::ReportControl control) const {
    switch (control) {
    case reports::ReportControl::DateFromTimePicker:
        return w_.DateFromTimePicker;
    case reports::ReportControl::DateToTimePicker:
        return w_.DateToTimePicker;
    case reports::ReportControl::GenerateReportButton:
        return w_.GenerateReportButton;
    }
    return nullptr;
}

} // namespace qm::shell
