// Floor for the receipt-to-PDF benchmark: bare Qt writes one PDF page of 33 text
// lines in the receipt's face with QPdfWriter, then the program ends.
// Usage: baseline_pdf OUTPUT.pdf
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    QPdfWriter writer(QString::fromLocal8Bit(argv[1]));
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter;
    if (!painter.begin(&writer))
        return 1;

    QFont font(u"Comic Sans MS"_s);
    font.setPointSizeF(10);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &writer);
    const double column = metrics.averageCharWidth();
    double y = metrics.ascent();
    for (int line = 1; line <= 33; ++line) {
        painter.drawText(QPointF(9 * column, y), u"Rad %1"_s.arg(line));
        painter.drawText(QPointF(54 * column, y), u"2"_s);
        painter.drawText(QPointF(64 * column, y), u"12,50"_s);
        painter.drawText(QPointF(79 * column, y), u"25"_s);
        y += metrics.height();
    }
    return painter.end() ? 0 : 1;
}
