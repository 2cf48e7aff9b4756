#include "platform.h"
#include "printerdialog.h"
#include "printmessages.h"
#include "toolkittranslation.h"
#include "windowprinting.h"
#include "zelvurwindow.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(u"se.zelvur.Zelvur"_s);

    // Qt's own texts (the message box's button, the printer dialog) in Swedish.
    zelvur::installSwedishToolkitTexts(app);

    zelvur::QtMessageBoxes messageBoxes;
    zelvur::QtPrinterDialog printerDialog(zelvur::fileRefusalText);
    zelvur::ZelvurWindow window({messageBoxes});
    zelvur::WindowPrinting printing(window, printerDialog); // the print button, Command1
    window.show();
    // Where no window manager activates a new window (a till with only an X
    // server), nothing else would give it the keyboard, and no focus change
    // would ever be seen.
    window.activateWindow();
    return app.exec();
}
