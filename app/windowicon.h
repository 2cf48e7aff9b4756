#pragma once

#include <QIcon>

namespace zelvur {

// The program's icon (se.zelvur.Zelvur) for its window, the task bar and Alt+Tab:
// the installed icon's image in the sizes built into the program, rendered from
// packaging/se.zelvur.Zelvur.svg.
QIcon windowIcon();

} // namespace zelvur
