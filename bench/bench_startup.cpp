// Start-up of the real program: the window with the platform's message boxes and
// printer dialog, the Swedish Qt translation and the print button's action, as
// app/main.cpp builds them; the program ends after the window's first paint.
#include "firstpaint.h"

#include "platform.h"
#include "receiptprinting.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QTranslator qtTranslator;
    if (qtTranslator.load(u"qt_sv"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    zelvur::QtMessageBoxes messageBoxes;
    zelvur::QtPrinterDialog printerDialog;
    zelvur::ZelvurWindow window({messageBoxes, printerDialog});
    zelvur::ReceiptPrinting printing(
        window.fields(), [&window](QStringView name) { return window.caption(name); },
        window.commonDialog(), window.messageBoxes(), &window);
    QObject::connect(&window, &zelvur::ZelvurWindow::printRequested, &window,
                     [&printing] { printing.print(); });

    new zelvur::bench::QuitAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
