/*
 * Takes a printed document from the operator's choices to its output. The question comes first,
 * then the output dialog. For a PDF file the save dialog follows. The document is generated under
 * the progress and handed to preview, printer or file. Cancelling any dialog returns before
 * anything is generated.
 */
#include "ReportRoad.h"

#include "PdfOutput.h"
#include "core/Progress.h"

#include <QDir>
#include <algorithm>

namespace qm::printing {

QString askPdfPath(FileDialogs& files, const QString& suggestedName) {
    return files.saveFile(QDir::currentPath(), kPdfFilter, suggestedName);
}

void printDocumentRoad(PrintRoadDialogs dialogs, const QString& question,
                       const QString& outputTitle, const QString& progressText,
                       const QString& suggestedFileName,
                       const std::function<std::unique_ptr<PrintableDocument>()>& generate) {
    // The print part of the dialog seam, used for the output dialog and for the hand-over.
    PrintDialogs& printer = dialogs;
    if (!askYesNo(dialogs, question))
        return;
    const std::optional<ReportOutput> output = printer.chooseReportOutput(outputTitle);
    if (!output)
        return;
    QString path;
    // Only a file output needs a path, and it is asked before generating, so a cancelled save
    // dialog costs no generation.
    if (output->destination == ReportOutput::Destination::File) {
        path = askPdfPath(dialogs, suggestedFileName);
        if (path.isEmpty())
            return;
    }

    std::unique_ptr<PrintableDocument> document;
    {
        const ProgressScope progress(dialogs, progressText);
        document = generate();
    }

    switch (output->destination) {
    case ReportOutput::Destination::Preview:
        printer.printPreview(*document);
        break;
    case ReportOutput::Destination::Printer:
        // A copy count below one still prints once: 0 becomes max(1, 0) = 1.
        printer.print(*document, std::max(1, output->copies));
        break;
    case ReportOutput::Destination::File:
        writePdf(*document, path);
        break;
    }
}

} // namespace qm::printing
