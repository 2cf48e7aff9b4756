#include "windowicon.h"

using namespace Qt::StringLiterals;

namespace zelvur {

QIcon windowIcon() {
    // PNG, so that no SVG plugin of the toolkit is needed to show it.
    QIcon builtIn;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(u":/zelvur/icons/se.zelvur.Zelvur-%1.png"_s.arg(size), QSize(size, size));
    return QIcon::fromTheme(u"se.zelvur.Zelvur"_s, builtIn);
}

} // namespace zelvur
