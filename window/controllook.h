#pragma once

// How the control table's looks are drawn: its fonts, its fixed backgrounds and its
// geometry in pixels. Shared by the window and the bare-Qt floor of the benchmarks,
// so that both draw the same form.

#include "controls.h"

#include <QColor>
#include <QFont>
#include <QRect>

namespace zelvur {

// The window's default font, used by every control whose table font is the
// default: DejaVu Sans Condensed 8 pt, a small sans face whose line fits the 19 px
// fields and whose digits fit the date and time boxes.
QFont defaultControlFont();

// The font of a table row. Every attribute is set explicitly, so that none is
// inherited from the parent: a frame's underlined font must not reach its children.
QFont controlFont(const FontSpec &spec);

// A fixed background's colour; invalid for the desktop's own.
QColor backgroundColor(Background background);

// The text on a fixed background, whatever the desktop's palette.
inline const QColor FixedTextColor{0, 0, 0};

// A rectangle of the table, in twips, in pixels.
QRect pixelRect(int left, int top, int width, int height);

} // namespace zelvur
