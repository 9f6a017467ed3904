#pragma once

#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;

namespace qm {

// A document that a print preview can show, print or save.
class PrintableDocument {
public:
    virtual ~PrintableDocument() = default;
    virtual QString title() const = 0;
    virtual QPageLayout pageLayout() const = 0;
    // Paints every page on the device, starting a new page between pages.
    virtual void paint(QPagedPaintDevice& device) const = 0;
};

// Where a generated report goes, as chosen in its output dialog. A file is then chosen in the
// save dialog.
struct ReportOutput {
    enum class Destination { Preview, Printer, File };
    Destination destination = Destination::Preview;
    int copies = 1;
};

} // namespace qm
