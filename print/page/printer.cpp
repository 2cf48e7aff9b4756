#include "printer.h"

#include "receiptface.h"

#include <QFontMetricsF>
#include <QMetaEnum>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

// Texts up to this length are measured and drawn in one piece. Far below the
// length at which the toolkit's fixed-point widths overflow, even for the widest
// glyphs of the largest font of the page at printer resolution.
constexpr qsizetype PieceLength = 1024;

} // namespace

Printer::Printer(QPagedPaintDevice &device)
    : m_device(device) {}

Printer::~Printer() {
    // A document that was never ended is abandoned, not handed to the device.
    if (m_painter.isActive()) {
        abandonDocument();
    }
}

QFont Printer::font() const {
    QFont font;
    setFace(font, m_fontName);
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
    const QFontMetricsF metrics(font, &m_device);
    const qreal columnWidth = metrics.averageCharWidth();
    const qreal lineHeight = metrics.lineSpacing();
    m_painter.setFont(font);

    for (const PrintItem &item : items) {
        const qreal columnLeft = (qMax(item.column, 1) - 1) * columnWidth;
        if (m_position.x() > columnLeft) {
            m_position.ry() += lineHeight;
        }
        m_position.rx() = columnLeft;
        if (item.text.isEmpty()) {
            continue;
        }
        if (m_observer) {
            m_observer->textPrinted({item.text, m_position, font});
        }
        m_position.rx() += drawText(item.text, metrics);
    }
    m_position = QPointF(0, m_position.y() + lineHeight);

    if (deviceFailed()) {
        fail(PageProblem::DeviceFailed);
        return false;
    }
    return true;
}

// Draws `text` from the print position and gives its width.
qreal Printer::drawText(const QString &text, const QFontMetricsF &metrics) {
    const qreal baseline = m_position.y() + metrics.ascent();
    if (text.size() <= PieceLength) {
        m_painter.drawText(QPointF(m_position.x(), baseline), text);
        return metrics.horizontalAdvance(text);
    }

    // Pieces end on grapheme boundaries, so that no character is split from its
    // marks; only the pieces that begin left of the paper's edge are drawn.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qreal width = 0;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = qMin(from + PieceLength, text.size());
        graphemes.setPosition(to);
        if (!graphemes.isAtBoundary()) {
            to = graphemes.toNextBoundary();
        }
        const QString piece = text.sliced(from, to - from);
        const qreal x = m_position.x() + width;
        if (x < m_paperRight) {
            m_painter.drawText(QPointF(x, baseline), piece);
        }
        width += metrics.horizontalAdvance(piece);
        from = to;
    }
    return width;
}

bool Printer::EndDoc() {
    if (!m_painter.isActive()) {
        return true;
    }
    const bool ended = m_painter.end();
    if (!ended || deviceFailed()) {
        m_problem = PageProblem::NotHandedOver;
        return false;
    }
    return true;
}

bool Printer::beginDocument() {
    m_problem = PageProblem::None;
    m_position = QPointF(0, 0);
    // A PDF printer without a file fails to begin and is then stuck as active,
    // refusing any later choice of file: don't let it begin at all.
    const auto *printer = dynamic_cast<const QPrinter *>(&m_device);
    if (printer && printer->outputFormat() == QPrinter::PdfFormat &&
        printer->outputFileName().isEmpty()) {
        m_problem = PageProblem::NoFileChosen;
        return false;
    }
    if (!m_painter.begin(&m_device)) {
        m_problem = PageProblem::CannotOpen;
        return false;
    }
    const QPageLayout layout = m_device.pageLayout();
    const int resolution = m_device.logicalDpiX();
    m_paperRight =
        layout.fullRectPixels(resolution).right() + 1 - layout.paintRectPixels(resolution).left();
    return true;
}

bool Printer::deviceFailed() const {
    const auto *printer = dynamic_cast<const QPrinter *>(&m_device);
    return printer && (printer->printerState() == QPrinter::Error ||
                       printer->printerState() == QPrinter::Aborted);
}

QString Printer::errorString() const {
    if (m_problem == PageProblem::None)
        return {};
    return QString::fromLatin1(QMetaEnum::fromType<PageProblem>().valueToKey(int(m_problem)));
}

void Printer::fail(PageProblem problem) {
    m_problem = problem;
    abandonDocument();
}

void Printer::abandonDocument() {
    if (auto *printer = dynamic_cast<QPrinter *>(&m_device)) {
        printer->abort();
    }
    m_painter.end();
}

} // namespace zelvur
