/*
 * Loads the embedded Swedish catalogue into the caller's translator without installing it.
 */
#include "toolkittranslation.h"

#include <QTranslator>

using namespace Qt::StringLiterals;

namespace zelvur {

bool loadToolkitCompletion(QTranslator &translator) {
    // Must match the compiled-in resource path exactly, or load returns false.
    return translator.load(u":/zelvur/i18n/zelvur_qt_sv.qm"_s);
}

} // namespace zelvur
