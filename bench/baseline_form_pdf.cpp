// Third floor for the receipt-to-PDF benchmark: the receipt window's widgets in bare
// Qt (bareform.h), painted once, then the floors' page of 33 lines printed through
// QPrinter to a PDF file (floorpage.h). What the receipt costs above it is typing,
// the window's behaviour and the program's own print path.
// Usage: baseline_form_pdf OUTPUT.pdf
#include "bareform.h"
#include "firstpaint.h"
#include "floorpage.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    zelvur::bench::BareForm window;
    new zelvur::bench::QuitAfterFirstPaint(&window);
    window.show();
    if (app.exec() != 0)
        return 1;
    return zelvur::bench::printFloorPage(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
