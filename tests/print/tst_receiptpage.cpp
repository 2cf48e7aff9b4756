/*
 * Checks the printed receipt page against a handwritten table of lines, fonts and columns. A test
 * fills a MemoryReceiptFields, resolves it into a ReceiptPage and sends that through a Printer
 * whose observer records every drawn text with its position and font. Expected positions come from
 * font metrics on the same printer: a text at column c begins c - 1 average character widths from
 * the left, and a line moves the page down by the line spacing of its font. init makes that
 * printer, so render and metrics work only after it. The test with very long texts also reads the
 * finished PDF back.
 */
#include "printer.h"
#include "printsupport.h"
#include "receiptfields.h"
#include "receiptpage.h"
#include "typicalreceipt.h"

#include <QFontMetricsF>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

namespace {

// The attributes handed to receiptFont. The family is not among them, since the whole page uses
// one, which pageTableLineByLine checks by itself.
struct LineFont {
    qreal points;
    bool bold;
    bool underline;
};

// One line of the page. Without items it is a blank line, which draws nothing but still moves the
// page down by the line spacing of its font.
struct ExpectedLine {
    LineFont font;
    PrintItems items;
};

constexpr LineFont Heading{22, true, true};
constexpr LineFont Caption{10, true, true};
constexpr LineFont Plain{10, false, false};
constexpr LineFont Footer{8, false, true};
constexpr LineFont Signature{16, true, false};

// The page of a receipt whose every field holds its control name (see
// fillEveryField), line by line with the font each line is printed in.
QList<ExpectedLine> expectedPage() {
    // A blank line carries the font still in force from the line before it, because the page has
    // no font change between the two. A different font here would shift the expected height of
    // everything below.
    QList<ExpectedLine> lines = {
        {Plain, {}}, // printed before any font is set: the printer's initial font
        {Heading, {{20, u"ZELVUR"_s}}},
        {Heading, {}},
        {Caption, {{10, u"Nummer:"_s}, {60, u" Datum  och  Tid:"_s}}},
        {Caption, {}},
        {Plain, {{10, u"Text4"_s}, {60, u"Label9"_s}, {75, u"Label10"_s}}},
        {Plain, {}},
        {Caption, {{10, u"Säljare:"_s}, {40, u"Betalningsätt:"_s}, {60, u"Betalare:"_s}}},
        {Caption, {}},
        {Plain, {{10, u"Text1"_s}, {45, u"Combo1"_s}, {65, u"Text45"_s}}},
        {Plain, {{10, u"Text2"_s}, {65, u"Text46"_s}}},
        {Plain, {{10, u"Text3"_s}, {65, u"Text47"_s}}},
        {Plain, {}},
        {Caption,
         {{10, u"Specifikation:"_s}, {50, u"Antal:"_s}, {60, u"Pris"_s}, {75, u"Summa:"_s}}},
        {Caption, {}},
    };
    // Row 3, for example, holds "txtSpec3", "txtAnt3", "txtPris3" and "txtSumma3". The last three
    // stand five columns right of their captions (55, 65 and 80 against 50, 60 and 75), while the
    // description shares column 10 with its caption.
    for (int row = 0; row < ItemRowCount; ++row) {
        const QString r = QString::number(row);
        lines.append({Plain,
                      {{10, u"txtSpec"_s + r},
                       {55, u"txtAnt"_s + r},
                       {65, u"txtPris"_s + r},
                       {80, u"txtSumma"_s + r}}});
    }
    lines += {
        {Plain, {}},
        {Footer,
         {{13, u"Ort:"_s},
          {50, u"Frakt:"_s},
          {60, u"Faktura avgift:"_s},
          {82, u"Moms:"_s},
          {97, u"Summa ex-moms:"_s},
          {117, u"SummaTotalt:"_s}}},
        {Plain,
         {{10, u"Text43"_s},
          {38, u"Text63"_s},
          {50, u"Text62"_s},
          {60, u"InkMoms"_s},
          {75, u"ExMoms"_s},
          {90, u"SummaTotalt"_s}}},
        {Plain, {}},
        {Caption, {{10, u"Namn underskrift:"_s}, {60, u"Namn Förtydelse:"_s}}},
        {Caption, {}},
        {Caption, {}},
        {Signature, {{10, u"Label8"_s}, {40, u"Text44"_s}}},
    };
    return lines;
}

// Drops the statements that are not PrintItems and keeps the order of the others, so that index i
// here is the same line as index i of expectedPage.
QList<PrintItems> linesOf(const ReceiptPage &page) {
    QList<PrintItems> lines;
    for (const PageStatement &statement : page.statements) {
        if (const auto *items = std::get_if<PrintItems>(&statement)) {
            lines.append(*items);
        }
    }
    return lines;
}

} // namespace

class TestReceiptPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void pageTableLineByLine();
    void smallFontColumnsLieLeftOfNormalOnes();
    void longSellerNamePushesTheRestDownOneLine();
    void emptyReceiptPrintsEveryCaptionAtTheSameHeight();
    void lastLineIsSixteenPointBoldWithoutUnderline();
    void pageKeepsTheTextsOfItsMoment();
    void longTextStaysOnThePageAndPushesTheRestOfItsLine_data();
    void longTextStaysOnThePageAndPushesTheRestOfItsLine();

private:
    // Prints the page of `fields` and records what was drawn.
    QList<PrintedText> render(const ReceiptFields &fields);
    // The metrics are taken on the printer itself, so widths and heights come in the units of the
    // recorded positions. Screen metrics would have another resolution and match nothing.
    QFontMetricsF metrics(const LineFont &font) const {
        return QFontMetricsF(receiptFont(font.points, font.bold, font.underline), m_device.get());
    }

    // Declared before the printer and therefore destroyed after it, so the folder is removed only
    // once the printer that writes into it is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<QPrinter> m_device;
};

// Runs before every test function and every data row. If a check fails here, Qt Test does not run
// the test function, which would otherwise use a missing printer.
void TestReceiptPage::init() {
    QVERIFY(m_dir.isValid());
    m_device = std::make_unique<QPrinter>(QPrinter::HighResolution);
    setPdfOutput(*m_device, m_dir.filePath(u"receipt.pdf"_s));
}

// Resolves and prints in one go and ends the document, so a caller may read the PDF as soon as
// this returns. A second call within a test writes to the same path, which replaces the earlier
// receipt.pdf.
QList<PrintedText> TestReceiptPage::render(const ReceiptFields &fields) {
    Printer printer(*m_device);
    PrintRecorder recorder;
    printer.setObserver(&recorder);
    const bool printed = renderReceiptPage(resolveReceiptPage(fields, WindowCaptions), printer);
    const bool ended = printer.EndDoc();
    // QVERIFY cannot be used in a function that returns a value, because it leaves with a bare
    // return. qFail records the failure, but the test goes on with whatever was drawn.
    if (!printed || !ended) {
        QTest::qFail(qPrintable(printer.errorString()), __FILE__, __LINE__);
    }
    return recorder.texts;
}

void TestReceiptPage::pageTableLineByLine() {
    MemoryReceiptFields fields;
    fillEveryField(fields);
    const QList<ExpectedLine> expected = expectedPage();

    const ReceiptPage page = resolveReceiptPage(fields, WindowCaptions);
    const QList<PrintItems> lines = linesOf(page);
    // 15 lines up to the item captions, ten item rows and 8 lines after them. Another ItemRowCount
    // changes this number.
    QCOMPARE(lines.size(), 33);
    QCOMPARE(std::count_if(lines.cbegin(), lines.cend(),
                           [](const PrintItems &l) { return l.isEmpty(); }),
             11);
    QCOMPARE(page.statements.size() - lines.size(), 11); // the font changes
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QVERIFY2(lines.at(i) == expected.at(i).items, qPrintable(u"line %1"_s.arg(i + 1)));
    }

    // Every text at its column of its line, in the font of the line; each line,
    // empty ones included, one line spacing of its own font below the one before.
    const QList<PrintedText> drawn = render(fields);
    // The index of the next recorded text. It runs on across the lines, so a text that is missing
    // or out of order shows up at the first item that differs.
    qsizetype next = 0;
    qreal top = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const ExpectedLine &line = expected.at(i);
        const QFontMetricsF fm = metrics(line.font);
        for (const PrintItem &item : line.items) {
            const QByteArray where = u"line %1, \"%2\""_s.arg(i + 1).arg(item.text).toUtf8();
            QVERIFY2(next < drawn.size(), where);
            const PrintedText &printed = drawn.at(next++);
            QVERIFY2(printed.text == item.text, where);
            // qFuzzyCompare measures relative to the values and is of no use near zero, hence the
            // 1 added on both sides. Columns count from 1: column 10 lies 9 average widths from
            // the left.
            QVERIFY2(qFuzzyCompare(printed.position.x() + 1,
                                   (item.column - 1) * fm.averageCharWidth() + 1),
                     where);
            QVERIFY2(qFuzzyCompare(printed.position.y() + 1, top + 1), where);
            QVERIFY2(printed.font.family() == u"Comic Sans MS"_s, where);
            QVERIFY2(printed.font.pointSizeF() == line.font.points, where);
            QVERIFY2(printed.font.bold() == line.font.bold, where);
            QVERIFY2(printed.font.underline() == line.font.underline, where);
        }
        top += fm.lineSpacing();
    }
    // Every recorded text was matched to an item, so nothing extra was drawn after the last one.
    QCOMPARE(next, drawn.size());
}

// A column is a multiple of the current font's average width, so the same number means different
// places on neighbouring lines. Column 50 is 49 widths in either font, but the 8-point widths are
// smaller.
void TestReceiptPage::smallFontColumnsLieLeftOfNormalOnes() {
    MemoryReceiptFields fields;
    fillEveryField(fields);
    PrintRecorder recorder;
    recorder.texts = render(fields);

    // Line 27 (8 points) and line 28 (10 points) share columns 50 and 60.
    const PrintedText *freightCaption = recorder.find(u"Frakt:"_s);
    const PrintedText *fee = recorder.find(u"Text62"_s);
    const PrintedText *feeCaption = recorder.find(u"Faktura avgift:"_s);
    const PrintedText *vat = recorder.find(u"InkMoms"_s);
    QVERIFY(freightCaption && fee && feeCaption && vat);
    QVERIFY(freightCaption->position.x() < fee->position.x());
    QVERIFY(feeCaption->position.x() < vat->position.x());
    // The distance between two lines is the spacing of the upper one's font, here the 8-point one,
    // and not that of the line being moved to.
    QCOMPARE(fee->position.y() - freightCaption->position.y(), metrics(Footer).lineSpacing());
}

void TestReceiptPage::longSellerNamePushesTheRestDownOneLine() {
    MemoryReceiptFields fields;
    fillTypicalReceipt(fields);
    const QList<PrintedText> usual = render(fields);

    const QString longName = u"Zelvurs Stora Handelshus för Verktyg och Järnvaror i Norden AB"_s;
    const QFontMetricsF plain = metrics(Plain);
    // Makes sure the name is long enough for the case: it starts at column 10, 9 widths in, and
    // must end beyond column 45, 44 widths in, where the payment method would begin.
    QVERIFY(9 * plain.averageCharWidth() + plain.horizontalAdvance(longName) >
            44 * plain.averageCharWidth());
    fields.setText(Field::Text1, longName);
    const QList<PrintedText> pushed = render(fields);

    QCOMPARE(pushed.size(), usual.size());
    // Stays -1 until the long name is met. Texts before it must keep their height; those after it,
    // down to the end of the page, must be one Plain line lower at an unchanged x.
    qsizetype seller = -1;
    for (qsizetype i = 0; i < usual.size(); ++i) {
        if (pushed.at(i).text == longName) {
            seller = i;
            continue;
        }
        QCOMPARE(pushed.at(i).text, usual.at(i).text);
        QCOMPARE(pushed.at(i).position.x(), usual.at(i).position.x());
        QCOMPARE(pushed.at(i).position.y(),
                 usual.at(i).position.y() + (seller < 0 ? 0 : plain.lineSpacing()));
    }
    QVERIFY(seller >= 0);
    QCOMPARE(usual.at(seller).position, pushed.at(seller).position);

    // The payment method and the payer's name share the seller's next line.
    const PrintedText &method = pushed.at(seller + 1);
    const PrintedText &payer = pushed.at(seller + 2);
    QCOMPARE(method.text, typicalReceipt().payment);
    QCOMPARE(payer.text, typicalReceipt().payer[0]);
    const qreal nextLine = pushed.at(seller).position.y() + plain.lineSpacing();
    QCOMPARE(method.position, QPointF(44 * plain.averageCharWidth(), nextLine));
    QCOMPARE(payer.position, QPointF(64 * plain.averageCharWidth(), nextLine));
}

// A field without text draws nothing, not even an empty string, yet its line keeps its height. The
// captions therefore stand where they do on a full page.
void TestReceiptPage::emptyReceiptPrintsEveryCaptionAtTheSameHeight() {
    const MemoryReceiptFields empty;
    PrintRecorder blank;
    blank.texts = render(empty);

    QCOMPARE(blank.printedTexts(), pageCaptions());

    MemoryReceiptFields full;
    fillEveryField(full);
    PrintRecorder filled;
    filled.texts = render(full);
    for (const PrintedText &caption : std::as_const(blank.texts)) {
        const PrintedText *same = filled.find(caption.text);
        QVERIFY(same);
        QCOMPARE(caption.position, same->position);
    }
}

void TestReceiptPage::lastLineIsSixteenPointBoldWithoutUnderline() {
    MemoryReceiptFields fields;
    fillTypicalReceipt(fields); // the signature box stays empty, as on the window
    const QList<PrintedText> drawn = render(fields);
    // Guards the access to the last text but one below.
    QVERIFY(drawn.size() >= 2);

    const PrintedText &name = drawn.last();
    const PrintedText &captions = drawn.at(drawn.size() - 2);
    QCOMPARE(name.text, typicalReceipt().signer);
    QCOMPARE(captions.text, u"Namn Förtydelse:"_s);
    QCOMPARE(name.font.pointSizeF(), 16.0);
    QVERIFY(name.font.bold());
    QVERIFY(!name.font.underline());

    // Column 40 of the 16-point font, three 10-point caption lines below the
    // signature captions: nothing is drawn at column 10 for the empty box.
    const QFontMetricsF signature = metrics(Signature);
    QCOMPARE(name.position.x(), 39 * signature.averageCharWidth());
    QCOMPARE(name.position.y(), captions.position.y() + 3 * metrics(Caption).lineSpacing());
}

void TestReceiptPage::pageKeepsTheTextsOfItsMoment() {
    MemoryReceiptFields fields;
    fillTypicalReceipt(fields);
    // The texts are taken here. render cannot serve in this test, since it resolves and prints in
    // one call and leaves no moment in between to change the fields.
    const ReceiptPage page = resolveReceiptPage(fields, WindowCaptions);
    fields.setText(Field::Label10, u"14:32:08"_s);
    fields.setText(Field::txtSpec, 0, u"Hammare"_s);

    Printer printer(*m_device);
    PrintRecorder recorder;
    printer.setObserver(&recorder);
    QVERIFY(renderReceiptPage(page, printer));
    QVERIFY(printer.EndDoc());
    const QStringList texts = recorder.printedTexts();
    QVERIFY(texts.contains(u"14:32:07"_s));
    QVERIFY(texts.contains(typicalReceipt().description));
    QVERIFY(!texts.contains(u"14:32:08"_s));
    QVERIFY(!texts.contains(u"Hammare"_s));
}

void TestReceiptPage::longTextStaysOnThePageAndPushesTheRestOfItsLine_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("replaced");
    // The later items of the same line, which must stand one line further down.
    QTest::addColumn<QStringList>("pushed");
    QTest::addColumn<int>("length");

    struct Slot {
        // The replaced word is looked up in the PDF of the typical receipt to learn where the
        // field begins. The field travels as an int through the data table and is cast back in the
        // test.
        const char *name;
        Field field;
        QString replaced;
        QStringList pushed;
    };
    const ReceiptTexts &typical = typicalReceipt();
    // The name slots needs Qt's keyword macros switched off. With them on, it would be replaced by
    // the preprocessor and the array would not compile.
    const Slot slots[] = {
        {"seller line", Field::Text1, u"Zelvur"_s, {u"Kort"_s, u"Anna"_s}},
        {"item description",
         Field::txtSpec,
         typical.description,
         {typical.quantity, typical.price, typical.lineSum}},
        {"signer's name", Field::Text44, u"Anna"_s, {}},
    };
    for (const Slot &slot : slots) {
        for (int length : {100'000, 250'000, 1'000'000}) {
            QTest::addRow("%s, %d characters", slot.name, length)
                << int(slot.field) << slot.replaced << slot.pushed << length;
        }
    }
}

// A text of any length begins at its column, nothing is drawn left of the
// printable area, the items after it on its line go to the next line, and the
// page stays one page. Read back from the PDF as poppler sees it.
void TestReceiptPage::longTextStaysOnThePageAndPushesTheRestOfItsLine() {
    QFETCH(int, field);
    QFETCH(QString, replaced);
    QFETCH(QStringList, pushed);
    QFETCH(int, length);

    const QString path = m_dir.filePath(u"receipt.pdf"_s);
    MemoryReceiptFields fields;
    fillTypicalReceipt(fields);
    // The reference print. Its words must be read before the second print below, which writes to
    // the same path.
    render(fields);
    const QList<PdfWord> usual = pdfWords(path);
    // The signer's "Anna" is the second, after the payer's.
    const PdfWord *before = wordOf(usual, replaced, Field(field) == Field::Text44 ? 1 : 0);
    QVERIFY(before);

    // Wide letters: a quarter of a million of them run past the range of the
    // toolkit's fixed-point widths at printer resolution.
    const QString marker = u"LÅNG"_s;
    // The marker counts towards the length: 100000 characters are "LÅNG" and 99996 times W. It
    // lets the word be found by its beginning, however much of the rest the PDF holds.
    const QString text = marker + QString(length - marker.size(), u'W');
    fields.setText(Field(field), text);
    render(fields);
    QCOMPARE(pdfPageCount(path), 1);
    const QList<PdfWord> words = pdfWords(path);

    // Taken in points, the unit of the word boxes read from the PDF.
    const qreal printableLeft = m_device->pageLayout().paintRect(QPageLayout::Point).left();
    const qreal tolerance = 0.5;
    const PdfWord *longWord = nullptr;
    for (const PdfWord &word : words) {
        QVERIFY2(word.box.left() > printableLeft - tolerance,
                 qPrintable(u"\"%1\" begins at %2 pt, left of the printable area at %3 pt"_s
                                .arg(word.text.left(20))
                                .arg(word.box.left())
                                .arg(printableLeft)));
        if (!longWord && word.text.startsWith(marker)) {
            longWord = &word;
        }
    }
    QVERIFY(longWord);
    QCOMPARE_LT(qAbs(longWord->box.left() - before->box.left()), tolerance);
    QCOMPARE_LT(qAbs(longWord->box.top() - before->box.top()), tolerance);
    // Nothing of it comes back onto its line left of where it began.
    for (const PdfWord &word : words) {
        // Words whose tops differ by less than half a point count as standing on the same line.
        if (qAbs(word.box.top() - longWord->box.top()) < tolerance) {
            QVERIFY2(word.box.left() > longWord->box.left() - tolerance,
                     qPrintable(u"\"%1\" at %2 pt"_s.arg(word.text.left(20)).arg(word.box.left())));
        }
    }

    // From printer units to points, 72 to the inch: at 1200 units per inch, a spacing of 200 units
    // is 12 points.
    const qreal lineHeight = metrics(Plain).lineSpacing() * 72.0 / m_device->resolution();
    // An item keeps its column and moves down exactly one line, however long the text before it.
    // The signer's name is last on its line, so its list is empty and nothing is checked here.
    for (const QString &later : pushed) {
        const PdfWord *was = wordOf(usual, later);
        const PdfWord *now = wordOf(words, later);
        QVERIFY2(was && now, qPrintable(later));
        QCOMPARE_LT(qAbs(now->box.left() - was->box.left()), tolerance);
        QCOMPARE_LT(qAbs(now->box.top() - (was->box.top() + lineHeight)), tolerance);
    }
}

QTEST_MAIN(TestReceiptPage)
#include "tst_receiptpage.moc"
