#pragma once

#include <QtGlobal>

#include <span>

namespace zelvur {

// One size of the window icon: `size` × `size` ARGB32 pixels, line by line. Made at
// build time from packaging/icons/ by app/iconbaker.cpp.
struct WindowIconImage {
    int size;
    const quint32 *pixels;
};
const std::span<const WindowIconImage> WindowIconImages();

} // namespace zelvur
