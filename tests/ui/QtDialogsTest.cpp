// The real Qt dialogs behind the seam: captions, default and cancel buttons, and the boxes'
// titles, driven with real key presses on the offscreen platform.
#include "ui/QtDialogs.h"
#include "shell/Startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <memory>

using namespace qm;

namespace {

// Runs `act` on the modal box once it is up; fails the test when none comes within five seconds.
void whenModal(std::function<void(QMessageBox&)> act) {
    // The poll holds itself only weakly: the pending timer keeps it, and it goes with the last.
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [act, weak = std::weak_ptr(poll)](int left) {
        // qobject_cast yields null for any modal widget that is not a message box, so a different
        // modal dialog counts as no box and the poll keeps looking.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible())
            act(*box);
        else if (left == 0)
            ADD_FAILURE() << "no message box came";
        else if (auto self = weak.lock())
            QTimer::singleShot(10, [self, left] { (*self)(left - 1); });
    };
    // The first look runs as soon as the event loop turns; each miss schedules the next look 10 ms
    // later with one fewer left, so 500 looks span about five seconds before the failure.
    QTimer::singleShot(0, [poll] { (*poll)(500); });
}

// Captions in the order box.buttons() gives them; the tests compare either whole lists or
// membership, so this order only matters for the whole-list checks.
QStringList buttonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* b : box.buttons())
        texts << b->text();
    return texts;
}

TEST(QtDialogs, ConfirmationTakesEnterAsYesAndEscapeAsNo) {
    ui::QtDialogs dialogs;
    const struct {
        int key;
        ModalResult result;
    } cases[] = {{Qt::Key_Return, ModalResult::Yes}, {Qt::Key_Escape, ModalResult::No}};
    for (const auto& c : cases) {
        QString title;
        QStringList texts;
        // Title and captions are copied out before the key press, because the box closes on the
        // press and is gone once messageDialog returns.
        whenModal([&, key = c.key](QMessageBox& box) {
            title = box.windowTitle();
            texts = buttonTexts(box);
            QTest::keyClick(&box, Qt::Key(key));
        });
        // messageDialog blocks in the box's own event loop; the timer armed by whenModal fires
        // inside that loop, so the act runs while this call is still pending.
        EXPECT_EQ(dialogs.messageDialog(QStringLiteral("Czy na pewno?"), DialogKind::Confirmation,
                                        {QStringLiteral("TAK"), QStringLiteral("NIE")}),
                  c.result);
        EXPECT_EQ(title, QStringLiteral("Confirm"));
        EXPECT_TRUE(texts.contains(QStringLiteral("TAK")) && texts.contains(QStringLiteral("NIE")))
            << texts.join(',').toStdString();
    }
}

// Clicking the second of the two given captions answers No, so the program reads "CSV" as No and
// "PDF" as Yes.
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
    // Exactly two buttons: the box adds no Cancel of its own next to the two given captions.
    EXPECT_EQ(texts.size(), 2);
}

TEST(QtDialogs, InformationAndErrorBoxesHaveOneOkUnderTheApplicationTitle) {
    ui::QtDialogs dialogs;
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
        // Enter closes either box; only the error box carries the critical icon.
        if (error)
            dialogs.errorReport(QStringLiteral("lock conflict on no wait transaction"));
        else
            dialogs.information(QStringLiteral("Brak podanego produktu w bazie"));
        EXPECT_EQ(title, applicationTitle());
        EXPECT_EQ(texts, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(icon, error ? QMessageBox::Critical : QMessageBox::NoIcon);
    }
}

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
    // A program filter is "description|patterns" pairs joined by '|', patterns split on ';' with a
    // trailing ';' ignored; the default extension is taken from the first pattern and is empty for
    // "*.*".
    for (const auto& c : cases) {
        EXPECT_EQ(ui::qtFileFilter(QString::fromUtf8(c.filter)).toStdString(), c.qt) << c.filter;
        EXPECT_EQ(ui::defaultExtension(QString::fromUtf8(c.filter)).toStdString(), c.extension)
            << c.filter;
    }
}

// Runs `act` on the modal dialog of class D once it is up; the flag tells whether one came
// within five seconds.
template <class D> std::shared_ptr<bool> whenModalDialog(std::function<void(D&)> act) {
    // The flag is shared so the caller can still read it after the blocking dialog call has
    // returned; unlike whenModal, nothing fails here when no dialog comes, and the caller asserts
    // on the flag.
    auto came = std::make_shared<bool>(false);
    // As in whenModal: the poll holds itself only weakly.
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [act, weak = std::weak_ptr(poll), came](int left) {
        // The cast picks only a dialog of class D, so a modal widget of another class is passed
        // over until the looks run out.
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            *came = true;
            act(*dialog);
        } else if (left > 0) {
            if (auto self = weak.lock())
                QTimer::singleShot(10, [self, left] { (*self)(left - 1); });
        }
    };
    QTimer::singleShot(0, [poll] { (*poll)(500); });
    return came;
}

QStringList buttonBoxTexts(const QDialog& dialog) {
    QStringList texts;
    for (QAbstractButton* b : dialog.findChild<QDialogButtonBox*>()->buttons())
        texts << b->text();
    return texts;
}

TEST(QtDialogs, TheToolkitsDialogsSpeakPolishUnderQtsTranslations) {
    const QLocale before;
    // The returned translator is the caller's to remove and delete; the default locale is saved
    // beforehand because loading may change it.
    QTranslator* translator = shell::loadPolishToolkit();
    ASSERT_NE(translator, nullptr) << "Qt's Polish translations (qt6-translations-l10n) missing";
    ui::QtDialogs dialogs;

    // The import's file dialog, as the import opens it.
    QStringList labels;
    QStringList fileButtons;
    // Armed before openFile, since openFile does not return until the dialog is closed.
    const auto fileDialog = whenModalDialog<QFileDialog>([&](QFileDialog& dialog) {
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (auto* label = dialog.findChild<QLabel*>(QLatin1String(name)))
                labels << label->text();
        fileButtons = buttonBoxTexts(dialog);
        // Rejecting the dialog makes openFile return an empty path, which is checked below.
        dialog.reject();
    });
    const QString chosen =
        dialogs.openFile(QStringLiteral("C:\\"), QStringLiteral("csv files (*.csv)|*.csv"));

    // The input box of a worker ID or a price.
    QStringList inputButtons;
    const auto inputBox = whenModalDialog<QInputDialog>([&](QInputDialog& dialog) {
        inputButtons = buttonBoxTexts(dialog);
        dialog.reject();
    });
    dialogs.inputBox(QStringLiteral("Proszę podać nową cenę"), QStringLiteral("Nowa cena: "), {});

    // The translator and locale are put back before any ASSERT, because a failed ASSERT returns at
    // once and would otherwise leave Polish in place for the tests that follow.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QLocale::setDefault(before);

    ASSERT_TRUE(*fileDialog) << "no file dialog came";
    EXPECT_TRUE(chosen.isEmpty());
    // The labels are found by the object names of the dialog's own widgets; "&" marks the keyboard
    // mnemonic in the caption.
    EXPECT_EQ(labels, (QStringList{"Szukaj w:", "Nazwa &pliku:", "Pliki rodzaju:"}))
        << labels.join('|').toStdString();
    EXPECT_TRUE(fileButtons.contains(QStringLiteral("Anuluj")))
        << fileButtons.join('|').toStdString();
    ASSERT_TRUE(*inputBox) << "no input box came";
    EXPECT_EQ(inputButtons, (QStringList{"OK", "Anuluj"})) << inputButtons.join('|').toStdString();
}

// The waiting box keeps the window painted while the call goes on, closes by itself when the
// answer comes, and its one button stops the waiting. The answer comes, or the button is pressed,
// once the window has been painted under the box; a wait that ends on neither ends after a
// minute, and fails the case.
TEST(QtDialogs, WaitingBoxKeepsTheWindowPaintedAndCanStopTheWait) {
    ui::QtDialogs dialogs;
    const struct {
        const char* what;
        bool press;
        bool waited;
    } cases[] = {{"the answer comes", false, true}, {"the operator stops waiting", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Counts paint events, so the test can tell whether the window was repainted while the box
        // was up.
        struct Painted : QWidget {
            int paints = 0;
            void paintEvent(QPaintEvent*) override { ++paints; }
        } window;
        window.resize(200, 100);
        window.show();
        // Lets the first paint of the window happen before the baseline is taken.
        QTest::qWait(50);
        // The box is then raised over this window rather than with no parent.
        dialogs.setParent(&window);
        QElapsedTimer clock;
        clock.start();
        const int before = window.paints;
        bool boxUp = false;
        QStringList texts;
        whenModal([&](QMessageBox& box) {
            texts = buttonTexts(box);
            boxUp = true;
            // The repair is only asked for here; it can be counted only if waitForServer keeps
            // handling events while it waits.
            window.update();
            if (c.press) {
                // The timer is a child of the box and goes with it; every 10 ms it checks, and
                // presses the one button only once a paint has come after the baseline.
                auto* press = new QTimer(&box);
                QObject::connect(press, &QTimer::timeout, &box, [&] {
                    if (window.paints > before)
                        box.buttons().front()->click();
                });
                press->start(10);
            }
        });
        // In the answer case the condition becomes true once the box is up and the window has
        // repainted; in the press case only the one-minute limit can make it true, so a wait that
        // returns early there must have come from the button.
        const bool waited = dialogs.waitForServer(
            QStringLiteral("Stanowisko czeka na odpowiedź serwera bazy "
                           "danych."),
            [&] {
                return (!c.press && boxUp && window.paints > before) || clock.elapsed() > 60000;
            });
        // Unset before the window is destroyed at the end of the iteration, so the dialogs are not
        // left pointing at it.
        dialogs.setParent(nullptr);
        EXPECT_EQ(waited, c.waited);
        EXPECT_LT(clock.elapsed(), 60000) << "the wait ended on neither the answer nor the button";
        EXPECT_EQ(texts, QStringList{QStringLiteral("Przestań czekać")});
        EXPECT_GT(window.paints, before);
        // No modal box is left open after either way of ending the wait.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

} // namespace
