// Floor for the start-up benchmark: the receipt window's widgets in bare Qt
// (bareform.h), shown, painted once, then the program ends. What the real start-up
// costs above it is the window's behaviour, the catalogues and the print wiring.
#include "bareform.h"
#include "firstpaint.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    zelvur::bench::BareForm window;
    new zelvur::bench::QuitAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
