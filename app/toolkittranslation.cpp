#include "toolkittranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace zelvur {

bool loadToolkitCompletion(QTranslator &translator) {
    return translator.load(u":/zelvur/i18n/zelvur_qt_sv.qm"_s);
}

bool installSwedishToolkitTexts(QCoreApplication &app) {
    auto *qt = new QTranslator(&app);
    const bool qtLoaded = qt->load(u"qt_sv"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (qtLoaded)
        QCoreApplication::installTranslator(qt);
    auto *ours = new QTranslator(&app);
    const bool oursLoaded = loadToolkitCompletion(*ours);
    if (oursLoaded)
        QCoreApplication::installTranslator(ours);
    return qtLoaded && oursLoaded;
}

} // namespace zelvur
