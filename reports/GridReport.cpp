/*
 * Turns a grid into a report for each ReportKind. The kind gives the page title, the file name and
 * the page settings. generateReport asks for confirmation, then PDF or CSV. The PDF branch asks
 * for a path and builds a paged table from the grid in its display order under a delayed progress.
 * It writes the PDF and opens it, or reports the path. The CSV branch writes the grid into the
 * working directory under the kind's name and reports that folder.
 */
#include "GridReport.h"

#include "core/Dialogs.h"
#include "core/GridTable.h"
#include "core/Progress.h"
#include "printing/CsvOutput.h"
#include "printing/PdfOutput.h"
#include "printing/ReportRoad.h"

#include <QDir>
#include <QFileInfo>
#include <QPageSize>

namespace qm::reports {

namespace {

// Points per screen pixel at 96 pixels to the inch: 72 / 96 = 0.75, so 13 px gives 9.75 points.
constexpr double kPixelPoints = 72.0 / 96.0;

const QString kGenerate = QStringLiteral("Czy na pewno wygenerować raport?");
const QString kWhichForm = QStringLiteral("Jaka forma raportu jest dla Ciebie odpowiednia?");
const QString kCsvSaved =
    QStringLiteral("Plik z rozszerzeniem CSV został zapisany w lokalizacji, w której znajduje się "
                   "program (plik .exe), czyli: ");
const QString kPdfNotOpened =
    QStringLiteral("Raport PDF został zapisany, ale nie udało się go otworzyć: brak programu do "
                   "przeglądania plików PDF. Plik raportu: ");
const QString kProgress = QStringLiteral("Generowanie raportu…");

void writePdfReport(ReportDialogs dialogs, const GridTable& grid, ReportKind kind) {
    FileDialogs& files = dialogs;
    // The kind's name is suggested for the file; an empty path means the dialog was cancelled and
    // nothing is written.
    const QString path = printing::askPdfPath(files, reportName(kind));
    if (path.isEmpty())
        return;
    {
        DelayedProgress progress(dialogs, kProgress);
        printing::PagedTableSettings settings = reportPageSettings(kind);
        // The paged table reports each step through this callback, which refers to the progress of
        // this block only.
        settings.progress = [&progress](int done, int total) { progress.step(done, total); };
        const auto document =
            printing::PagedTableDocument::fromGrid(std::move(settings), grid, grid.displayOrder());
        printing::writePdf(*document, path);
    }
    // When no viewer opens the file, the message gives its full native path, so the operator can
    // still find it.
    if (!files.openDocument(path))
        dialogs.get<Questions>().information(
            kPdfNotOpened + QStringLiteral("\r\n") +
            QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

void writeCsvReport(Questions& questions, const GridTable& grid, ReportKind kind) {
    const QDir folder = QDir::current();
    // The name is the kind's name plus ".csv", in the current directory, with rows in the grid's
    // display order.
    printing::writeCsv(folder.absoluteFilePath(reportName(kind) + QStringLiteral(".csv")), grid,
                       grid.displayOrder());
    // The message names the folder, not the file.
    questions.information(kCsvSaved + QStringLiteral("\r\n") +
                          QDir::toNativeSeparators(folder.absolutePath()));
}

} // namespace

// The first checked button wins, in this order: with both "Wszyscy" and "ID Pracownika" checked,
// (true, true, false) gives AllWorkersSales.
ReportKind salesReportKind(bool allSellsChecked, bool workerIdChecked, bool dateRangeChecked) {
    if (allSellsChecked)
        return ReportKind::AllWorkersSales;
    if (workerIdChecked)
        return ReportKind::WorkerSales;
    if (dateRangeChecked)
        return ReportKind::DateRangeSales;
    return ReportKind::None;
}

QString reportTitle(ReportKind kind) {
    switch (kind) {
    case ReportKind::AllWorkersSales:
        return QStringLiteral("RAPORT SPRZEDAŻY DLA WSZYSTKICH PRACOWNIKÓW");
    case ReportKind::WorkerSales:
        return QStringLiteral("RAPORT SPRZEDAŻY DLA WYBRANEGO PRACOWNIKA");
    case ReportKind::DateRangeSales:
        return QStringLiteral("RAPORT SPRZEDAŻY DLA WYBRANEGO ZAKRESU DAT");
    case ReportKind::ImportErrors:
        return QStringLiteral("UZYSKANE BŁĘDY PODCZAS IMPORTU PLIKU CSV");
    case ReportKind::Articles:
        return QStringLiteral("WSZYSTKIE ARTYKUŁY ZNAJDUJĄCE SIĘ W BAZIE");
    case ReportKind::None:
        break;
    }
    // None, and any value the switch does not return for, gives an empty title.
    return {};
}

QString reportName(ReportKind kind) {
    switch (kind) {
    case ReportKind::AllWorkersSales:
        return QStringLiteral("QXR_Raport_sprzedazy_dla_wszystkich_pracownikow");
    case ReportKind::WorkerSales:
        return QStringLiteral("QXR_Raport_sprzedazy_dla_wybranego_pracownika");
    case ReportKind::DateRangeSales:
        return QStringLiteral("QXR_Raport_sprzedazy_dla_wybranego_zakresu_dat");
    case ReportKind::ImportErrors:
        return QStringLiteral("QXR_Uzyskane_bledy_podczas_importu_pliku_CSV");
    case ReportKind::Articles:
        return QStringLiteral("QXR_Wszystkie_artykuly_znajdujace_sie_w_bazie");
    case ReportKind::None:
        break;
    }
    // None gives an empty name, and so an empty suggested file name and CSV name.
    return {};
}

printing::PagedTableSettings reportPageSettings(ReportKind kind) {
    using printing::PageBand;
    printing::PagedTableSettings s;
    // The document title is the file-style name; the readable title goes into the header band
    // instead.
    s.title = reportName(kind);
    // The margins are left, top, right and bottom, in millimetres.
    s.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                           QMarginsF(19.5, 24.8, 19.5, 20.9), QPageLayout::Millimeter);
    s.header = {14.5, {reportTitle(kind)}, Qt::AlignHCenter, PageBand::Anchor::Top, false};
    s.footer = {14.5, {}, Qt::AlignHCenter, PageBand::Anchor::Bottom, true};
    s.bandFamily = QStringLiteral("Tahoma");
    // 13 px × 0.75 = 9.75 points.
    s.bandPoints = 13 * kPixelPoints;
    if (kind == ReportKind::AllWorkersSales) {
        s.tableFamily = QStringLiteral("Tahoma");
        // 12 px × 0.75 = 9 points.
        s.tablePoints = 12 * kPixelPoints;
    } else {
        s.tableFamily = QStringLiteral("Times New Roman");
        // The other kinds use a point size as it is, with no pixel conversion.
        s.tablePoints = 8;
    }
    s.scaling = printing::TableScaling::Actual;
    return s;
}

std::unique_ptr<printing::PagedTableDocument> reportDocument(ReportKind kind,
                                                             const GridTable& grid) {
    return printing::PagedTableDocument::fromGrid(reportPageSettings(kind), grid,
                                                  grid.displayOrder());
}

void generateReport(ReportDialogs dialogs, const GridTable& grid, ReportKind kind) {
    // The question comes before the kind check, so with None the operator is asked and then
    // nothing happens.
    if (!askYesNo(dialogs, kGenerate))
        return;
    if (kind == ReportKind::None)
        return;
    // PDF is the Yes button; anything else, Escape and closing the box included, is CSV.
    if (MyMessageDialog(dialogs, kWhichForm, DialogKind::Confirmation,
                        {QStringLiteral("PDF"), QStringLiteral("CSV")}) == ModalResult::Yes)
        writePdfReport(dialogs, grid, kind);
    else
        writeCsvReport(dialogs, grid, kind);
}

} // namespace qm::reports
