#pragma once

class QCoreApplication;
class QTranslator;

namespace zelvur {

// Loads our Swedish completion of Qt's own catalogue into `translator`: the texts of
// the printer dialog, its properties and page set-up, the print-to-file dialog and the
// standard buttons that Debian's qt_sv.qm still has in English. The catalogue is
// compiled into the program. Install the translator after Qt's own one: Qt asks the
// translator installed last first, so ours wins where both have a text and Qt's
// catalogue answers everything else. Returns false when the catalogue cannot be loaded.
bool loadToolkitCompletion(QTranslator &translator);

// What the program does at start-up: installs Debian's Swedish catalogue of Qt's
// texts and then our completion, both owned by `app`. Returns false when either
// could not be loaded; whatever did load is installed all the same.
bool installSwedishToolkitTexts(QCoreApplication &app);

} // namespace zelvur
