#pragma once

// For the printing suites: the window's captions, a receipt with every field
// filled, the recording print observer, poppler read-back of written PDF files and
// the job list of a CUPS scheduler.

#include "printer.h"
#include "receiptfields.h"
#include "receiptpage.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

class QPrinter;

namespace zelvur::testsupport {

// The captions of the window's frames, labels and buttons, from its control table.
// An unknown control name gives a text that no check expects.
QString windowCaption(QStringView controlName);
inline const CaptionLookup WindowCaptions = windowCaption;

// The page's captions in the order the page prints them (the time label's text
// not among them), as the receipt's layout gives them.
QStringList pageCaptions();

// Every field (the signature box included) holding a short text of its own:
// its control name, with the row index for an item field ("txtAnt3").
void fillEveryField(ReceiptFields &fields);

// The font a page line is printed in.
QFont receiptFont(qreal points, bool bold, bool underline);

// Keeps every printed text, in order.
class PrintRecorder final : public PrintObserver {
public:
    void textPrinted(const PrintedText &printed) override { texts.append(printed); }
    QStringList printedTexts() const;
    // The first recorded text equal to `text`; fails the test when there is none.
    const PrintedText *find(const QString &text) const;

    QList<PrintedText> texts;
};

// Makes `printer` write a PDF file at `path`; its resolution stays as it is.
void setPdfOutput(QPrinter &printer, const QString &path);

// A word of a PDF page as poppler's pdftotext -bbox reads it, in points from
// the top left of the page.
struct PdfWord {
    QString text;
    QRectF box;
};

// Runs a poppler tool and gives its standard output; fails the running test
// (returning an empty text) when the tool is missing or ends with an error.
QString runPoppler(const QString &tool, const QStringList &arguments);
int pdfPageCount(const QString &path);
QList<PdfWord> pdfWords(const QString &path);
// The word `text` of `words`, the first or the one after `skip` others; fails the
// running test when there is none.
const PdfWord *wordOf(const QList<PdfWord> &words, const QString &text, int skip = 0);

// Runs a command-line tool (of CUPS, say) to its end; true when it ends with status 0.
// Its standard output goes to `output` when one is given; a failing tool's command and
// standard error are written to the test's log.
[[nodiscard]] bool runTool(const QString &program, const QStringList &arguments,
                           QString *output = nullptr);

// A PDF document of one page that holds `text`, for handing to a print system.
QByteArray onePagePdf(const QString &text);

// The ids of the jobs that the CUPS scheduler lists as `which` ("all", "completed"), as
// lpstat gives them ("Zelvur-PDF-3"); none when lpstat fails.
QSet<QString> cupsJobIds(const QString &which);

} // namespace zelvur::testsupport
