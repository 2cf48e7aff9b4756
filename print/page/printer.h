#pragma once

#include "printreason.h"

#include <QFont>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QString>

class QFontMetricsF;
class QPagedPaintDevice;

namespace zelvur {

// One item of a print statement: a tab to `column` (1 or more), then `text`.
struct PrintItem {
    int column = 1;
    QString text;

    friend bool operator==(const PrintItem &, const PrintItem &) = default;
};
using PrintItems = QList<PrintItem>;

// A text as the printer placed it: the print position it started from (the top
// left of its line, in device pixels from the top left of the printable area)
// and the font it was drawn in.
struct PrintedText {
    QString text;
    QPointF position;
    QFont font;
};

// Sees every text the printer draws, in drawing order.
class PrintObserver {
public:
    virtual ~PrintObserver() = default;
    virtual void textPrinted(const PrintedText &printed) = 0;
};

// The receipt's printer object over a paged paint device (a QPrinter or a
// QPdfWriter). It holds a font state that later output uses, places texts at
// tab columns line by line and ends the document on EndDoc.
//
// Placement:
//  - the first output of a document starts at the top left of the printable area;
//  - column n begins (n - 1) average character widths of the font in force to the
//    right of the left edge; a tab to a column left of the current position first
//    moves down to the next line;
//  - a text is drawn from the print position and moves it right by its width; an
//    empty text draws nothing;
//  - the end of a line moves back to the left edge and down by the line spacing of
//    the font in force, so an empty line is one line of that font;
//  - nothing is wrapped or moved to another page; a text that runs past the right
//    edge of the paper is drawn up to that edge only, as the paper would cut it,
//    and still moves the position by its whole width.
// Every measure is taken on the device itself. Widths and positions are held in
// doubles; a long text is measured and drawn in pieces, because the toolkit's own
// text measures are fixed point and overflow at printer resolution at a few
// hundred thousand characters.
//
// The first output after construction or after EndDoc begins a new document.
// Print and EndDoc return false when the device fails; problem() says why.
// After a failure the document is abandoned, and the next output begins a new one.
class Printer {
public:
    explicit Printer(QPagedPaintDevice &device);
    ~Printer();

    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;

    // The font state. Until it is set the printer holds DefaultFontName at
    // DefaultFontSize points, neither bold nor underlined.
    QString FontName() const { return m_fontName; }
    void setFontName(const QString &name) { m_fontName = name; }
    float FontSize() const { return m_fontSize; }
    void setFontSize(float points) { m_fontSize = points; }
    bool FontBold() const { return m_fontBold; }
    void setFontBold(bool bold) { m_fontBold = bold; }
    bool FontUnderline() const { return m_fontUnderline; }
    void setFontUnderline(bool underline) { m_fontUnderline = underline; }

    // The font that output uses now, as built from the font state; a face that the
    // system lacks is drawn in the plain face of receiptface.h.
    QFont font() const;

    // Places `items` on the current line in the font in force and ends the line.
    // An empty list prints an empty line.
    [[nodiscard]] bool Print(const PrintItems &items);

    // Ends the document begun by the first output and hands it to the device.
    // Without an open document it does nothing and succeeds.
    [[nodiscard]] bool EndDoc();

    bool isDocumentOpen() const { return m_painter.isActive(); }
    PageProblem problem() const { return m_problem; }
    // The problem's name, for logs and test failures; the person reads the window's
    // words for it (app/printmessages.cpp).
    QString errorString() const;

    // Not owned; nullptr for none.
    void setObserver(PrintObserver *observer) { m_observer = observer; }

    static inline const QString DefaultFontName = QStringLiteral("Comic Sans MS");
    static constexpr float DefaultFontSize = 10.0f;

private:
    bool beginDocument();
    qreal drawText(const QString &text, const QFontMetricsF &metrics);
    bool deviceFailed() const;
    void fail(PageProblem problem);
    void abandonDocument();

    QPagedPaintDevice &m_device;
    QPainter m_painter;
    QPointF m_position;
    qreal m_paperRight = 0; // the paper's right edge, from the left of the printable area
    PageProblem m_problem = PageProblem::None;
    PrintObserver *m_observer = nullptr;

    QString m_fontName = DefaultFontName;
    float m_fontSize = DefaultFontSize;
    bool m_fontBold = false;
    bool m_fontUnderline = false;
};

} // namespace zelvur
