#pragma once

// The face that a font of the window or of the page is drawn in. Where the system
// lacks the face a font names, fontconfig's own rules rank some other face first
// for the name: a calligraphic italic on most desktops, or whatever the system
// holds for "sans-serif", which may be wide enough to push the page's totals off
// the paper and to clip the window's captions. Such a font is drawn in PlainFace
// instead.

#include <QFont>
#include <QString>

namespace zelvur {

// A plain sans face installed with the program (fonts-dejavu-core), of about the
// width of Comic Sans MS.
inline const QString PlainFace = QStringLiteral("DejaVu Sans Condensed");

// Whether the system draws `family` in a face of that name, or in a face that
// stands in for it with the same metrics: Comic Neue, which fontconfig's alias
// rules give for Comic Sans MS. Asked of the system once per family.
bool hasFace(const QString &family);

// Sets `font` to `family`, falling back to PlainFace where the system lacks it
// (hasFace). The font's family() stays `family` either way. Called last on a font
// whose size and weight are set, the check shares its face with the font's drawing.
void setFace(QFont &font, const QString &family);

} // namespace zelvur
