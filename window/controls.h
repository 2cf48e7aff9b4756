#pragma once

#include <QStringView>

#include <span>

namespace zelvur {

// The receipt window is data: every control is one row of a constant table, and
// one engine (ZelvurWindow) builds the window from these rows. Positions and sizes
// are in twips (1/1440 inch) from the top-left corner of the container, the
// window's client area or the outer corner of the enclosing frame; 15 twips make
// one pixel.

inline constexpr int TwipsPerPixel = 15;

constexpr int pixels(int twips) {
    return twips / TwipsPerPixel;
}

enum class ControlKind {
    Frame,    // QGroupBox, caption in the top border
    TextBox,  // QLineEdit
    Label,    // QLabel
    ComboBox, // editable QComboBox
    Button,   // QPushButton
};

enum class FontStyle { Regular, Underlined, Bold };

// A "Comic Sans MS" font of the given size (drawn in the plain face of
// receiptface.h where the system lacks it), or the window's default font when
// `points` is 0.
struct FontSpec {
    double points = 0;
    FontStyle style = FontStyle::Regular;
};

enum class Background {
    Platform,       // the window's own background
    TitleTextWhite, // white
    LightYellow,    // RGB(255, 255, 128)
    LightCyan,      // RGB(128, 255, 255)
    LightGreen,     // RGB(128, 255, 128)
};

enum class Border { None, Single };
enum class Alignment { Left, Right };

struct Look {
    Background background = Background::Platform;
    Border border = Border::None;
    Alignment alignment = Alignment::Left;
};

struct ControlSpec {
    QStringView name; // the control name, also the widget's objectName
    ControlKind kind;
    QStringView parent;                           // "Zelvur" for the window itself
    QStringView caption;                          // frame title, label text or button text
    int left = 0, top = 0, width = 0, height = 0; // twips
    FontSpec font;
    Look look;
    QStringView accessibleName; // data-bearing controls only
};

// The four control arrays of the item grid: ItemRowCount members each, all
// directly in ItemGridParent, member i with its top at ItemRowTop + i * ItemRowStep.
// `accessibleName` holds %1 for the row number counted from 1.
struct ItemArraySpec {
    QStringView name;
    int left = 0, width = 0; // twips
    FontSpec font;
    QStringView accessibleName;
};

inline constexpr QStringView WindowName = u"Zelvur";
inline constexpr QStringView ItemGridParent = u"Frame4";
inline constexpr int ItemRowTop = 600;
inline constexpr int ItemRowStep = 360;
inline constexpr int ItemRowHeight = 285;

inline constexpr int ClientWidth = 9855;  // twips
inline constexpr int ClientHeight = 8340; // twips

// Every control but the item grid, parents before their children.
std::span<const ControlSpec> controlTable();
std::span<const ItemArraySpec> itemArrayTable();

// The Tab order: control names; ItemGridStops stands for the whole grid, row by
// row, each row in the order of itemArrayTable().
inline constexpr QStringView ItemGridStops = u"*";
std::span<const QStringView> tabOrder();

} // namespace zelvur
