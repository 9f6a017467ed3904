#pragma once

#include "core/GridTable.h"

#include <QHeaderView>
#include <QTableView>

class QSortFilterProxyModel;

namespace qm::ui {

// A heading row whose captions always fit their sections: a caption wider than where the style
// draws it is drawn in the largest smaller size of the header's font that fits, rather than cut
// on both sides. The sections keep their widths.
class FittingHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;
    // The font the section's caption is drawn in at its present width.
    QFont captionFont(int logicalIndex) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// A table view over a GridTable: sortable by a click on a heading, one row selected at a time,
// the selected view row mapped back to the grid's own row, and the rows' order as shown told to
// the grid.
class GridView : public QTableView {
public:
    GridView(GridTable& table, int fontPixels, QWidget* parent = nullptr);
    ~GridView() override;
    GridTable& table() const { return table_; }

private:
    GridTable& table_;
    QSortFilterProxyModel* proxy_;
};

} // namespace qm::ui
