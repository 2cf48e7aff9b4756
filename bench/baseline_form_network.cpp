// The start-up floor (baseline_form.cpp) with Qt Print Support and Qt Network loaded
// at start, as the program links both (the print button; the print system's client
// speaks over Qt's sockets): one symbol of each is needed, so the dynamic loader maps
// and relocates both libraries and what they need before main. Nothing of them runs.
// Against bench_baseline_form_printsupport it shows what linking Qt Network costs
// start-up.
#include "bareform.h"
#include "firstpaint.h"

#include <QApplication>
#include <QLocalSocket>
#include <QPrinterInfo>

// Needed at load time, never called.
QString (*volatile printSupportSymbol)() = &QPrinterInfo::defaultPrinterName;
const QMetaObject *volatile networkSymbol = &QLocalSocket::staticMetaObject;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    zelvur::bench::BareForm window;
    new zelvur::bench::QuitAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
