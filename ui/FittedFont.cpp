/*
 * Shrinks the font one pixel at a time, starting from its resolved pixel size, until the caption
 * fits the room or the size reaches 6 pixels.
 */
#include "FittedFont.h"

#include <QFontInfo>
#include <QFontMetrics>

namespace qm::ui {

QFont fittedFont(QFont font, const QString& caption, int room) {
    int pixels = font.pixelSize();
    if (pixels <= 0) // a size set in points
        pixels = QFontInfo(font).pixelSize();
    while (pixels > 6 && QFontMetrics(font).horizontalAdvance(caption) > room)
        font.setPixelSize(--pixels);
    return font;
}

} // namespace qm::ui
