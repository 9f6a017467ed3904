#pragma once

#include <QFont>
#include <QString>

namespace qm::ui {

// The font in which a caption fits the room (pixels): the font itself when it does, else the
// largest smaller pixel size of it that does (6 pixels at the least), so a caption is drawn whole
// instead of cut.
QFont fittedFont(QFont font, const QString& caption, int room);

} // namespace qm::ui
