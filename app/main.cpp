#include "platform.h"
#include "toolkittranslation.h"
#include "windowprinting.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(u"se.zelvur.Zelvur"_s);

    // Qt's own texts (the message box's button, the printer dialog) in Swedish.
    QTranslator qtTranslator;
    if (qtTranslator.load(u"qt_sv"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    // What Qt's catalogue leaves in English, installed after it so that it is asked first.
    QTranslator toolkitCompletion;
    if (zelvur::loadToolkitCompletion(toolkitCompletion))
        QApplication::installTranslator(&toolkitCompletion);

    zelvur::QtMessageBoxes messageBoxes;
    zelvur::QtPrinterDialog printerDialog;
    zelvur::ZelvurWindow window({messageBoxes, printerDialog});
    zelvur::WindowPrinting printing(window); // the print button, Command1
    window.show();
    return app.exec();
}
