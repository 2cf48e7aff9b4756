#include "platform.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);

    // Qt's own texts (the message box's button, the printer dialog) in Swedish.
    QTranslator qtTranslator;
    if (qtTranslator.load(u"qt_sv"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    zelvur::QtMessageBoxes messageBoxes;
    zelvur::QtPrinterDialog printerDialog;
    zelvur::ZelvurWindow window({messageBoxes, printerDialog});
    window.show();
    return app.exec();
}
