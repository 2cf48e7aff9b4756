/*
 * Turns the control table's font specs, background choices and twip rectangles into Qt values,
 * keeping no state; only fonts with their own size go through the face fallback.
 */
#include "controllook.h"

#include "receiptface.h"

using namespace Qt::StringLiterals;

namespace zelvur {

QFont defaultControlFont() {
    QFont font(u"DejaVu Sans Condensed"_s);
    font.setPointSizeF(8);
    return font;
}

QFont controlFont(const FontSpec &spec) {
    QFont font = defaultControlFont();
    font.setWeight(spec.style == FontStyle::Bold ? QFont::Bold : QFont::Normal);
    font.setUnderline(spec.style == FontStyle::Underlined);
    font.setItalic(false);
    font.setStrikeOut(false);
    // With points 0 the default family and 8 pt stay, but weight and underline from the spec still
    // apply.
    if (spec.points != 0) {
        font.setPointSizeF(spec.points);
        setFace(font, u"Comic Sans MS"_s); // last: the font as it is drawn
    }
    return font;
}

QColor backgroundColor(Background background) {
    switch (background) {
    case Background::Platform:
        break;
    case Background::TitleTextWhite:
        return QColor(255, 255, 255);
    case Background::LightYellow:
        return QColor(255, 255, 128);
    case Background::LightCyan:
        return QColor(128, 255, 255);
    case Background::LightGreen:
        return QColor(128, 255, 128);
    }
    return {};
}

QRect pixelRect(int left, int top, int width, int height) {
    // Each value is truncated separately: left 100 and width 100 give 6 and 6, so the right edge
    // falls at 12, not pixels(200) = 13.
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

} // namespace zelvur
