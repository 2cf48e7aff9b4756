// Second floor for the receipt-to-PDF benchmark: bare Qt Widgets shows one empty
// window with the receipt window's client size, lets it paint once, then prints one
// page of 33 text lines through QPrinter to a PDF file in the receipt's faces (Comic
// Sans MS regular and bold, 8, 10 and 16 points) and ends. Unlike baseline_pdf it
// pays what any Widgets program that prints pays: the window, the print support and
// a second embedded face.
// Usage: baseline_window_pdf OUTPUT.pdf
#include "firstpaint.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QFont comic(double points, bool bold) {
    QFont font(u"Comic Sans MS"_s);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The face of each line, as the receipt changes them: bold headings, regular
// values, the footer's small headings and the large signature line.
QFont fontOfLine(int line) {
    if (line == 27)
        return comic(8, false);
    if (line == 33)
        return comic(16, true);
    const bool heading = line == 2 || line == 4 || line == 8 || line == 14 || line == 30;
    return comic(10, heading);
}

} // namespace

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

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromLocal8Bit(argv[1]));
    QPainter painter;
    if (!painter.begin(&printer))
        return 1;
    double y = 0;
    for (int line = 1; line <= 33; ++line) {
        const QFont font = fontOfLine(line);
        painter.setFont(font);
        const QFontMetricsF metrics(font, &printer);
        const double column = metrics.averageCharWidth();
        y += metrics.ascent();
        painter.drawText(QPointF(9 * column, y), u"Rad %1"_s.arg(line));
        painter.drawText(QPointF(54 * column, y), u"2"_s);
        painter.drawText(QPointF(64 * column, y), u"12,50"_s);
        painter.drawText(QPointF(79 * column, y), u"25"_s);
        y += metrics.descent() + metrics.leading();
    }
    return painter.end() ? 0 : 1;
}
