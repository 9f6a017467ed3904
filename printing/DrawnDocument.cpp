/*
 * Keeps texts already placed on numbered pages and replays them onto any paged device, with a
 * zero-margin portrait layout of the stored paper size. paint turns pages until it reaches each
 * text's page, so the texts must come in page order. A text whose page has already passed is drawn
 * on the current page.
 */
#include "DrawnDocument.h"

#include "core/Error.h"

#include <QPagedPaintDevice>
#include <QPainter>

namespace qm::printing {

DrawnDocument::DrawnDocument(QString title, QPageSize paper, int pageCount,
                             std::vector<DrawnText> texts)
    : title_(std::move(title)), paper_(std::move(paper)), pageCount_(pageCount),
      texts_(std::move(texts)) {}

QPageLayout DrawnDocument::pageLayout() const {
    return QPageLayout(paper_, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
}

void DrawnDocument::paint(QPagedPaintDevice& device) const {
    QPainter painter;
    // Throws AppError when the device cannot be painted on, before any page is drawn.
    if (!painter.begin(&device))
        throw qm::AppError(QStringLiteral("Nie można rozpocząć drukowania dokumentu."));
    PainterSurface surface(painter, device);
    int page = 0;
    for (const DrawnText& text : texts_) {
        // For texts on pages 0, 0 and 2, the loop turns two pages before the third text.
        for (; page < text.page; ++page)
            surface.newPage();
        surface.drawText(text);
    }
    // The device starts on its first page, hence page + 1. With pageCount 4 and the last text on
    // page 2, one more empty page is added.
    for (; page + 1 < pageCount_; ++page)
        surface.newPage();
    painter.end();
}

QSizeF pageInches(const QPageSize& paper) {
    return paper.size(QPageSize::Inch);
}

} // namespace qm::printing
