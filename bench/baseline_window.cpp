// Floor for the start-up benchmark: bare Qt, an empty window with the receipt
// window's client size, shown, painted once, then the program ends.
#include "firstpaint.h"

#include <QApplication>
#include <QWidget>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(u"Zelvur"_s);
    window.setFixedSize(657, 556);
    new zelvur::bench::QuitAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
