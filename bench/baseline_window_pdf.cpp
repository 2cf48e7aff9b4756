// Second floor for the receipt-to-PDF benchmark: bare Qt Widgets shows one empty
// window with the receipt window's client size, lets it paint once, then prints the
// floors' page of 33 text lines through QPrinter to a PDF file (floorpage.h) and
// ends. Unlike baseline_pdf it pays what any Widgets program that prints pays: the
// window, the print support and a second embedded face.
// Usage: baseline_window_pdf OUTPUT.pdf
#include "firstpaint.h"
#include "floorpage.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    QWidget window;
    window.setWindowTitle(u"Zelvur"_s);
    window.setFixedSize(657, 556);
    new zelvur::bench::QuitAfterFirstPaint(&window);
    window.show();
    if (app.exec() != 0)
        return 1;
    return zelvur::bench::printFloorPage(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
