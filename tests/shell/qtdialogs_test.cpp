// The real Qt dialogs behind the seam: captions, default and cancel buttons, and the boxes'
// titles, driven with real key presses on the offscreen platform.
#include "ui/QtDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace qm;

namespace {

// Runs `act` on the modal box once it is up; fails the test when none comes within five seconds.
void whenModal(std::function<void(QMessageBox&)> act) {
    // The poll holds itself only weakly: the pending timer keeps it, and it goes with the last.
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [act, weak = std::weak_ptr(poll)](int left) {
        // The box can exist before it is shown, so `act` runs only once the active modal widget is
        // a visible message box.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible())
            act(*box);
        else if (left == 0)
            ADD_FAILURE() << "no message box came";
        else if (auto self = weak.lock())
            QTimer::singleShot(10, [self, left] { (*self)(left - 1); });
    };
    // The zero-delay timer fires only when an event loop runs, which here is the box's own modal
    // loop inside the dialog call. 500 tries, 10 ms apart, give the five seconds.
    QTimer::singleShot(0, [poll] { (*poll)(500); });
}

// Collects the captions in the order of `box.buttons()`.
QStringList buttonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* b : box.buttons())
        texts << b->text();
    return texts;
}

// `whenModal` must be set up before the dialog call, because that call blocks until the box is
// closed.
TEST(QtDialogs, ConfirmationTakesEnterAsYesAndEscapeAsNo) {
    ui::QtDialogs dialogs;
    const struct {
        int key;
        ModalResult result;
    } cases[] = {{Qt::Key_Return, ModalResult::Yes}, {Qt::Key_Escape, ModalResult::No}};
    for (const auto& c : cases) {
        QString title;
        QStringList texts;
        // `title` and `texts` are filled inside the box's loop and read after `messageDialog`
        // returns. The key is copied, so the lambda does not depend on the loop variable.
        whenModal([&, key = c.key](QMessageBox& box) {
            title = box.windowTitle();
            texts = buttonTexts(box);
            QTest::keyClick(&box, Qt::Key(key));
        });
        // Return must press the default button, which gives Yes, and Escape the cancel button,
        // which gives No, whatever the captions say.
        EXPECT_EQ(dialogs.messageDialog(QStringLiteral("Czy na pewno?"), DialogKind::Confirmation,
                                        {QStringLiteral("TAK"), QStringLiteral("NIE")}),
                  c.result);
        EXPECT_EQ(title, QStringLiteral("Confirm"));
        EXPECT_TRUE(texts.contains(QStringLiteral("TAK")) && texts.contains(QStringLiteral("NIE")))
            << texts.join(',').toStdString();
    }
}

// Clicking the second caption, "CSV", must give No. So the second given caption is the one that
// maps to No.
TEST(QtDialogs, ReportFormatQuestionNamesItsButtonsPdfAndCsv) {
    ui::QtDialogs dialogs;
    QStringList texts;
    whenModal([&](QMessageBox& box) {
        texts = buttonTexts(box);
        for (QAbstractButton* b : box.buttons())
            if (b->text() == QLatin1String("CSV"))
                b->click();
    });
    EXPECT_EQ(dialogs.messageDialog(
                  QStringLiteral("Jaka forma raportu jest dla Ciebie odpowiednia?"),
                  DialogKind::Confirmation, {QStringLiteral("PDF"), QStringLiteral("CSV")}),
              ModalResult::No);
    // Only the two given captions may appear, with no extra buttons.
    EXPECT_EQ(texts.size(), 2);
}

TEST(QtDialogs, InformationAndErrorBoxesHaveOneOkUnderTheApplicationTitle) {
    ui::QtDialogs dialogs;
    // The same checks run for `information` when `error` is false and for `errorReport` when it is
    // true.
    for (bool error : {false, true}) {
        QString title;
        QStringList texts;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenModal([&](QMessageBox& box) {
            title = box.windowTitle();
            texts = buttonTexts(box);
            icon = box.icon();
            QTest::keyClick(&box, Qt::Key_Return);
        });
        if (error)
            dialogs.errorReport(QStringLiteral("lock conflict on no wait transaction"));
        else
            dialogs.information(QStringLiteral("Brak podanego produktu w bazie"));
        // Both boxes take the application's title, unlike the confirmation box, which is titled
        // "Confirm".
        EXPECT_EQ(title, applicationTitle());
        EXPECT_EQ(texts, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(icon, error ? QMessageBox::Critical : QMessageBox::NoIcon);
    }
}

// Program filters alternate description and pattern, separated by "|". Patterns separated by ";"
// in one entry become one Qt pattern list, and a trailing ";" adds nothing. A description that
// already ends in parentheses is kept as it is. Example: "Arkusze|*.csv;*.txt|Wszystkie|*" gives
// "Arkusze (*.csv *.txt);;Wszystkie (*)" with the extension "csv", and "*.*" gives no extension.
TEST(QtDialogs, FileFiltersOfTheProgramBecomeQtFiltersWithTheirDefaultExtension) {
    const struct {
        const char* filter;
        const char* qt;
        const char* extension;
    } cases[] = {
        {"csv files (*.csv)|*.csv", "csv files (*.csv)", "csv"},
        {"PDF Document (*.pdf)|*.pdf;", "PDF Document (*.pdf)", "pdf"},
        {"Arkusze|*.csv;*.txt|Wszystkie|*", "Arkusze (*.csv *.txt);;Wszystkie (*)", "csv"},
        {"Wszystkie|*.*", "Wszystkie (*.*)", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::qtFileFilter(QString::fromUtf8(c.filter)).toStdString(), c.qt) << c.filter;
        EXPECT_EQ(ui::defaultExtension(QString::fromUtf8(c.filter)).toStdString(), c.extension)
            << c.filter;
    }
}

} // namespace
