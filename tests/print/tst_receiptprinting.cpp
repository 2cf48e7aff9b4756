/*
 * Runs the receipt printing from start to finish with a scripted dialog in place of a real one,
 * then checks the outcome in the PDF files, in the texts noted by the recorder and in the
 * process's memory. Before each test, init() rebuilds the shared fields, dialog, recorder and
 * printing object. A test then sets m_dialog.answer, which receives the printer, picks its output
 * and returns whether the dialog was accepted. Only after that does it call printOnce(), which
 * starts a run and turns the event loop until the finished handler delivers a result.
 */
#include "platformdoubles.h"
#include "printsupport.h"
#include "receiptfields.h"
#include "receiptprinting.h"
#include "typicalreceipt.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <utility>
#include <vector>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

namespace {

// One click of the print button, and the event loop until its run has ended.
ReceiptPrinting::Result printOnce(ReceiptPrinting &printing) {
    // Stays empty until the handler is called, which tells a run still going from one that ended
    // with whatever outcome.
    std::optional<ReceiptPrinting::Result> result;
    printing.setFinishedHandler([&result](const ReceiptPrinting::Result &r) { result = r; });
    // A refused start and a run that times out both come back as Failed, so a caller's comparison
    // with Printed or Cancelled fails in either case.
    if (!printing.start())
        return {ReceiptPrinting::Outcome::Failed, {}};
    QDeadlineTimer patience(30000);
    while (!result && !patience.hasExpired())
        QTest::qWait(5);
    // The handler writes to a local of this function. Left in place, a run that ends after the 30
    // seconds would write to a variable that is gone.
    printing.setFinishedHandler({});
    return result.value_or(ReceiptPrinting::Result{ReceiptPrinting::Outcome::Failed, {}});
}

// This process's resident memory, in KiB.
long residentKiB() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The six characters of the label are cut off, so "VmRSS:   51234 kB" becomes "51234 kB"
        // and then 51234.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

class TestReceiptPrinting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void acceptedDialogPrintsOnePage();
    void cancelledDialogPrintsNothing();
    void twoClicksGiveTwoDocuments();
    void changesWhileTheDialogIsOpenStayOffThePage();
    void typicalReceiptAsPdf();
    void freeHeapGivenBackAfterTheRun();

private:
    // Confirms the dialog with the PDF file `name` in the test folder chosen.
    ScriptedPrinterDialog::Answer chooseFile(const QString &name) {
        return ScriptedPrinterDialog::acceptPdf(m_dir->filePath(name));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    MemoryReceiptFields m_fields;
    ScriptedPrinterDialog m_dialog;
    // Declared after m_fields and m_dialog, which it is built with, so it is destroyed before
    // them.
    std::unique_ptr<ReceiptPrinting> m_printing;
    PrintRecorder m_recorder;
};

// Qt Test calls this before each test function. Everything a test may alter is replaced here: the
// field texts, the answer and the count of dialogs shown, which the tests compare with exact
// numbers.
void TestReceiptPrinting::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_fields = MemoryReceiptFields();
    fillTypicalReceipt(m_fields);
    m_dialog = ScriptedPrinterDialog();
    m_recorder = PrintRecorder();
    m_printing = std::make_unique<ReceiptPrinting>(m_fields, WindowCaptions, m_dialog);
    m_printing->setObserver(&m_recorder);
}

void TestReceiptPrinting::acceptedDialogPrintsOnePage() {
    m_dialog.answer = chooseFile(u"receipt.pdf"_s);

    QCOMPARE(printOnce(*m_printing).outcome, ReceiptPrinting::Outcome::Printed);
    QCOMPARE(m_dialog.shown, 1);
    QCOMPARE(pdfPageCount(m_dir->filePath(u"receipt.pdf"_s)), 1);
    QVERIFY(m_recorder.printedTexts().contains(typicalReceipt().description));
}

void TestReceiptPrinting::cancelledDialogPrintsNothing() {
    const QString path = m_dir->filePath(u"receipt.pdf"_s);
    // The answer sets a PDF output before it declines, so the test covers a printer that already
    // has a file name and must still leave no file behind.
    m_dialog.answer = [path](QPrinter &printer) {
        setPdfOutput(printer, path);
        return false;
    };

    QCOMPARE(printOnce(*m_printing).outcome, ReceiptPrinting::Outcome::Cancelled);
    QCOMPARE(m_dialog.shown, 1);
    QVERIFY(!QFile::exists(path));
    QVERIFY(m_recorder.texts.isEmpty());
}

void TestReceiptPrinting::twoClicksGiveTwoDocuments() {
    m_dialog.answer = chooseFile(u"first.pdf"_s);
    QCOMPARE(printOnce(*m_printing).outcome, ReceiptPrinting::Outcome::Printed);
    // The same printing object serves both runs. The time changes between them, so each PDF must
    // carry the time its own run found: 14:32:07, then 14:32:11.
    m_fields.setText(Field::Label10, u"14:32:11"_s);
    m_dialog.answer = chooseFile(u"second.pdf"_s);
    QCOMPARE(printOnce(*m_printing).outcome, ReceiptPrinting::Outcome::Printed);

    QCOMPARE(m_dialog.shown, 2);
    for (const QString &name : {u"first.pdf"_s, u"second.pdf"_s}) {
        const QString path = m_dir->filePath(name);
        QCOMPARE(pdfPageCount(path), 1);
        const QString text = runPoppler(u"pdftotext"_s, {path, u"-"_s});
        QVERIFY(text.contains(u"ZELVUR"_s));
        QVERIFY(text.contains(name == u"first.pdf"_s ? u"14:32:07"_s : u"14:32:11"_s));
    }
}

void TestReceiptPrinting::changesWhileTheDialogIsOpenStayOffThePage() {
    const QString path = m_dir->filePath(u"receipt.pdf"_s);
    // The answer is called in the middle of the run, so these changes come after the click. The
    // page must still show the texts as they were when the run began.
    m_dialog.answer = [this, path](QPrinter &printer) {
        // The clock ticks and the user's text is gone while the dialog is open.
        m_fields.setText(Field::Label10, u"14:32:09"_s);
        m_fields.setText(Field::Text1, QString());
        setPdfOutput(printer, path);
        return true;
    };

    QCOMPARE(printOnce(*m_printing).outcome, ReceiptPrinting::Outcome::Printed);
    const QStringList printed = m_recorder.printedTexts();
    QVERIFY(printed.contains(u"14:32:07"_s));
    QVERIFY(printed.contains(typicalReceipt().seller[0]));
    QVERIFY(!printed.contains(u"14:32:09"_s));
    const QString text = runPoppler(u"pdftotext"_s, {path, u"-"_s});
    QVERIFY(text.contains(u"14:32:07"_s));
    QVERIFY(!text.contains(u"14:32:09"_s));
}

void TestReceiptPrinting::typicalReceiptAsPdf() {
    const QString path = m_dir->filePath(u"typical.pdf"_s);
    m_dialog.answer = chooseFile(u"typical.pdf"_s);
    QCOMPARE(printOnce(*m_printing).outcome, ReceiptPrinting::Outcome::Printed);
    QCOMPARE(pdfPageCount(path), 1);

    const QList<PdfWord> words = pdfWords(path);
    for (const QString &expected :
         {u"ZELVUR"_s, u"Pris"_s, u"Betalningsätt:"_s, u"Säljare:"_s, u"Förtydelse:"_s,
          typicalReceipt().description, typicalReceipt().price}) {
        QVERIFY(wordOf(words, expected));
    }
    for (const PdfWord &word : words) {
        QVERIFY2(word.text != u"Pris:"_s, "the price heading has no colon");
    }

    // The device's measures in PDF points.
    QPrinter &printer = m_printing->printer();
    // A PDF point is 1/72 inch, while the font metrics below count in the printer's own units. At
    // 1200 dpi, for instance, one unit is 0.06 points.
    const qreal toPoints = 72.0 / printer.resolution();
    const QFontMetricsF caption(receiptFont(10, true, true), &printer);
    const QFontMetricsF plain(receiptFont(10, false, false), &printer);
    const qreal tolerance = 0.5;

    // " Datum  och  Tid:" at column 60 of the line of "Nummer:" at column 10:
    // one blank before "Datum" and two between the words.
    const PdfWord *number = wordOf(words, u"Nummer:"_s);
    const PdfWord *date = wordOf(words, u"Datum"_s);
    const PdfWord *och = wordOf(words, u"och"_s);
    const PdfWord *time = wordOf(words, u"Tid:"_s);
    QVERIFY(number && date && och && time);
    const qreal blank = caption.horizontalAdvance(u' ') * toPoints;
    // From column 10 to column 60 is 50 average character widths. The blank that opens the caption
    // moves the visible word one blank further right.
    QCOMPARE_LT(qAbs(date->box.left() - number->box.left() -
                     (50 * caption.averageCharWidth() * toPoints + blank)),
                tolerance);
    QCOMPARE_LT(qAbs(och->box.left() - date->box.right() - 2 * blank), tolerance);
    QCOMPARE_LT(qAbs(time->box.left() - och->box.right() - 2 * blank), tolerance);
    QCOMPARE_LT(qAbs(date->box.top() - number->box.top()), tolerance);

    // The totals as their labels show them, on the footer line of the place: the
    // VAT at column 60, the sum excluding VAT at 75 (each after its sign blank,
    // where it has one), the total at 90.
    const ReceiptTexts &typical = typicalReceipt();
    const PdfWord *place = wordOf(words, typical.place, /* the footer's, not the seller's */ 1);
    QVERIFY(place);
    const qreal column = plain.averageCharWidth() * toPoints;
    const qreal sign = plain.horizontalAdvance(u' ') * toPoints;
    struct Total {
        QString text;
        int column;
    };
    for (const Total &total :
         {Total{typical.inkMoms, 60}, Total{typical.exMoms, 75}, Total{typical.total, 90}}) {
        const PdfWord *word = wordOf(words, total.text.trimmed());
        QVERIFY(word);
        // Words are looked up without their blanks, so a leading blank shows only as a shift of
        // the word. Measured from the place at column 10, the totals stand 50, 65 and 80 columns
        // to the right, plus that blank if there is one.
        const qreal lead = total.text.startsWith(u' ') ? sign : 0;
        QCOMPARE_LT(
            qAbs(word->box.left() - place->box.left() - ((total.column - 10) * column + lead)),
            tolerance);
        QCOMPARE_LT(qAbs(word->box.top() - place->box.top()), tolerance);
    }
}

// Once a run has ended and nothing is followed, the pages that the heap holds free go
// back to the system: freed blocks between blocks still in use stay resident otherwise.
void TestReceiptPrinting::freeHeapGivenBackAfterTheRun() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's allocator is not the one trimmed");
#endif
    // Set before the run, and short enough for the trim to fall well within the five seconds
    // waited below.
    m_printing->setHeapTrimDelay(std::chrono::milliseconds(20));
    constexpr int Blocks = 4096;
    std::vector<char *> blocks(Blocks);
    for (char *&block : blocks) {
        block = new char[2000];
        // Writing to the blocks makes their pages resident; untouched pages would not count in
        // VmRSS.
        std::fill_n(block, 2000, 'x');
    }
    for (int i = 0; i < Blocks; ++i) {
        // Blocks 0, 64, 128 and so on stay, 64 in all, and hold the heap in place around the gaps.
        // The exchange leaves null for each freed block, so the final loop can run over the whole
        // vector.
        if (i % 64 != 0)
            delete[] std::exchange(blocks[i], nullptr);
    }
    // Measured after the frees, so a later drop cannot be credited to delete[] itself. The 4096
    // KiB demanded is about half of what was freed, which leaves room for memory the print run
    // keeps.
    const long before = residentKiB();
    QVERIFY(before > 0);

    m_dialog.answer = chooseFile(u"receipt.pdf"_s);
    QCOMPARE(printOnce(*m_printing).outcome, ReceiptPrinting::Outcome::Printed);
    // About 7.8 MiB were freed between the blocks kept.
    QTRY_VERIFY2_WITH_TIMEOUT(
        residentKiB() < before - 4096,
        qPrintable(u"%1 KiB resident, %2 KiB before the print"_s.arg(residentKiB()).arg(before)),
        5000);
    // The kept blocks live until the measurement is over, since freeing them earlier would remove
    // the fragmentation under test.
    for (char *block : blocks)
        delete[] block;
}

QTEST_MAIN(TestReceiptPrinting)
#include "tst_receiptprinting.moc"
