/*
 * Builds a read-only, row-selecting table view over a GridTable, with a proxy that sorts rows by
 * the kind of the clicked column and a header that shrinks captions to fit their sections. The
 * constructor connects the table to the proxy and the proxy to the view. It then applies the font,
 * a row height derived from that font, and the column widths the table stores. Last, it gives the
 * table two callbacks: one turns the current selected view row into a table row, and the other
 * lists table rows in the order shown. The destructor clears both callbacks because they capture
 * the view.
 */
#include "GridView.h"

#include "FittedFont.h"
#include "core/GridSort.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyleOptionHeader>
#include <optional>

namespace qm::ui {

namespace {

// Sorts the grid's rows by the kind of the clicked column (core/GridSort.h).
class KindSortProxy : public QSortFilterProxyModel {
public:
    KindSortProxy(const GridTable& table, QObject* parent)
        : QSortFilterProxyModel(parent), table_(table) {}

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        // The sort keys are rebuilt only when the compared column differs from the one they were
        // built for, so one sort reuses a single set of keys for every comparison.
        if (!keys_ || keys_->column() != left.column())
            keys_.emplace(table_, left.column());
        return keys_->less(left.row(), right.row());
    }

private:
    const GridTable& table_;
    // This is mutable because lessThan is const but fills the cached keys lazily.
    mutable std::optional<GridSortKeys> keys_;
};

} // namespace

QFont FittingHeader::captionFont(int logicalIndex) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    // The option's rect is the section's own extent at the origin, so the style's label rectangle
    // reflects the section's present size.
    option.rect = orientation() == Qt::Horizontal ? QRect(0, 0, sectionSize(logicalIndex), height())
                                                  : QRect(0, 0, width(), sectionSize(logicalIndex));
    // The room is the width the style leaves for the label inside that section.
    const int room = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).width();
    return fittedFont(font(), option.text, room);
}

void FittingHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // Saving and restoring the painter keeps a shrunken caption font from carrying over to the
    // next section painted.
    painter->save();
    painter->setFont(captionFont(logicalIndex));
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
}

GridView::GridView(GridTable& table, int fontPixels, QWidget* parent)
    : QTableView(parent), table_(table), proxy_(new KindSortProxy(table, this)) {
    auto* header = new FittingHeader(Qt::Horizontal, this);
    header->setSectionsClickable(true);
    header->setHighlightSections(true);
    setHorizontalHeader(header);
    proxy_->setSourceModel(&table);
    setModel(proxy_);
    setSortingEnabled(true);
    // Ascending, descending, and on the third click the grid's own order again.
    horizontalHeader()->setSortIndicatorClearable(true);
    // A column of -1 leaves the proxy unsorted, so rows appear in the table's own order.
    sortByColumn(-1, Qt::AscendingOrder); // grid order until the user sorts
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setVisible(false);
    QFont f = font();
    f.setPixelSize(fontPixels);
    setFont(f);
    horizontalHeader()->setFont(f);
    // Each row is one line of the chosen font plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
    const auto& columns = table.columns();
    for (int i = 0; i < int(columns.size()); ++i)
        if (columns[size_t(i)].width > 0)
            horizontalHeader()->resizeSection(i, columns[size_t(i)].width);
    table.setSelectionSource([this]() -> std::optional<int> {
        const QModelIndex current = selectionModel()->currentIndex();
        // A current index alone is not a selection, so nothing is returned unless its row is also
        // selected.
        if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), {}))
            return std::nullopt;
        const QModelIndex source = proxy_->mapToSource(current);
        if (!source.isValid())
            return std::nullopt;
        return source.row();
    });
    table.setDisplayOrderSource([this] {
        std::vector<int> order;
        const int rows = proxy_->rowCount();
        order.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r)
            order.push_back(proxy_->mapToSource(proxy_->index(r, 0)).row());
        return order;
    });
}

// The callbacks capture this view, so they are cleared before it goes and the table can no longer
// call into it.
GridView::~GridView() {
    table_.setSelectionSource({});
    table_.setDisplayOrderSource({});
}

} // namespace qm::ui
