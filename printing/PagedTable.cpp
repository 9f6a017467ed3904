/*
 * Lays a table out over pages in two passes at construction, then paints it. measure finds each
 * row's line count and height at full scale. paginate cuts the rows, splitting tall rows between
 * lines, and the columns into page blocks. paint replays those blocks on a device, scaling every
 * size by scale_. All measuring is in inches through the ReportFonts helpers, so the line breaks
 * found by measure and paint agree. Progress runs to half of kProgressTotal while measuring and to
 * the total while painting.
 */
#include "PagedTable.h"

#include "PageCanvas.h"
#include "ReportFonts.h"
#include "core/Error.h"
#include "core/GridTable.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qm::printing {

namespace {

// At 96 pixels per inch, the pixel widths of TableColumn become inches. kEpsilon absorbs rounding
// when summed widths or heights are compared with the printable area.
constexpr double kPixel = 1.0 / 96.0;       // inches
constexpr double kCellPadding = 2 * kPixel; // inside each cell, on every side
constexpr double kRulePoints = 0.5;         // width of the cell borders
constexpr double kMm = 1.0 / 25.4;          // inches
constexpr double kEpsilon = 1e-9;

} // namespace

PagedTableDocument::PagedTableDocument(PagedTableSettings settings,
                                       std::vector<TableColumn> columns,
                                       std::vector<QStringList> rows)
    : settings_(std::move(settings)), columns_(std::move(columns)), rows_(std::move(rows)) {
    // rowHeight_ is one line of the table font plus padding above and below. It must be set before
    // measure, since linesHeight uses it. measure must run before paginate, which reads rowLines_,
    // rowHeights_ and headingHeight_.
    rowHeight_ = lineSpacingInches(reportFont(settings_.tableFamily, settings_.tablePoints)) +
                 2 * kCellPadding;
    measure();
    paginate();
}

std::unique_ptr<PagedTableDocument> PagedTableDocument::fromGrid(PagedTableSettings settings,
                                                                 const qm::GridTable& grid) {
    // The identity order: row r of the grid becomes row r of the table.
    std::vector<int> order(size_t(grid.rows()));
    for (int r = 0; r < grid.rows(); ++r)
        order[size_t(r)] = r;
    return fromGrid(std::move(settings), grid, order);
}

std::unique_ptr<PagedTableDocument> PagedTableDocument::fromGrid(PagedTableSettings settings,
                                                                 const qm::GridTable& grid,
                                                                 const std::vector<int>& order) {
    std::vector<TableColumn> columns;
    for (const GridColumn& c : grid.columns())
        columns.push_back({c.caption, c.width, c.numeric});
    std::vector<QStringList> rows;
    rows.reserve(order.size());
    // Each entry of order is a grid row index, and its cells are taken as text the grid gives for
    // them.
    for (const int r : order) {
        QStringList cells;
        cells.reserve(qsizetype(columns.size()));
        for (int c = 0; c < int(columns.size()); ++c)
            cells << grid.text(r, c);
        rows.push_back(std::move(cells));
    }
    return std::make_unique<PagedTableDocument>(std::move(settings), std::move(columns),
                                                std::move(rows));
}

double PagedTableDocument::columnWidth(int column) const {
    const int px = columns_[size_t(column)].width;
    // A width of 0 falls back to 64 px, which is 0.667 in; a width of 192 px is 2 in.
    return (px > 0 ? px : TableColumn::kDefaultWidth) * kPixel;
}

void PagedTableDocument::report(int done) const {
    // done is clamped so the callback never sees more than the total.
    if (settings_.progress)
        settings_.progress(std::min(done, PagedTableSettings::kProgressTotal),
                           PagedTableSettings::kProgressTotal);
}

int PagedTableDocument::cellLines(const QString& text, int column) const {
    // An empty cell counts as one line, so a row of empty cells keeps a one-line height.
    if (text.isEmpty())
        return 1;
    const QFont font = reportFont(settings_.tableFamily, settings_.tablePoints);
    const qsizetype lines = wrapToWidth(font, text, columnWidth(column) - 2 * kCellPadding).size();
    return int(std::max<qsizetype>(lines, 1));
}

double PagedTableDocument::captionPoints(int column) const {
    const QString& caption = columns_[size_t(column)].caption;
    const double room = columnWidth(column) - 2 * kCellPadding;
    double points = settings_.tablePoints;
    // Shrinks the size in quarter points. A caption 1.2 in wide at 8 pt in 1 in of room tries
    // 7.75, 7.5 and so on, and stops at the first size that fits or at 4.
    while (points > kSmallestCaptionPoints &&
           textWidthInches(reportFont(settings_.tableFamily, points), caption) > room + 1e-9)
        points = std::max(kSmallestCaptionPoints, points - 0.25);
    return points;
}

double PagedTableDocument::linesHeight(int lines) const {
    // With rowHeight_ 0.2 in and padding 2/96 in, one line is 0.1583 in, so 3 lines give 0.475 +
    // 0.0417 = 0.5167 in.
    return lines * (rowHeight_ - 2 * kCellPadding) + 2 * kCellPadding;
}

void PagedTableDocument::measure() {
    const int columnCount = int(columns_.size());
    int headingLines = 1;
    for (int c = 0; c < columnCount; ++c) {
        const QString& caption = columns_[size_t(c)].caption;
        // Captions are wrapped in their own captionPoints size. A heading therefore has more than
        // one line only when a caption does not fit even at the smallest size.
        const QFont font = reportFont(settings_.tableFamily, captionPoints(c));
        const qsizetype lines =
            caption.isEmpty()
                ? 1
                : wrapToWidth(font, caption, columnWidth(c) - 2 * kCellPadding).size();
        headingLines = std::max(headingLines, int(lines));
    }
    headingHeight_ = linesHeight(headingLines);
    rowHeights_.assign(rows_.size(), rowHeight_);
    rowLines_.assign(rows_.size(), 1);
    const int rowCount = int(rows_.size());
    const int half = PagedTableSettings::kProgressTotal / 2;
    for (int r = 0; r < rowCount; ++r) {
        const QStringList& cells = rows_[size_t(r)];
        int lines = 1;
        // Cells past the last column are ignored, and a row with fewer cells measures only those
        // it has.
        for (int c = 0; c < columnCount && c < cells.size(); ++c)
            lines = std::max(lines, cellLines(cells[c], c));
        rowLines_[size_t(r)] = lines;
        rowHeights_[size_t(r)] = linesHeight(lines);
        // Reports every 256 rows, scaled into the first half. Row 511 of 1024 reports 500 × 512 /
        // 1024 = 250.
        if (r % 256 == 255)
            report(int(qint64(half) * (r + 1) / rowCount));
    }
    report(half);
}

std::vector<std::vector<int>> PagedTableDocument::columnBands(double width) const {
    const int columnCount = int(columns_.size());
    std::vector<std::vector<int>> bands;
    for (int c = 0; c < columnCount;) {
        std::vector<int> band;
        double used = 0;
        // Every band after the first starts with the first column again, when both fit.
        if (c > 0 && columnWidth(0) + columnWidth(c) <= width + kEpsilon) {
            band.push_back(0);
            used = columnWidth(0);
        }
        // A column wider than the page is a band of its own.
        while (c < columnCount && (band.empty() || used + columnWidth(c) <= width + kEpsilon)) {
            used += columnWidth(c);
            band.push_back(c++);
        }
        bands.push_back(std::move(band));
    }
    // With no columns, one empty band remains, so paginate still makes a page.
    if (bands.empty())
        bands.emplace_back();
    return bands;
}

void PagedTableDocument::paginate() {
    const QRectF area = settings_.layout.paintRect(QPageLayout::Inch);
    const int rowCount = int(rows_.size());
    const int columnCount = int(columns_.size());
    pages_.clear();

    // Fit-to-one-page skips column bands and row splitting altogether.
    if (settings_.scaling == TableScaling::FitToOnePage) {
        double width = 0;
        for (int c = 0; c < columnCount; ++c)
            width += columnWidth(c);
        double height = headingHeight_;
        for (const double h : rowHeights_)
            height += h;
        scale_ = 1;
        if (width > 0)
            scale_ = std::min(scale_, area.width() / width);
        // scale_ starts at 1, so it only shrinks. A table 10 in wide on a 7 in area gets 0.7
        // unless its height needs less. The height is never zero, since the heading row has at
        // least one line.
        scale_ = std::min(scale_, area.height() / height);
        std::vector<int> all(static_cast<size_t>(columnCount));
        for (int c = 0; c < columnCount; ++c)
            all[size_t(c)] = c;
        // One page with one block holding every row in every column.
        pages_.push_back({{{0, rowCount, std::move(all)}}});
        return;
    }

    scale_ = 1;
    const std::vector<std::vector<int>> bands = columnBands(area.width());
    // With no rows, one page stacks the heading row of each band, one block per band.
    if (rowCount == 0) {
        Page page;
        for (const std::vector<int>& band : bands)
            page.blocks.push_back({0, 0, band});
        pages_.push_back(std::move(page));
        return;
    }
    // The rows a page holds under its heading row. A row that does not fit under the heading
    // row of an empty page is split: it begins on the page it comes to with as many of its lines
    // as fit there and goes on on the next pages.
    const double room = area.height() + kEpsilon;
    const double lineHeight = rowHeight_ - 2 * kCellPadding;
    int row = 0;
    int line = 0; // the first line of `row` still to be printed
    while (row < rowCount) {
        double used = headingHeight_;
        const int firstRow = row;
        const int firstLine = line;
        int endLine = 0;
        while (row < rowCount) {
            const int lines = rowLines_[size_t(row)] - line;
            // The rest of the row, from `line` on, fits under what the page already holds, so it
            // is taken whole.
            if (used + linesHeight(lines) <= room) {
                used += linesHeight(lines);
                ++row;
                line = 0;
                continue;
            }
            // A row starting at its first line that would fit under an empty page's heading moves
            // whole to the next page rather than being split.
            const bool fitsAPage = line == 0 && headingHeight_ + rowHeights_[size_t(row)] <= room;
            if (fitsAPage && row > firstRow)
                break; // the row goes whole to the next page
            // The number of lines that still fit. With 9 in of room, 8.7 in used, 0.0417 in of
            // padding and 0.1583 in per line: floor(0.2583 / 0.1583) = 1.
            int fit = int(std::floor((room - used - 2 * kCellPadding) / lineHeight));
            if (fit <= 0 && row > firstRow)
                break;        // not a line of it fits here
            if (lines <= 1) { // one line higher than a page: alone on its page
                ++row;
                line = 0;
                break;
            }
            fit = std::clamp(fit, 1, lines - 1);
            line += fit;
            endLine = line;
            ++row;
            break;
        }
        // The same rows are repeated once per band, so the pages of one run of rows follow each
        // other band after band.
        for (const std::vector<int>& band : bands)
            pages_.push_back({{{firstRow, row - firstRow, band, firstLine, endLine}}});
        if (endLine > 0)
            --row; // the split row goes on on the next page
    }
}

QStringList PagedTableDocument::bandLines(const PageBand& band, int page) const {
    QStringList lines = band.lines;
    // Page numbers are 1-based over every page, band pages included: the second of five is "2/5".
    if (band.pageNumber)
        lines << QStringLiteral("%1/%2").arg(page + 1).arg(pageCount());
    return lines;
}

void PagedTableDocument::paint(QPagedPaintDevice& device) const {
    QPainter painter;
    if (!painter.begin(&device))
        throw qm::AppError(QStringLiteral("Nie można rozpocząć drukowania dokumentu."));
    // Positions below are computed in inches from the paper's corner, using fullRect and
    // paintRect, and converted to device units with the logical dpi by point and rect.
    moveOriginToPaperCorner(painter, device);
    const double dpiX = device.logicalDpiX();
    const double dpiY = device.logicalDpiY();
    auto point = [&](double x, double y) { return QPointF(x * dpiX, y * dpiY); };
    auto rect = [&](double x, double y, double w, double h) {
        return QRectF(point(x, y), point(x + w, y + h));
    };

    const QSizeF paper = settings_.layout.fullRect(QPageLayout::Inch).size();
    const QRectF area = settings_.layout.paintRect(QPageLayout::Inch);
    const QFont bandFont = reportFont(settings_.bandFamily, settings_.bandPoints);
    const QFontMetricsF bandMetrics(bandFont, &device);
    const double bandAscent = bandMetrics.ascent() / dpiY;
    const double bandDescent = bandMetrics.descent() / dpiY;
    const double bandSpacing = lineSpacingInches(bandFont);

    // The header band runs from edgeMm below the top edge to the top margin, and the footer band
    // from the bottom margin to edgeMm above the bottom edge. A bottom-anchored band ends with its
    // last line's descent on the bottom.
    auto drawBand = [&](const PageBand& band, int page, double top, double bottom) {
        const QStringList lines = bandLines(band, page);
        double baseline = top + bandAscent;
        if (band.anchor == PageBand::Anchor::Bottom)
            baseline = bottom - bandDescent - (lines.size() - 1) * bandSpacing;
        painter.setFont(bandFont);
        painter.setPen(Qt::black);
        for (const QString& line : lines) {
            double x = area.left() * dpiX;
            if (band.alignment == Qt::AlignHCenter)
                x = (area.left() + area.width() / 2) * dpiX -
                    bandMetrics.horizontalAdvance(line) / 2;
            painter.drawText(QPointF(x, baseline * dpiY), line);
            baseline += bandSpacing;
        }
    };

    // Only the drawn size scales. Wrapping keeps using the full-scale measuringFont below, so rows
    // break exactly where measure counted.
    const QFont tableFont = reportFont(settings_.tableFamily, settings_.tablePoints * scale_);
    // Lines are broken at full scale, where the rows were measured; the text scales with the
    // columns, so the same breaks hold.
    const QFont measuringFont = reportFont(settings_.tableFamily, settings_.tablePoints);
    const double padding = kCellPadding * scale_;
    const double lineHeight = (rowHeight_ - 2 * kCellPadding) * scale_;
    const double ascent = ascentInches(tableFont);
    QPen rule(QColor(96, 96, 96));
    // Converts the 0.5 pt rule into device units, and never lets it become thinner than at a
    // quarter of the scale.
    rule.setWidthF(kRulePoints / 72.0 * dpiX * std::max(scale_, 0.25));

    // A cell of a whole row, or lines fromLine to toLine (not included) of a row split over
    // pages; toLine < 0 for a whole row.
    auto drawCell = [&](double x, double y, int column, double height, const QString& text,
                        bool heading, int fromLine = 0, int toLine = -1) {
        const double w = columnWidth(column) * scale_;
        const QRectF cell = rect(x, y, w, height);
        if (heading)
            painter.fillRect(cell, QColor(224, 224, 224));
        painter.setPen(rule);
        painter.drawRect(cell);
        if (text.isEmpty())
            return;
        painter.setPen(Qt::black);
        const bool right = !heading && columns_[size_t(column)].alignRight;
        // A caption too wide for its column is drawn smaller, on one line, not cut.
        const double points = heading ? captionPoints(column) : settings_.tablePoints;
        const QFont cellFont =
            heading ? reportFont(settings_.tableFamily, points * scale_) : tableFont;
        const QStringList lines =
            wrapToWidth(heading ? reportFont(settings_.tableFamily, points) : measuringFont, text,
                        columnWidth(column) - 2 * kCellPadding);
        painter.setFont(cellFont);
        const QFontMetricsF cellMetrics(cellFont, &device);
        // One line sits in the middle of the row; several fill it from the top.
        double baseline = y + (height - lines.size() * lineHeight) / 2 + ascent;
        qsizetype first = 0;
        qsizetype end = lines.size();
        // For part of a split row, the lines toLine excludes are dropped and the rest are drawn
        // from the top, after the padding, instead of centred.
        if (toLine >= 0) {
            first = std::min<qsizetype>(fromLine, lines.size());
            end = std::min<qsizetype>(toLine, lines.size());
            baseline = y + padding + ascent;
        }
        for (qsizetype i = first; i < end; ++i) {
            const QString& line = lines[i];
            double left = (x + padding) * dpiX;
            if (right)
                left = (x + w - padding) * dpiX - cellMetrics.horizontalAdvance(line);
            painter.drawText(QPointF(left, baseline * dpiY), line);
            baseline += lineHeight;
        }
    };

    const int half = PagedTableSettings::kProgressTotal / 2;
    for (int p = 0; p < pageCount(); ++p) {
        // The first page is already open once the painter begins, so only the following pages are
        // started.
        if (p > 0 && !device.newPage())
            throw qm::AppError(QStringLiteral("Nie można rozpocząć nowej strony dokumentu."));
        drawBand(settings_.header, p, settings_.header.edgeMm * kMm, area.top());
        drawBand(settings_.footer, p, area.bottom(),
                 paper.height() - settings_.footer.edgeMm * kMm);

        painter.setFont(tableFont);
        double y = area.top();
        for (const Block& block : pages_[size_t(p)].blocks) {
            const double heading = headingHeight_ * scale_;
            double x = area.left();
            for (const int c : block.columns) {
                drawCell(x, y, c, heading, columns_[size_t(c)].caption, true);
                x += columnWidth(c) * scale_;
            }
            y += heading;
            const int lastRow = block.firstRow + block.rowCount - 1;
            for (int r = block.firstRow; r <= lastRow; ++r) {
                const int from = r == block.firstRow ? block.firstLine : 0;
                const int to =
                    r == lastRow && block.endLine > 0 ? block.endLine : rowLines_[size_t(r)];
                // Whole rows pass -1, so drawCell centres one line. A partial row passes its end
                // line, so its lines are drawn from the top.
                const bool whole = from == 0 && to == rowLines_[size_t(r)];
                const double height = linesHeight(to - from) * scale_;
                x = area.left();
                const QStringList& cells = rows_[size_t(r)];
                for (const int c : block.columns) {
                    drawCell(x, y, c, height, c < cells.size() ? cells[c] : QString(), false, from,
                             whole ? -1 : to);
                    x += columnWidth(c) * scale_;
                }
                y += height;
            }
            y += rowHeight_ * scale_; // a blank line between blocks on one page
        }
        // Painting fills the second half: after page p + 1 of N, half + half × (p + 1) / N.
        report(half + int(qint64(half) * (p + 1) / pageCount()));
    }
    painter.end();
}

} // namespace qm::printing
