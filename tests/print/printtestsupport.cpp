/*
 * Supplies print tests with receipt texts to print and with ways to check the result. The fill
 * functions put known texts into a ReceiptFields; the outcome is checked through the texts that a
 * Recorder holds or by reading a PDF back. Both PDF readers go through runPoppler, which waits for
 * a command line tool, so the file must be complete before they are called. A failed lookup or
 * tool run is recorded with QTest::qFail and still returns a value, which the caller has to
 * handle.
 */
#include "printtestsupport.h"

#include <QHash>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zelvur::test {

QString windowCaption(QStringView controlName) {
    // Frame4 is listed with an empty caption, which keeps it apart from an unknown name: that one
    // yields a marker text naming the control, so a failed comparison shows which entry is absent.
    static const QHash<QString, QString> captions = {
        {u"ZELVUR"_s, u"ZELVUR"_s},
        {u"Frame2"_s, u"Nummer:"_s},
        {u"Frame10"_s, u" Datum  och  Tid:"_s},
        {u"Frame1"_s, u"Säljare:"_s},
        {u"Frame3"_s, u"Betalningsätt:"_s},
        {u"Frame13"_s, u"Betalare:"_s},
        {u"Frame4"_s, QString()},
        {u"Label1"_s, u"Specifikation:"_s},
        {u"Label2"_s, u"Antal:"_s},
        {u"Label3"_s, u"Pris"_s},
        {u"Label4"_s, u"Summa:"_s},
        {u"Frame11"_s, u"Ort:"_s},
        {u"Frame6"_s, u"Frakt:"_s},
        {u"Frame14"_s, u"Faktura avgift:"_s},
        {u"Frame7"_s, u"Moms:"_s},
        {u"Frame8"_s, u"Summa ex-moms:"_s},
        {u"Frame9"_s, u"SummaTotalt:"_s},
        {u"Frame5"_s, u"Namn underskrift:"_s},
        {u"Frame12"_s, u"Namn Förtydelse:"_s},
    };
    return captions.value(controlName.toString(), u"<no caption for %1>"_s.arg(controlName));
}

// The amounts are set as finished texts and agree with each other: 2 x 12,50 = 25 in row 0, and
// 25,00 + 6,25 = 31,25. Change one and the others must follow.
void fillTypicalReceipt(ReceiptFields &fields) {
    fields.setText(Field::Text4, u"1042"_s);
    fields.setText(Field::Label9, u"05-17-2024"_s);
    fields.setText(Field::Label10, u"14:32:07"_s);
    fields.setText(Field::Text1, u"Zelvur Handel AB"_s);
    fields.setText(Field::Text2, u"Storgatan 12"_s);
    fields.setText(Field::Text3, u"123 45 Stockholm"_s);
    fields.setText(Field::Combo1, u"Kort"_s);
    fields.setText(Field::Text45, u"Anna Ek"_s);
    fields.setText(Field::Text46, u"Björkvägen 3"_s);
    fields.setText(Field::Text47, u"543 21 Göteborg"_s);
    fields.setText(Field::txtSpec, 0, u"Skruvdragare"_s);
    fields.setText(Field::txtAnt, 0, u"2"_s);
    fields.setText(Field::txtPris, 0, u"12,50"_s);
    fields.setText(Field::txtSumma, 0, u"25"_s);
    fields.setText(Field::Text43, u"Stockholm"_s);
    fields.setText(Field::Text63, u"0"_s);
    fields.setText(Field::Text62, u"0"_s);
    fields.setText(Field::ExMoms, u" 25,00"_s);
    fields.setText(Field::InkMoms, u" 6,25"_s);
    fields.setText(Field::SummaTotalt, u"31,25"_s);
    fields.setText(Field::Text44, u"Anna Ek"_s);
}

void fillEveryField(ReceiptFields &fields) {
    for (int i = 0; i < FieldCount; ++i) {
        const auto field = Field(i);
        if (isItemField(field)) {
            for (int row = 0; row < ItemRowCount; ++row) {
                // The row number, counted from 0, keeps the rows of one column distinguishable.
                fields.setText(field, row, fieldName(field) + QString::number(row));
            }
        } else {
            fields.setText(field, fieldName(field));
        }
    }
}

QFont receiptFont(qreal points, bool bold, bool underline) {
    QFont font(u"Comic Sans MS"_s);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

QStringList Recorder::printedTexts() const {
    QStringList result;
    for (const PrintedText &printed : texts) {
        result.append(printed.text);
    }
    return result;
}

// Matches the whole text exactly, leading spaces included, and returns the first hit. The pointer
// refers into `texts`, so it holds only until that list changes; it is null when nothing matches.
const PrintedText *Recorder::find(const QString &text) const {
    for (const PrintedText &printed : texts) {
        if (printed.text == text) {
            return &printed;
        }
    }
    QTest::qFail(qPrintable(u"nothing printed as \"%1\""_s.arg(text)), __FILE__, __LINE__);
    return nullptr;
}

void setPdfOutput(QPrinter &printer, const QString &path) {
    // Set explicitly, so that the output is PDF even if `path` has no .pdf suffix.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
}

QString runPoppler(const QString &tool, const QStringList &arguments) {
    QProcess process;
    process.start(tool, arguments);
    // The order matters: exit status and code mean something only once the process has started and
    // finished. A tool that outlasts the default wait counts as failed too.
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
    // MultilineOption lets ^ and $ match at each line of the output, so "Pages:   2" is found
    // among the other lines and gives 2. Without a match, as after a failed run, the result is -1.
    static const QRegularExpression pages(u"^Pages:\\s+(\\d+)$"_s,
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(runPoppler(u"pdfinfo"_s, {path}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Words of all pages land in one list, without their page number.
QList<PdfWord> pdfWords(const QString &path) {
    static const QRegularExpression word(
        uR"re(<word xMin="(-?[\d.]+)" yMin="(-?[\d.]+)" xMax="(-?[\d.]+)" yMax="(-?[\d.]+)">([^<]*)</word>)re"_s);
    // The final "-" sends the result to standard output, where runPoppler reads it.
    const QString html = runPoppler(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s});

    QList<PdfWord> words;
    for (const QRegularExpressionMatch &match : word.globalMatch(html)) {
        QString text = match.captured(5);
        // &amp; must come last: "&amp;lt;" stands for the literal text "&lt;" and would otherwise
        // be unescaped twice, to "<".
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

} // namespace zelvur::test
