#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QString>

namespace zelvur::bench {

// The page of the floors: one QPrinter page of 33 text lines in the receipt's faces
// (Comic Sans MS regular and bold, 8, 10 and 16 points): bold headings, regular
// values, the footer's small headings and the large signature line, as the receipt
// changes them, painted on `printer` as it is set up. Returns whether QPainter::end
// reported the page done.
inline bool paintFloorPage(QPrinter &printer) {
    using namespace Qt::StringLiterals;
    const auto fontOfLine = [](int line) {
        const bool heading = line == 2 || line == 4 || line == 8 || line == 14 || line == 30;
        QFont font(u"Comic Sans MS"_s);
        font.setPointSizeF(line == 27 ? 8 : line == 33 ? 16 : 10);
        font.setBold(line == 33 || heading);
        return font;
    };
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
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
    return painter.end();
}

// The floors' page written to the PDF file `output`. Returns whether it was written.
inline bool printFloorPage(const QString &output) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output);
    return paintFloorPage(printer);
}

} // namespace zelvur::bench
