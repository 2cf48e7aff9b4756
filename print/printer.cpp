/*
 * Draws lines of text on a paged device through one QPainter, which the first Print opens and
 * EndDoc or a failure closes. Between calls, m_position holds the start of the next free line.
 * When Print or EndDoc returns false, m_error holds the reason. Only a QPrinter is checked for its
 * queue, file and state; other devices skip those checks.
 */
#include "printer.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QPrinterInfo>

using namespace Qt::StringLiterals;

namespace zelvur {

Printer::Printer(QPagedPaintDevice &device)
    : m_device(device) {}

Printer::~Printer() {
    // A document that was never ended is abandoned, not handed to the device.
    if (m_painter.isActive()) {
        abandonDocument();
    }
}

QFont Printer::font() const {
    QFont font(m_fontName);
    font.setPointSizeF(m_fontSize);
    font.setWeight(m_fontBold ? QFont::Bold : QFont::Normal);
    font.setUnderline(m_fontUnderline);
    font.setItalic(false);
    font.setStrikeOut(false);
    return font;
}

bool Printer::Print(const PrintItems &items) {
    if (!m_painter.isActive() && !beginDocument()) {
        return false;
    }

    const QFont font = this->font();
    // Measured for the device, so that widths and heights are in the units the painter draws in.
    const QFontMetricsF metrics(font, &m_device);
    const qreal columnWidth = metrics.averageCharWidth();
    const qreal lineHeight = metrics.lineSpacing();
    m_painter.setFont(font);

    for (const PrintItem &item : items) {
        // Columns count from 1, and anything lower counts as 1. With a character width of 6,
        // column 11 starts at 60: after text that ended at 60 the item stays on the line, after
        // text that ended at 61 it goes one line down.
        const qreal columnLeft = (qMax(item.column, 1) - 1) * columnWidth;
        if (m_position.x() > columnLeft) {
            m_position.ry() += lineHeight;
        }
        m_position.rx() = columnLeft;
        if (item.text.isEmpty()) {
            continue;
        }
        // drawText takes the baseline, while m_position is the top of the line, so the ascent is
        // added.
        m_painter.drawText(QPointF(m_position.x(), m_position.y() + metrics.ascent()), item.text);
        if (m_observer) {
            m_observer->textPrinted({item.text, m_position, font});
        }
        m_position.rx() += metrics.horizontalAdvance(item.text);
    }
    // Each call ends its line, so one without items leaves a blank line.
    m_position = QPointF(0, m_position.y() + lineHeight);

    if (deviceFailed()) {
        fail(u"Skrivaren rapporterade ett fel under utskriften."_s);
        return false;
    }
    return true;
}

bool Printer::EndDoc() {
    // With no document open this succeeds, even after a Print that failed and closed it: callers
    // must heed the result of Print itself.
    if (!m_painter.isActive()) {
        return true;
    }
    // The page goes to the queue when the painter ends: a queue removed since
    // the document began would swallow it without a word.
    if (queueIsGone()) {
        abandonDocument();
        return false;
    }
    const bool ended = m_painter.end();
    if (!ended || deviceFailed()) {
        m_error = u"Dokumentet kunde inte lämnas till skrivaren."_s;
        return false;
    }
    return true;
}

bool Printer::beginDocument() {
    m_error.clear();
    m_position = QPointF(0, 0);
    // A PDF printer without a file fails to begin and is then stuck as active,
    // refusing any later choice of file: don't let it begin at all.
    const auto *printer = dynamic_cast<const QPrinter *>(&m_device);
    if (printer && printer->outputFormat() == QPrinter::PdfFormat &&
        printer->outputFileName().isEmpty()) {
        m_error = u"Ingen fil är vald för utskriften."_s;
        return false;
    }
    if (queueIsGone()) {
        return false;
    }
    if (!m_painter.begin(&m_device)) {
        m_error = u"Skrivaren kunde inte öppnas."_s;
        return false;
    }
    return true;
}

bool Printer::queueIsGone() {
    const auto *printer = dynamic_cast<const QPrinter *>(&m_device);
    if (!printer || printer->outputFormat() != QPrinter::NativeFormat ||
        printer->printerName().isEmpty() ||
        !QPrinterInfo::printerInfo(printer->printerName()).isNull()) {
        return false;
    }
    m_error = u"Skrivaren %1 finns inte längre."_s.arg(printer->printerName());
    return true;
}

bool Printer::deviceFailed() const {
    const auto *printer = dynamic_cast<const QPrinter *>(&m_device);
    return printer && (printer->printerState() == QPrinter::Error ||
                       printer->printerState() == QPrinter::Aborted);
}

void Printer::fail(const QString &error) {
    m_error = error;
    abandonDocument();
}

void Printer::abandonDocument() {
    if (auto *printer = dynamic_cast<QPrinter *>(&m_device)) {
        // The abort comes before the painter ends, since ending it first would hand the page to
        // the queue.
        printer->abort();
    }
    m_painter.end();
}

} // namespace zelvur
