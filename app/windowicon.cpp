#include "windowicon.h"

#include "windowiconimages.h"

#include <QImage>
#include <QPixmap>

namespace zelvur {

QIcon windowIcon() {
    // The installed icon's own image in the sizes a window manager shows in its title
    // bars, task bars and switchers, built in as pixels: no image is read, and no SVG
    // plugin of the toolkit is needed. A desktop shell that shows it larger takes the
    // installed icon through the desktop file. Not looked up in the icon theme:
    // loading the theme costs about a tenth of the start-up.
    QIcon icon;
    for (const WindowIconImage &image : WindowIconImages())
        icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar *>(image.pixels),
                                                 image.size, image.size, QImage::Format_ARGB32)));
    return icon;
}

} // namespace zelvur
