// The start-up floor (baseline_form.cpp) with Qt Print Support loaded at start, as
// a program that links it for its print button has it: one of its symbols is needed,
// so the dynamic loader maps and relocates the library (and what it needs) before
// main. Nothing of it runs. Against bench_baseline_form it shows what start-up would
// gain if the print support were loaded only at the first print.
#include "bareform.h"
#include "firstpaint.h"

#include <QApplication>
#include <QPrinterInfo>

// Needed at load time, never called.
QString (*volatile printSupportSymbol)() = &QPrinterInfo::defaultPrinterName;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    zelvur::bench::BareForm window;
    new zelvur::bench::QuitAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
