/*
 * Offers report output on Qt Widgets: a dialog to choose the destination and copy count, a print
 * preview, direct printing, a progress window and the default paper size. Preview and printing
 * both pass the printer through preparePrinter, so the document's page layout and title are set
 * before document.paint draws on it. Failures reach callers as qm::AppError. The preview keeps the
 * first painting error and throws it once its dialog has closed. Printing throws when no printer
 * exists or the printer ends in an error or aborted state. The progress window is one
 * function-static dialog shared by all calls.
 */
#include "PrintServices.h"

#include "printing/PdfOutput.h"
#include "printing/ReportRoad.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace qm::ui {

namespace {

bool printerInstalled() {
    // This decides both whether the printer choice is offered and whether printDocument throws.
    return !QPrinterInfo::availablePrinters().isEmpty();
}

// A printer set to the document's paper, with the painter's origin at the paper's corner. In full
// page mode the document's own margins are accepted even where the printer cannot print so close
// to the edge; a printer that refuses the layout still gets the paper size and orientation.
void preparePrinter(QPrinter& printer, const qm::PrintableDocument& document) {
    printer.setFullPage(true);
    QPageLayout layout = document.pageLayout();
    layout.setMode(QPageLayout::FullPageMode);
    if (!printer.setPageLayout(layout)) {
        printer.setPageSize(layout.pageSize());
        printer.setPageOrientation(layout.orientation());
    }
    // The title becomes the document name the print system shows for the job.
    printer.setDocName(document.title());
}

} // namespace

std::optional<qm::ReportOutput> chooseReportOutputDialog(QWidget* parent, const QString& title) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);

    auto* destinations = new QGroupBox(QStringLiteral("Wydruk do"), &dialog);
    auto* preview = new QRadioButton(QStringLiteral("Podgląd na ekranie"), destinations);
    auto* printer = new QRadioButton(QStringLiteral("Drukarka"), destinations);
    auto* file = new QRadioButton(QStringLiteral("Plik PDF"), destinations);
    preview->setChecked(true);
    // The printer choice is disabled when no printer exists at the moment the dialog opens, so it
    // cannot be accepted then.
    printer->setEnabled(printerInstalled());
    if (!printer->isEnabled())
        printer->setToolTip(QStringLiteral("Nie zainstalowano żadnej drukarki."));
    auto* destinationLayout = new QVBoxLayout(destinations);
    destinationLayout->addWidget(preview);
    destinationLayout->addWidget(printer);
    destinationLayout->addWidget(file);

    auto* copies = new QSpinBox(&dialog);
    // Copies range from 1 to 999 and start at one.
    copies->setRange(1, 999);
    copies->setValue(1);
    auto* copiesRow = new QFormLayout;
    copiesRow->addRow(QStringLiteral("Liczba kopii:"), copies);

    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(destinations);
    layout->addLayout(copiesRow);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Only the printer and file choices set a destination, so the preview choice keeps whatever a
    // default-built ReportOutput holds.
    qm::ReportOutput output;
    output.copies = copies->value();
    if (printer->isChecked())
        output.destination = qm::ReportOutput::Destination::Printer;
    else if (file->isChecked())
        output.destination = qm::ReportOutput::Destination::File;
    return output;
}

void showPrintPreview(QWidget* parent, const qm::PrintableDocument& document,
                      qm::DialogParts<qm::Questions, qm::FileDialogs> dialogs) {
    // A high-resolution printer gives the preview and any print from it device resolution rather
    // than screen resolution.
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, document);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(document.title());
    QString failure;
    // The preview asks for pages again whenever it relays them out, so only the first failure is
    // kept; throwing out of this slot would pass through the dialog's event loop, so the error is
    // held until exec returns.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        try {
            document.paint(*target);
        } catch (const qm::AppError& e) {
            if (failure.isEmpty())
                failure = e.text();
        }
    });
    // The save action goes on the preview's own toolbar; if no toolbar is found, the preview
    // simply has no PDF button.
    if (auto* toolbar = dialog.findChild<QToolBar*>()) {
        toolbar->addSeparator();
        QAction* save = toolbar->addAction(QStringLiteral("Zapisz jako PDF"));
        save->setToolTip(QStringLiteral("Zapisz jako PDF"));
        // The lambda refers to locals of this function, which stay alive until exec returns and
        // the dialog stops emitting.
        QObject::connect(save, &QAction::triggered, &dialog, [&] {
            const QString path = printing::askPdfPath(dialogs, document.title());
            if (!path.isEmpty())
                qm::runGuarded(dialogs, [&] { printing::writePdf(document, path); });
        });
    }
    dialog.exec();
    // The painting failure is raised only after the preview has closed.
    if (!failure.isEmpty())
        throw qm::AppError(failure);
}

void printDocument(QWidget* /*parent*/, const qm::PrintableDocument& document, int copies) {
    if (!printerInstalled())
        throw qm::AppError(QStringLiteral("Nie zainstalowano żadnej drukarki."));
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // With no default printer, the first installed one is used; the check above guarantees the
    // list is not empty.
    if (info.isNull())
        info = QPrinterInfo::availablePrinters().first();
    QPrinter printer(info, QPrinter::HighResolution);
    preparePrinter(printer, document);
    // A copy count below one is raised to one.
    printer.setCopyCount(std::max(1, copies));
    document.paint(printer);
    // Painting does not throw for printer failures, so the printer's state is read afterwards, and
    // an error or abort is reported with the printer's name.
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        throw qm::AppError(
            QStringLiteral("Drukowanie na drukarce %1 nie powiodło się.").arg(info.printerName()));
}

void showProgress(QWidget* parent, const QString& text, int done, int total) {
    // A QPointer to a function-static window lets one window serve all calls and turns null if the
    // window is deleted, so the next call creates a new one.
    static QPointer<QProgressDialog> window;
    // When done reaches total, the window is closed and deleted; for example, a call with 10 of 10
    // ends it, and a first call with total 0 shows nothing.
    if (done >= total) {
        if (window) {
            window->close();
            delete window.data();
        }
        return;
    }
    if (!window) {
        // An empty cancel text gives the progress dialog no cancel button.
        window = new QProgressDialog(text, QString(), 0, total, parent);
        window->setWindowTitle(qm::applicationTitle());
        window->setWindowModality(Qt::ApplicationModal);
        // The window appears at once, and since auto close and auto reset are off, reaching the
        // maximum neither hides nor resets it; only the done-reaches-total branch ends it.
        window->setMinimumDuration(0);
        window->setAutoClose(false);
        window->setAutoReset(false);
    }
    window->setLabelText(text);
    window->setMaximum(total);
    window->setValue(done);
    window->show();
    // Excluding user input lets the window paint while the caller keeps working, without clicks or
    // keys running other handlers in the middle.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QPageSize defaultPaperSize() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        const QPageSize size = info.defaultPageSize();
        if (size.isValid())
            return size;
    }
    // Letter is used when there is no default printer or when its default page size is invalid.
    return QPageSize(QPageSize::Letter);
}

} // namespace qm::ui
