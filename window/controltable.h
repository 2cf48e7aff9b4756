/*
 * Holds the window's layout as constant rows and proves rules about them while compiling. Fonts
 * and looks are named first, so that the rows of Controls and ItemArrays can refer to them;
 * TabOrder then refers to the rows by name. The functions after the tables walk them, and
 * static_assert turns a broken rule into a build error instead of a misplaced or missing control
 * at run time. Names are compared through sameName(), which the parent, tab order and lookup
 * checks share.
 */
#pragma once

// The control tables themselves, as constants that the compiler can read: for
// controls.cpp, which hands them out, and for the tables that name controls (the
// Enter path, the checks, the tab order), whose names are checked against them when
// they are built (isControl, isControlArray).

#include "controls.h"

#include <iterator>

namespace zelvur::controltable {

using enum ControlKind;

// With 0 points, controlFont() keeps the default face and size and applies only the style, here
// Regular.
inline constexpr FontSpec Default{};
// The digits in these names are hundredths of a point: Size825 is 8.25 pt and Underlined2175 is
// 21.75 pt. Any size other than 0 also makes controlFont() leave the default face.
inline constexpr FontSpec Size825{8.25};
inline constexpr FontSpec Size975{9.75};
inline constexpr FontSpec Size1575{15.75};
// FontStyle holds one value, so a row is underlined or bold, never both.
inline constexpr FontSpec Underlined825{8.25, FontStyle::Underlined};
inline constexpr FontSpec Underlined975{9.75, FontStyle::Underlined};
inline constexpr FontSpec Underlined2175{21.75, FontStyle::Underlined};
inline constexpr FontSpec Bold1575{15.75, FontStyle::Bold};

// Platform background, no border, left aligned: the defaults of Look. backgroundColor() gives an
// invalid colour for it, so there is no fixed colour to paint.
inline constexpr Look Plain{};
inline constexpr Look RightAligned{Background::Platform, Border::None, Alignment::Right};
// The boxes with a fixed background also carry a single border; they differ from each other in
// colour and alignment.
inline constexpr Look WhiteBox{Background::TitleTextWhite, Border::Single, Alignment::Left};
inline constexpr Look GreenBoxRight{Background::LightGreen, Border::Single, Alignment::Right};
inline constexpr Look CyanBoxRight{Background::LightCyan, Border::Single, Alignment::Right};
inline constexpr Look YellowBoxRight{Background::LightYellow, Border::Single, Alignment::Right};

// clang-format off
inline constexpr ControlSpec Controls[] = {
    // name             kind        in          caption                   left  top   width height font            look            accessible name
    {u"Frame2",        Frame,      u"Zelvur",  u"Nummer:",               120,  120,  1815, 735,  Underlined975,  Plain,          {}},
    {u"Text4",         TextBox,    u"Frame2",  {},                       120,  360,  1575, 285,  Default,        Plain,          u"Nummer"},
    {u"ZELVUR",        Label,      u"Zelvur",  u"ZELVUR",                3960, 120,  1815, 615,  Underlined2175, Plain,          {}},
    {u"Frame10",       Frame,      u"Zelvur",  u" Datum  och  Tid:",     7800, 120,  1935, 735,  Underlined975,  Plain,          {}},
    {u"Label9",        Label,      u"Frame10", {},                       120,  360,  975,  255,  Default,        WhiteBox,       u"Datum"},
    {u"Label10",       Label,      u"Frame10", u" ",                     1080, 360,  735,  255,  Default,        WhiteBox,       u"Tid"},
    {u"Frame1",        Frame,      u"Zelvur",  u"Säljare:",              120,  840,  3495, 1455, Underlined975,  Plain,          {}},
    {u"Text1",         TextBox,    u"Frame1",  {},                       120,  360,  3255, 285,  Default,        Plain,          u"Säljare, namn"},
    {u"Text2",         TextBox,    u"Frame1",  {},                       120,  720,  3255, 285,  Default,        Plain,          u"Säljare, adress"},
    {u"Text3",         TextBox,    u"Frame1",  {},                       120,  1080, 3255, 285,  Default,        Plain,          u"Säljare, postadress"},
    {u"Frame3",        Frame,      u"Zelvur",  u"Betalningsätt:",        3840, 840,  2175, 855,  Underlined975,  Plain,          {}},
    {u"Combo1",        ComboBox,   u"Frame3",  {},                       120,  360,  1935, 315,  Default,        Plain,          u"Betalningssätt"},
    {u"Frame13",       Frame,      u"Zelvur",  u"Betalare:",             6240, 840,  3495, 1455, Underlined975,  Plain,          {}},
    {u"Text45",        TextBox,    u"Frame13", {},                       120,  360,  3255, 285,  Default,        Plain,          u"Betalare, namn"},
    {u"Text46",        TextBox,    u"Frame13", {},                       120,  720,  3255, 285,  Default,        Plain,          u"Betalare, adress"},
    {u"Text47",        TextBox,    u"Frame13", {},                       120,  1080, 3255, 285,  Default,        Plain,          u"Betalare, postadress"},
    {u"Frame4",        Frame,      u"Zelvur",  {},                       120,  2280, 9615, 5895, Size975,        Plain,          {}},

    // inside Frame4
    {u"Label1",        Label,      u"Frame4",  u"Specifikation:",        240,  240,  1575, 255,  Underlined975,  Plain,          {}},
    {u"Label2",        Label,      u"Frame4",  u"Antal:",                5160, 240,  495,  255,  Underlined975,  Plain,          {}},
    {u"Label3",        Label,      u"Frame4",  u"Pris",                  6600, 240,  975,  255,  Underlined975,  Plain,          {}},
    {u"Label4",        Label,      u"Frame4",  u"Summa:",                8040, 240,  975,  255,  Underlined975,  Plain,          {}},
    {u"Frame11",       Frame,      u"Frame4",  u"Ort:",                  240,  4200, 2055, 735,  Underlined975,  Plain,          {}},
    {u"Text43",        TextBox,    u"Frame11", {},                       120,  360,  1815, 285,  Default,        Plain,          u"Ort"},
    {u"Frame6",        Frame,      u"Frame4",  u"Frakt:",                2280, 4200, 1095, 735,  Size975,        Plain,          {}},
    {u"Text63",        TextBox,    u"Frame6",  {},                       120,  360,  855,  285,  Default,        RightAligned,   u"Frakt"},
    {u"Frame14",       Frame,      u"Frame4",  u"Faktura avgift:",       3360, 4200, 1575, 735,  Size975,        Plain,          {}},
    {u"Text62",        TextBox,    u"Frame14", {},                       120,  360,  1335, 285,  Default,        RightAligned,   u"Fakturaavgift"},
    {u"Frame7",        Frame,      u"Frame4",  u"Moms:",                 4920, 4200, 1215, 735,  Underlined825,  Plain,          {}},
    {u"InkMoms",       Label,      u"Frame7",  {},                       120,  360,  975,  255,  Default,        GreenBoxRight,  u"Moms"},
    {u"Frame8",        Frame,      u"Frame4",  u"Summa ex-moms:",        6120, 4200, 1575, 735,  Underlined825,  Plain,          {}},
    {u"ExMoms",        Label,      u"Frame8",  {},                       120,  360,  1335, 255,  Default,        CyanBoxRight,   u"Summa exklusive moms"},
    {u"Frame9",        Frame,      u"Frame4",  u"SummaTotalt:",          7680, 4200, 1695, 735,  Underlined825,  Plain,          {}},
    {u"SummaTotalt",   Label,      u"Frame9",  {},                       120,  360,  1455, 255,  Default,        YellowBoxRight, u"Summa totalt"},
    {u"Frame5",        Frame,      u"Frame4",  u"Namn underskrift:",     240,  4920, 3855, 855,  Size975,        Plain,          {}},
    {u"Label8",        Label,      u"Frame5",  {},                       120,  240,  3615, 495,  Bold1575,       WhiteBox,       u"Namnunderskrift"},
    {u"Frame12",       Frame,      u"Frame4",  u"Namn Förtydelse:",      4080, 4920, 3855, 855,  Size975,        Plain,          {}},
    {u"Text44",        TextBox,    u"Frame12", {},                       120,  240,  3615, 525,  Size1575,       Plain,          u"Namnförtydligande"},
    {u"Command1",      Button,     u"Frame4",  u"Skriv ut",              8040, 5040, 1335, 375,  Size975,        Plain,          {}},
    {u"Command2",      Button,     u"Frame4",  u"Avsluta",               8040, 5400, 1335, 375,  Size975,        Plain,          {}},
};

// One row describes a whole column of the grid, so it has no top or height: those come from
// ItemRowTop, ItemRowStep and ItemRowHeight. Member 2 of txtAnt, for instance, has its top at 600
// + 2 * 360 = 1320 twips, which is pixel 88 inside Frame4. The order of the rows matters too,
// since it is the Tab order within a grid row.
inline constexpr ItemArraySpec ItemArrays[] = {
    // name        left  width font     accessible name
    {u"txtSpec",  240,  4335, Size825, u"Rad %1, specifikation"},
    {u"txtAnt",   5040, 975,  Default, u"Rad %1, antal"},
    {u"txtPris",  6480, 975,  Default, u"Rad %1, pris"},
    {u"txtSumma", 7920, 1335, Default, u"Rad %1, summa"},
};

// The grid's stop sits between Text47 and Text43, so Tab runs through all item rows after the
// payer's fields and before those below the grid. Moving an entry changes the order in which the
// user reaches the fields; the check at the end of the header looks at the names, not at their
// order.
inline constexpr QStringView TabOrder[] = {
    u"Text4", u"Text1", u"Text2", u"Text3", u"Combo1", u"Text45", u"Text46", u"Text47",
    ItemGridStops,
    u"Text43", u"Text63", u"Text62", u"Text44", u"Command1", u"Command2",
};
// clang-format on

constexpr bool wholePixels(int twips) {
    // pixels() divides integers and drops the remainder. 285 twips pass as exactly 19 pixels,
    // while 290 would leave 5 over and be drawn as 19 as well, so the table and the screen would
    // disagree.
    return twips % TwipsPerPixel == 0;
}

// Covers both tables and the shared grid and window measures, because pixel positions are computed
// from all of them.
constexpr bool tablesAreInWholePixels() {
    for (const ControlSpec &c : Controls) {
        if (!wholePixels(c.left) || !wholePixels(c.top) || !wholePixels(c.width) ||
            !wholePixels(c.height))
            return false;
    }
    // Only left and width exist per array; the vertical measures are common to the arrays and are
    // checked once in the return below.
    for (const ItemArraySpec &a : ItemArrays) {
        if (!wholePixels(a.left) || !wholePixels(a.width))
            return false;
    }
    // With both the first top and the step whole, ItemRowTop + i * ItemRowStep is whole for every
    // row i, so the rows need no check of their own: 600 and 360 twips are 40 and 24 pixels.
    return wholePixels(ItemRowTop) && wholePixels(ItemRowStep) && wholePixels(ItemRowHeight) &&
           wholePixels(ClientWidth) && wholePixels(ClientHeight);
}
static_assert(tablesAreInWholePixels(), "every measure must be a whole number of pixels");

// Compares UTF-16 units one by one, in a form that can run during compilation. The match is exact,
// including case: "Text4" differs from "text4".
constexpr bool sameName(QStringView a, QStringView b) {
    // Must come before the loop, which indexes b by the length of a. It also settles "Text4"
    // against "Text43" without reading a character.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.utf16()[i] != b.utf16()[i])
            return false;
    }
    return true;
}

// Whether `name` is a single control of the window (not an array of the item grid).
consteval bool isControl(QStringView name) {
    // Frames and labels count as controls here, so "Frame4" and "Label9" are found just as "Text4"
    // is. "txtAnt" is not, since the item arrays live in their own table.
    for (const ControlSpec &c : Controls) {
        if (sameName(c.name, name))
            return true;
    }
    return false;
}

// Whether `name` is one of the control arrays of the item grid.
consteval bool isControlArray(QStringView name) {
    // Expects the bare array name: "txtAnt" matches, but a member written as "txtAnt(3)" does not.
    for (const ItemArraySpec &a : ItemArrays) {
        if (sameName(a.name, name))
            return true;
    }
    return false;
}

// Every parent is the window or a frame built before its children.
consteval bool parentsComeFirst() {
    // Looks for each row's parent among the rows before it only. Text4, at index 1, finds Frame2
    // at index 0; a row that names itself or a later frame fails. This lets the window be built in
    // one pass from top to bottom, with each container ready when its children need it.
    for (std::size_t i = 0; i < std::size(Controls); ++i) {
        bool found = sameName(Controls[i].parent, WindowName);
        for (std::size_t j = 0; j < i && !found; ++j)
            found = sameName(Controls[j].name, Controls[i].parent) && Controls[j].kind == Frame;
        // Reached with found still false when no earlier row has the name, or when the row that
        // has it is not a Frame; a label cannot contain controls.
        if (!found)
            return false;
    }
    return true;
}
// When adding a control inside a new frame, put the frame's row above it, or the build stops here.
static_assert(parentsComeFirst(), "a control's parent is neither the window nor an earlier frame");

consteval bool tabOrderNamesControls() {
    for (QStringView name : TabOrder) {
        // The grid's placeholder "*" is no control name and has to be let through first. An item
        // array such as "txtSpec" would fail here, because the grid enters the order only as a
        // whole.
        if (!sameName(name, ItemGridStops) && !isControl(name))
            return false;
    }
    return true;
}
// Renaming a row in Controls therefore means renaming its entry in TabOrder in the same change.
static_assert(tabOrderNamesControls(), "the tab order names a control that the table lacks");

} // namespace zelvur::controltable
