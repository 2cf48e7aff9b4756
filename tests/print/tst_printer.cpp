/*
 * Prints short texts through a Printer onto a QPrinter that writes a PDF file, and checks where
 * they land, in which font, and when a document starts and ends. Before a test or data row runs,
 * init() supplies a fresh device, on which the test builds its own Printer. Positions and fonts
 * are read from a PrintRecorder attached as observer, not from the PDF; the files themselves serve
 * to check page counts and extracted text. Expected coordinates are computed from font metrics
 * taken on the same device, so they hold at whatever resolution it has.
 */
#include "printer.h"
#include "printsupport.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

namespace {

// Where a text is expected: at a tab column of a line, counted in lines of the
// one font the case prints in.
struct Placed {
    QString text;
    int column;
    int line;
};

} // namespace

// The data table stores its cells by meta type. The macro specialises a Qt template, so it has to
// stand at global scope and ahead of the first addColumn or QFETCH.
Q_DECLARE_METATYPE(QList<zelvur::PrintItems>)
Q_DECLARE_METATYPE(QList<Placed>)

class TestPrinter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void placement_data();
    void placement();
    void fontInForceSetsColumnsAndLineHeight();
    void fontStateKeepsUnnamedProperties();
    void documentBeginsWithFirstOutputAndEndsOnEndDoc();
    void failureIsReportedAndNextDocumentWorks();

private:
    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first, while the directory still exists.
    std::unique_ptr<QPrinter> m_device;
};

// Qt Test runs this before every test function and every data row; if a check fails here, that
// test is skipped.
void TestPrinter::init() {
    QVERIFY(m_dir.isValid());
    m_device = std::make_unique<QPrinter>(QPrinter::HighResolution);
    setPdfOutput(*m_device, m_dir.filePath(u"page.pdf"_s));
}

void TestPrinter::placement_data() {
    QTest::addColumn<QList<PrintItems>>("lines");
    QTest::addColumn<QList<Placed>>("expected");

    const QString wide = u"WWWWWWWWWW"_s; // far wider than two average characters

    QTest::newRow("first text at the top left of the printable area")
        << QList<PrintItems>{{{1, u"A"_s}}} << QList<Placed>{{u"A"_s, 1, 0}};
    QTest::newRow("column n at n - 1 average widths")
        << QList<PrintItems>{{{1, u"A"_s}, {30, u"B"_s}, {75, u"C"_s}}}
        << QList<Placed>{{u"A"_s, 1, 0}, {u"B"_s, 30, 0}, {u"C"_s, 75, 0}};
    QTest::newRow("tab behind the position goes to the next line first")
        << QList<PrintItems>{{{1, wide}, {3, u"B"_s}, {5, u"C"_s}}}
        << QList<Placed>{{wide, 1, 0}, {u"B"_s, 3, 1}, {u"C"_s, 5, 1}};
    QTest::newRow("empty text draws nothing and stays at its column")
        << QList<PrintItems>{{{20, QString()}, {15, u"B"_s}}} << QList<Placed>{{u"B"_s, 15, 1}};
    QTest::newRow("empty text does not move the position right")
        << QList<PrintItems>{{{5, QString()}, {6, u"B"_s}}} << QList<Placed>{{u"B"_s, 6, 0}};
    QTest::newRow("end of line returns to the left edge")
        << QList<PrintItems>{{{40, u"A"_s}}, {{2, u"B"_s}}}
        << QList<Placed>{{u"A"_s, 40, 0}, {u"B"_s, 2, 1}};
    QTest::newRow("empty line is one line")
        << QList<PrintItems>{{}, {}, {{1, u"A"_s}}} << QList<Placed>{{u"A"_s, 1, 2}};
    QTest::newRow("a pushed item moves the following lines down")
        << QList<PrintItems>{{{1, wide}, {2, u"B"_s}}, {{1, u"C"_s}}}
        << QList<Placed>{{wide, 1, 0}, {u"B"_s, 2, 1}, {u"C"_s, 1, 2}};
    QTest::newRow("long last text is neither wrapped nor cut")
        << QList<PrintItems>{{{1, wide.repeated(30)}}, {{1, u"C"_s}}}
        << QList<Placed>{{wide.repeated(30), 1, 0}, {u"C"_s, 1, 1}};
    // Past the range of the toolkit's fixed-point text widths at printer resolution.
    for (int length : {250'000, 1'000'000}) {
        const QString longText(length, u'W');
        QTest::addRow("tab behind a text of %d characters goes to the next line", length)
            << QList<PrintItems>{{{1, longText}, {3, u"B"_s}}}
            << QList<Placed>{{longText, 1, 0}, {u"B"_s, 3, 1}};
    }
}

void TestPrinter::placement() {
    QFETCH(QList<PrintItems>, lines);
    QFETCH(QList<Placed>, expected);

    Printer printer(*m_device);
    PrintRecorder recorder;
    printer.setObserver(&recorder);
    for (const PrintItems &line : lines) {
        QVERIFY2(printer.Print(line), qPrintable(printer.errorString()));
    }
    QVERIFY(printer.EndDoc());

    // The test sets no font, so this also pins the default: 10 points, neither bold nor italic.
    // The metrics need the device because widths scale with its resolution.
    const QFontMetricsF metrics(receiptFont(10, false, false), m_device.get());
    // Checked first, so that at(i) below stays in range.
    QCOMPARE(recorder.texts.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const PrintedText &printed = recorder.texts.at(i);
        QCOMPARE(printed.text, expected.at(i).text);
        // Column 30, for example, is expected at 29 average widths.
        QCOMPARE(printed.position.x(), (expected.at(i).column - 1) * metrics.averageCharWidth());
        QCOMPARE(printed.position.y(), expected.at(i).line * metrics.lineSpacing());
    }
}

void TestPrinter::fontInForceSetsColumnsAndLineHeight() {
    Printer printer(*m_device);
    PrintRecorder recorder;
    printer.setObserver(&recorder);

    printer.setFontSize(22);
    // No text is drawn, yet the height of this line must come from the font set at this moment.
    QVERIFY(printer.Print({})); // an empty line of 22 points
    printer.setFontSize(8);
    QVERIFY(printer.Print({{50, u"small"_s}}));
    printer.setFontSize(10);
    QVERIFY(printer.Print({{50, u"normal"_s}}));
    QVERIFY(printer.EndDoc());

    const QFontMetricsF big(receiptFont(22, false, false), m_device.get());
    const QFontMetricsF small(receiptFont(8, false, false), m_device.get());
    const QFontMetricsF normal(receiptFont(10, false, false), m_device.get());
    QCOMPARE(recorder.texts.size(), 2);
    const PrintedText &eight = recorder.texts.at(0);
    const PrintedText &ten = recorder.texts.at(1);
    // Column 50 is measured in the 8 point font, while the height above it is that of the 22 point
    // line.
    QCOMPARE(eight.position, QPointF(49 * small.averageCharWidth(), big.lineSpacing()));
    QCOMPARE(ten.position,
             QPointF(49 * normal.averageCharWidth(), big.lineSpacing() + small.lineSpacing()));
    // Guards against metrics that ignore the size, with which the comparisons above would pass
    // without proving anything.
    QVERIFY(eight.position.x() < ten.position.x());
    QCOMPARE(eight.font.pointSizeF(), 8.0);
    QCOMPARE(ten.font.pointSizeF(), 10.0);
}

void TestPrinter::fontStateKeepsUnnamedProperties() {
    Printer printer(*m_device);
    PrintRecorder recorder;
    printer.setObserver(&recorder);

    QVERIFY(printer.Print({{1, u"initial"_s}}));
    printer.setFontBold(true);
    printer.setFontUnderline(true);
    QVERIFY(printer.Print({{1, u"bold"_s}}));
    printer.setFontSize(16);
    QVERIFY(printer.Print({{1, u"bigger"_s}}));
    printer.setFontUnderline(false);
    QVERIFY(printer.Print({{1, u"plain"_s}}));
    QVERIFY(printer.EndDoc());

    struct Expected {
        qreal points;
        bool bold;
        bool underline;
    };
    // One row per Print call, in order. The third changes the size alone, so bold and underline
    // must carry over from the second.
    const QList<Expected> expected = {
        {10, false, false}, {10, true, true}, {16, true, true}, {16, true, false}};
    QCOMPARE(recorder.texts.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QFont &font = recorder.texts.at(i).font;
        // QFont::family() gives the requested family, so this passes even where the font is not
        // installed.
        QCOMPARE(font.family(), u"Comic Sans MS"_s);
        QCOMPARE(font.pointSizeF(), expected.at(i).points);
        QCOMPARE(font.bold(), expected.at(i).bold);
        QCOMPARE(font.underline(), expected.at(i).underline);
        QVERIFY(!font.italic());
        QVERIFY(!font.strikeOut());
    }
}

void TestPrinter::documentBeginsWithFirstOutputAndEndsOnEndDoc() {
    const QString first = m_dir.filePath(u"first.pdf"_s);
    const QString second = m_dir.filePath(u"second.pdf"_s);
    setPdfOutput(*m_device, first);

    Printer printer(*m_device);
    QVERIFY(!printer.isDocumentOpen());
    // Even an empty line counts as output and opens the document.
    QVERIFY(printer.Print({}));
    QVERIFY(printer.isDocumentOpen());
    QVERIFY(printer.Print({{1, u"first document"_s}}));
    QVERIFY(printer.EndDoc());
    QVERIFY(!printer.isDocumentOpen());
    QCOMPARE(pdfPageCount(first), 1);

    // The same Printer goes on to a new file; the name is changed while no document is open.
    setPdfOutput(*m_device, second);
    QVERIFY(printer.Print({{1, u"second document"_s}}));
    QVERIFY(printer.EndDoc());
    QCOMPARE(pdfPageCount(second), 1);
    QVERIFY(runPoppler(u"pdftotext"_s, {second, u"-"_s}).contains(u"second document"_s));
}

void TestPrinter::failureIsReportedAndNextDocumentWorks() {
    // The parent folder does not exist, so the file cannot be created.
    setPdfOutput(*m_device, m_dir.filePath(u"no such folder/page.pdf"_s));
    Printer printer(*m_device);
    PrintRecorder recorder;
    printer.setObserver(&recorder);

    // The document opens with the first output, so the error surfaces in Print rather than in
    // EndDoc.
    QVERIFY(!printer.Print({{1, u"lost"_s}}));
    QVERIFY(!printer.errorString().isEmpty());
    QVERIFY(!printer.isDocumentOpen());
    QVERIFY(recorder.texts.isEmpty());

    const QString path = m_dir.filePath(u"page.pdf"_s);
    setPdfOutput(*m_device, path);
    QVERIFY2(printer.Print({{1, u"kept"_s}}), qPrintable(printer.errorString()));
    QVERIFY(printer.EndDoc());
    // The text of the failed call must not turn up again in the next document.
    QCOMPARE(recorder.printedTexts(), QStringList{u"kept"_s});
    QCOMPARE(pdfPageCount(path), 1);
}

// Creates the application object, which fonts and QPrinter need.
QTEST_MAIN(TestPrinter)
#include "tst_printer.moc"
