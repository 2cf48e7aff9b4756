#include "credentials.h"
#include "passwordprompt.h"
#include "platform.h"
#include "printerdialog.h"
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
    zelvur::QtPrinterDialog printerDialog;
    zelvur::ZelvurWindow window({messageBoxes});
    // The print system's password, asked in Swedish over the window.
    zelvur::QtPasswordPrompt passwordPrompt(&window);
    zelvur::cups::Credentials credentials(passwordPrompt);
    zelvur::WindowPrinting printing(window, printerDialog); // the print button, Command1
    printing.printing().setCredentials(&credentials);
    window.show();
    // Where no window manager activates a new window (a till with only an X
    // server), nothing else would give it the keyboard, and no focus change
    // would ever be seen.
    window.activateWindow();
    return app.exec();
}
