/*
 * Helpers that give the tabs one look: pixel-sized Tahoma fonts, teal backgrounds, ten-by-ten grid
 * panels, placement in their cells, buttons that shrink their caption to fit, and edits in the
 * highlight colours.
 */
#include "WindowStyle.h"

#include "ui/FittedFont.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace qm::shell {

namespace {
const QColor kTeal(0x00, 0x80, 0x80);
}

QFont tahoma(int pixels) {
    QFont f(QStringLiteral("Tahoma"));
    // Pixel size, not point size, so the text matches the layout's fixed pixel dimensions.
    f.setPixelSize(pixels);
    return f;
}

void paintTeal(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kTeal);
    w->setPalette(p);
    // Without auto-fill, the Window colour is not painted behind a child widget.
    w->setAutoFillBackground(true);
}

QGridLayout* gridPanel(QWidget* sheet, const QString& name, int extraRows) {
    auto* grid = new QGridLayout(sheet);
    grid->setObjectName(name);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 10; ++i) {
        grid->setColumnStretch(i, 1);
        grid->setRowStretch(i, 1);
    }
    // Rows from 10 on have stretch 0 and take only their content's height; with extraRows 2, these
    // are rows 10 and 11.
    for (int i = 10; i < 10 + extraRows; ++i)
        grid->setRowStretch(i, 0);
    paintTeal(sheet);
    return grid;
}

void place(QGridLayout* grid, QWidget* w, int column, int columnSpan, int row, int rowSpan,
           bool centred) {
    grid->addWidget(w, row, column, rowSpan, columnSpan,
                    centred ? Qt::AlignCenter : Qt::Alignment());
    // The Ignored size policy makes the control take exactly its cells, whatever its size hint
    // says.
    if (!centred)
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

QFont CaptionButton::captionFont() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // The width the style leaves for the caption inside the frame and margins.
    const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    return ui::fittedFont(font(), text(), room);
}

void CaptionButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QFont caption = captionFont();
    painter.setFont(caption);
    // The style lays out the caption with option.fontMetrics, so these must match the smaller
    // font; the widget's own font is untouched, and so is its size hint.
    option.fontMetrics = QFontMetrics(caption);
    painter.drawControl(QStyle::CE_PushButton, option);
}

CaptionButton* button(const QString& name, const QString& caption, int fontPixels) {
    return named(new CaptionButton(caption), name, fontPixels);
}

void focusOrder(const std::vector<QWidget*>& order) {
    // Links each pair of neighbours in turn; with fewer than two widgets nothing is linked.
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

QLineEdit* highlightedEdit(const QString& name, int fontPixels) {
    auto* edit = named(new QLineEdit, name, fontPixels);
    QPalette p = edit->palette();
    // setColor without a group sets every group, so the edit keeps the active highlight look while
    // the window is inactive.
    p.setColor(QPalette::Base, edit->palette().color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Text, edit->palette().color(QPalette::Active, QPalette::HighlightedText));
    edit->setPalette(p);
    return edit;
}

} // namespace qm::shell
