#pragma once

class QTranslator;

namespace zelvur {

// Loads our Swedish completion of Qt's own catalogue into `translator`: the texts of
// the printer dialog, its properties and page set-up, the print-to-file dialog and the
// standard buttons that Debian's qt_sv.qm still has in English. The catalogue is
// compiled into the program. Install the translator after Qt's own one: Qt asks the
// translator installed last first, so ours wins where both have a text and Qt's
// catalogue answers everything else. Returns false when the catalogue cannot be loaded.
bool loadToolkitCompletion(QTranslator &translator);

} // namespace zelvur
