/*
 * Supplies expected captions and filled receipts to printing tests, and reads back what was
 * printed. Texts come back from the recorder as they are printed, or from a written PDF through
 * runPoppler(), whose output pdfPageCount() and pdfWords() parse and wordOf() searches. Failures
 * take two routes: runPoppler() and the two searches fail the running test themselves, while
 * runTool() logs and returns false, leaving the decision to its caller. The external tools run
 * synchronously, so the caller blocks until they end or time out.
 */
#include "printsupport.h"

#include "controls.h"
#include "receiptface.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zelvur::testsupport {

QString windowCaption(QStringView controlName) {
    for (const ControlSpec &control : controlTable()) {
        if (control.name == controlName)
            return control.caption.toString();
    }
    return u"<no caption for %1>"_s.arg(controlName);
}

QStringList pageCaptions() {
    return {
        u"ZELVUR"_s,
        u"Nummer:"_s,
        u" Datum  och  Tid:"_s,
        u"Säljare:"_s,
        u"Betalningsätt:"_s,
        u"Betalare:"_s,
        u"Specifikation:"_s,
        u"Antal:"_s,
        u"Pris"_s,
        u"Summa:"_s,
        u"Ort:"_s,
        u"Frakt:"_s,
        u"Faktura avgift:"_s,
        u"Moms:"_s,
        u"Summa ex-moms:"_s,
        u"SummaTotalt:"_s,
        u"Namn underskrift:"_s,
        u"Namn Förtydelse:"_s,
    };
}

void fillEveryField(ReceiptFields &fields) {
    for (int i = 0; i < FieldCount; ++i) {
        const auto field = Field(i);
        if (isItemField(field)) {
            for (int row = 0; row < ItemRowCount; ++row) {
                // The row number tells the rows of one field apart, so a text printed in the wrong
                // row can be noticed.
                fields.setText(field, row, fieldName(field) + QString::number(row));
            }
        } else {
            fields.setText(field, fieldName(field));
        }
    }
}

QFont receiptFont(qreal points, bool bold, bool underline) {
    QFont font;
    setFace(font, u"Comic Sans MS"_s); // the face the printer draws it in
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

QStringList PrintRecorder::printedTexts() const {
    QStringList result;
    for (const PrintedText &printed : texts) {
        result.append(printed.text);
    }
    return result;
}

// The match is exact, spaces included. The pointer leads into `texts` and holds only until the
// list changes, so look texts up after printing has ended.
const PrintedText *PrintRecorder::find(const QString &text) const {
    for (const PrintedText &printed : texts) {
        if (printed.text == text) {
            return &printed;
        }
    }
    // qFail() records the failure but does not leave the test function, so the caller must check
    // for null before using the result. The location reported is this one, not the caller's.
    QTest::qFail(qPrintable(u"nothing printed as \"%1\""_s.arg(text)), __FILE__, __LINE__);
    return nullptr;
}

void setPdfOutput(QPrinter &printer, const QString &path) {
    // Setting the format explicitly gives a PDF even when the path does not end in ".pdf".
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
}

QString runPoppler(const QString &tool, const QStringList &arguments) {
    QProcess process;
    process.start(tool, arguments);
    // The order matters: a missing tool already fails at the start, and the exit code means
    // something only after a normal exit.
    if (!process.waitForStarted() || !process.waitForFinished() ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTest::qFail(qPrintable(u"%1 (poppler-utils) failed: %2 %3"_s.arg(
                         tool, process.errorString(),
                         QString::fromLocal8Bit(process.readAllStandardError()))),
                     __FILE__, __LINE__);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPageCount(const QString &path) {
    // The multiline option lets ^ and $ match at each line of the report. "Pages:   2" gives 2; a
    // report without such a line, or a failed tool, gives -1.
    static const QRegularExpression pages(u"^Pages:\\s+(\\d+)$"_s,
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(runPoppler(u"pdfinfo"_s, {path}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QList<PdfWord> pdfWords(const QString &path) {
    // Groups 1 to 4 are the box's edges, which may be negative, and group 5 is the word. A "<"
    // within a word arrives escaped, so [^<]* runs exactly to the closing tag.
    static const QRegularExpression word(
        uR"re(<word xMin="(-?[\d.]+)" yMin="(-?[\d.]+)" xMax="(-?[\d.]+)" yMax="(-?[\d.]+)">([^<]*)</word>)re"_s);
    const QString html = runPoppler(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s});

    QList<PdfWord> words;
    for (const QRegularExpressionMatch &match : word.globalMatch(html)) {
        QString text = match.captured(5);
        // The ampersand must come last. The printed text "&lt;" arrives as "&amp;lt;" and becomes
        // "&lt;" again; with the ampersand first it would end up as "<".
        text.replace(u"&lt;"_s, u"<"_s)
            .replace(u"&gt;"_s, u">"_s)
            .replace(u"&quot;"_s, u"\""_s)
            .replace(u"&apos;"_s, u"'"_s)
            .replace(u"&amp;"_s, u"&"_s);
        const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
        const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
        words.append({text, QRectF(topLeft, bottomRight)});
    }
    return words;
}

// The result points into `words`, so the list must outlive it; a temporary list passed here leaves
// a dangling pointer.
const PdfWord *wordOf(const QList<PdfWord> &words, const QString &text, int skip) {
    for (const PdfWord &word : words) {
        // `skip` is lowered only on a match. With skip 1 the first match finds 1 and leaves 0, and
        // the second is returned.
        if (word.text == text && skip-- == 0) {
            return &word;
        }
    }
    QTest::qFail(qPrintable(u"no word \"%1\" on the page"_s.arg(text)), __FILE__, __LINE__);
    return nullptr;
}

bool runTool(const QString &program, const QStringList &arguments, QString *output) {
    QProcess process;
    process.start(program, arguments);
    const bool ok = process.waitForFinished(60000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // The output is handed over before success is judged, so it may be partial when the result is
    // false.
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (!ok)
        qWarning().noquote() << program << arguments.join(u' ') << process.readAllStandardError();
    return ok;
}

QByteArray onePagePdf(const QString &text) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter first and then the writer. The document is completed
        // only when painting ends, so reading the buffer earlier would give an unfinished PDF.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), text);
    }
    return buffer.data();
}

QSet<QString> cupsJobIds(const QString &which) {
    QString out;
    if (!runTool(u"lpstat"_s, {u"-W"_s, which, u"-o"_s}, &out))
        return {};
    QSet<QString> ids;
    // The job id is the first field of a line: "Zelvur-PDF-3 user 1024" gives "Zelvur-PDF-3".
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
        ids.insert(line.section(u' ', 0, 0, QString::SectionSkipEmpty));
    return ids;
}

} // namespace zelvur::testsupport
