#include "receiptface.h"

#include <QFontInfo>
#include <QHash>
#include <QRegularExpression>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

// The faces made to stand in for a face of another name with its metrics, that
// fontconfig gives for that name when the face itself is missing.
const std::array StandIns = {
    std::pair{u"Comic Sans MS"_s, u"Comic Neue"_s},
};

bool standsInFor(const QString &face, const QString &family) {
    for (const auto &[named, standIn] : StandIns) {
        if (family.compare(named, Qt::CaseInsensitive) == 0 &&
            face.compare(standIn, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Whether `font`, whose first family is `family`, is drawn in that face or its
// stand-in. Each answer costs a fontconfig match, and every control of the window
// asks for the same face: the system is asked once per family, and the answer holds
// for the process (the program adds no fonts of its own). Fonts are the GUI thread's
// only.
bool drawnInFace(const QFont &font, const QString &family) {
    static QHash<QString, bool> answers;
    const QString key = family.toCaseFolded();
    if (const auto known = answers.constFind(key); known != answers.cend())
        return *known;
    // Where two foundries have a family of the name, the toolkit names the face
    // with its foundry: "Nimbus Sans [urw]".
    static const QRegularExpression foundry(u" \\[[^\\]]*\\]$"_s);
    const QString face = QFontInfo(font).family().remove(foundry);
    const bool has = face.compare(family, Qt::CaseInsensitive) == 0 || standsInFor(face, family);
    answers.insert(key, has);
    return has;
}

} // namespace

bool hasFace(const QString &family) {
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamilies({family});
    return drawnInFace(font, family);
}

void setFace(QFont &font, const QString &family) {
    // Should even the plain face be missing, the system's own sans face.
    font.setStyleHint(QFont::SansSerif);
    font.setFamilies({family});
    // Asked with the font itself, the system's answer loads the very face that the
    // font is then drawn in: the check costs no match of its own.
    if (!drawnInFace(font, family)) {
        // Tried in order: the missing face is passed over for the plain one,
        // without asking fontconfig what it would put in its place.
        font.setFamilies({family, PlainFace});
    }
}

} // namespace zelvur
