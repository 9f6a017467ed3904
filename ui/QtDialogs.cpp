/*
 * Implements the program's dialog interface on Qt Widgets. It covers message boxes, an input box
 * and file dialogs, and it forwards report output, progress, preview and printing to the print
 * services. Every dialog is parented to parent_, which stays null until setParent is called. File
 * filters arrive as pairs of description and patterns separated by pipes: qtFileFilter turns them
 * into Qt's form, and saveFile also takes a default suffix from the first pattern. waitForServer
 * keeps a modal box open while it polls a caller's callback every 50 ms.
 */
#include "QtDialogs.h"

#include "PrintServices.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace qm::ui {

namespace {

// Message boxes stand in the middle of the screen, as the program's notices always have.
void centreOnScreen(QWidget& box) {
    // The box is sized first so that its rect is final before it is centred.
    box.adjustSize();
    // With no primary screen, the box stays where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
}

QMessageBox::Icon iconOf(DialogKind kind) {
    switch (kind) {
    case DialogKind::Warning:
        return QMessageBox::Warning;
    case DialogKind::Error:
        return QMessageBox::Critical;
    case DialogKind::Information:
        return QMessageBox::Information;
    case DialogKind::Confirmation:
        return QMessageBox::Question;
    }
    // This is reached only for a value outside the four listed kinds.
    return QMessageBox::NoIcon;
}

void notice(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, applicationTitle(), text, QMessageBox::Ok, parent);
    // The button's text is set explicitly so it reads OK whatever translation is loaded.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    centreOnScreen(box);
    box.exec();
}

QString startFolder(const QString& initialDir) {
    // An empty initial folder falls back to the process's current directory.
    return initialDir.isEmpty() ? QDir::currentPath() : initialDir;
}

} // namespace

QString qtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList qt;
    // Stepping by two pairs each description with the next part, and a trailing description
    // without patterns is dropped; for example, "CSV|*.csv|All|*.*" becomes "CSV (*.csv);;All
    // (*.*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        // Qt takes the patterns from the parentheses of the description.
        qt << (description.contains(QLatin1Char('('))
                   ? description
                   : description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                         QLatin1Char(')'));
    }
    // A filter with no pipe yields no pair and is passed to Qt unchanged.
    return qt.isEmpty() ? filter : qt.join(QStringLiteral(";;"));
}

QString defaultExtension(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return {};
    // Only the first pattern of the first pair counts: "*.pdf;*.PDF" gives "pdf", while "*.*" (a
    // second star) and "report.*" (no "*." prefix) give nothing.
    const QString first = parts[1].split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed();
    return first.startsWith(QStringLiteral("*.")) && first.indexOf(QLatin1Char('*'), 1) < 0
               ? first.mid(2)
               : QString();
}

ModalResult QtDialogs::messageDialog(const QString& message, DialogKind kind,
                                     const QStringList& captions) {
    // Confirmations get the fixed title "Confirm"; every other kind gets the program's title.
    QMessageBox box(iconOf(kind),
                    kind == DialogKind::Confirmation ? QStringLiteral("Confirm")
                                                     : applicationTitle(),
                    message, QMessageBox::NoButton, parent_);
    // Yes then No, in that order; the k-th caption names the k-th button.
    QAbstractButton* yes = box.addButton(QMessageBox::Yes);
    QAbstractButton* no = box.addButton(QMessageBox::No);
    QAbstractButton* buttons[] = {yes, no};
    // Captions beyond the second are ignored, and a missing caption leaves that button's standard
    // text.
    for (int k = 0; k < 2 && k < captions.size(); ++k)
        buttons[k]->setText(captions[k]);
    // Enter answers Yes and Escape answers No.
    box.setDefaultButton(static_cast<QPushButton*>(yes));
    box.setEscapeButton(no);
    centreOnScreen(box);
    box.exec();
    if (box.clickedButton() == yes)
        return ModalResult::Yes;
    if (box.clickedButton() == no)
        return ModalResult::No;
    // None is returned when the clicked button is neither Yes nor No.
    return ModalResult::None;
}

void QtDialogs::information(const QString& text) {
    // Information notices are shown without an icon.
    notice(parent_, QMessageBox::NoIcon, text);
}

void QtDialogs::errorReport(const QString& text) {
    notice(parent_, QMessageBox::Critical, text);
}

QString QtDialogs::inputBox(const QString& caption, const QString& prompt,
                            const QString& defaultText) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent_, caption, prompt, QLineEdit::Normal, defaultText, &ok);
    // A cancelled input returns defaultText, so cancelling and accepting the unchanged text look
    // the same to the caller.
    return ok ? text : defaultText;
}

QString QtDialogs::openFile(const QString& initialDir, const QString& filter) {
    // Cancelling returns an empty path.
    return QFileDialog::getOpenFileName(parent_, QString(), startFolder(initialDir),
                                        qtFileFilter(filter));
}

QString QtDialogs::saveFile(const QString& initialDir, const QString& filter,
                            const QString& suggestedName) {
    // The dialog asks before an existing file is replaced; a name typed without an extension
    // gets the filter's first one.
    QFileDialog dialog(parent_, QString(), startFolder(initialDir), qtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString extension = defaultExtension(filter);
    if (!extension.isEmpty())
        dialog.setDefaultSuffix(extension);
    // The suggested name is filled into the name field before the dialog opens.
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

std::optional<ReportOutput> QtDialogs::chooseReportOutput(const QString& title) {
    return chooseReportOutputDialog(parent_, title);
}

void QtDialogs::progress(const QString& text, int done, int total) {
    showProgress(parent_, text, done, total);
}

void QtDialogs::printPreview(const PrintableDocument& document) {
    // The dialogs object passes itself to the preview, which uses it for the PDF path question and
    // for reporting a save failure.
    showPrintPreview(parent_, document, *this);
}

void QtDialogs::print(const PrintableDocument& document, int copies) {
    printDocument(parent_, document, copies);
}

bool QtDialogs::openDocument(const QString& path) {
    // The result is false when the system cannot open the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtDialogs::waitForServer(const QString& text, const std::function<bool()>& finished) {
    // When the callback already reports done, no box is shown and the wait counts as finished.
    if (finished())
        return true;
    // The box's own loop keeps the window painted; being modal, it is all the operator can use.
    QMessageBox box(QMessageBox::Information, applicationTitle(), text, QMessageBox::NoButton,
                    parent_);
    QPushButton* stop = box.addButton(QStringLiteral("Przestań czekać"), QMessageBox::RejectRole);
    box.setEscapeButton(stop);
    bool stopped = false;
    // Only the stop button sets stopped, and Escape triggers that button too.
    QObject::connect(stop, &QPushButton::clicked, &box, [&] { stopped = true; });
    QTimer poll;
    // Every 50 ms the callback is checked, and done(0) ends the box without setting stopped, so
    // the wait returns true.
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
        if (finished())
            box.done(0);
    });
    poll.start(50);
    centreOnScreen(box);
    box.exec();
    return !stopped;
}

} // namespace qm::ui
