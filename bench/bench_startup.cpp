// Start-up of the real program: the Swedish Qt translation and its completion,
// the window with the platform's message boxes and printer dialog, and the print
// button's action, as app/main.cpp builds them; the program ends after the
// window's first paint.
#include "firstpaint.h"

#include "platform.h"
#include "printerdialog.h"
#include "printmessages.h"
#include "toolkittranslation.h"
#include "windowicon.h"
#include "windowprinting.h"
#include "zelvurwindow.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(zelvur::windowIcon());
    zelvur::installSwedishToolkitTexts(app);

    zelvur::QtMessageBoxes messageBoxes;
    zelvur::QtPrinterDialog printerDialog(zelvur::fileRefusalText);
    zelvur::ZelvurWindow window({messageBoxes});
    zelvur::WindowPrinting printing(window, printerDialog);

    new zelvur::bench::QuitAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
