/*
 * Clicks the window's print button and checks what was painted and what was left alone. A test
 * first sets the scripted dialog's answer, then clicks; the answer prepares the QPrinter and its
 * result stands for accept or cancel. The outcome is read from the dialog's counter, the observed
 * texts, the PDF and the window's fields. Directory and fixture are rebuilt before every test, so
 * no count or field text carries over.
 */
#include "printsupport.h"
#include "typicalreceipt.h"
#include "windowfixture.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

// The print button of the real window, with the dialog and the message box
// played by the test.
class TestWindowPrinting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void freshWindowPrintsTheWindowsCaptions();
    void typicalReceiptFromTheWindow();
    void cancelPrintsNothingAndChangesNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Fixture> m_f;
};

void TestWindowPrinting::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // A check that fails in init keeps the test function from running, so the tests use m_dir and
    // m_f without testing them.
    QVERIFY(m_dir->isValid());
    m_f = std::make_unique<Fixture>(Fixture::Setup{.printing = true});
    QVERIFY(m_f->ok);
}

void TestWindowPrinting::cleanup() {
    m_f.reset();
}

void TestWindowPrinting::freshWindowPrintsTheWindowsCaptions() {
    const QString path = m_dir->filePath(u"fresh.pdf"_s);
    m_f->dialog.answer = ScriptedPrinterDialog::acceptPdf(path);
    QVERIFY(m_f->clickPrint());

    QCOMPARE(m_f->dialog.shown, 1);
    QCOMPARE(m_f->dialog.lastParent, m_f->window.get());
    // Every caption as the window holds it; of the fields only the time label's
    // initial blank has a text before the clock's first tick.
    QStringList expected = pageCaptions();
    // The observed texts are compared in order, so the blank has to stand directly after its
    // caption.
    expected.insert(expected.indexOf(u" Datum  och  Tid:"_s) + 1, u" "_s);
    QCOMPARE(m_f->observer.printedTexts(), expected);
    QCOMPARE(pdfPageCount(path), 1);
}

void TestWindowPrinting::typicalReceiptFromTheWindow() {
    fillTypicalReceipt(m_f->window->fields());
    const QString path = m_dir->filePath(u"typical.pdf"_s);
    m_f->dialog.answer = ScriptedPrinterDialog::acceptPdf(path);
    QVERIFY(m_f->clickPrint());

    QCOMPARE(pdfPageCount(path), 1);
    QVERIFY(m_f->recorder.isEmpty());
    QVERIFY(m_f->reports.isEmpty());
    // The final "-" makes pdftotext write to standard output instead of a file.
    const QString text = runPoppler(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    const ReceiptTexts &typical = typicalReceipt();
    for (const QString &expected :
         {u"ZELVUR"_s, typical.description, typical.price, typical.inkMoms.trimmed(),
          typical.exMoms.trimmed(), typical.total, typical.signer, u"Betalningsätt:"_s,
          u"Namn Förtydelse:"_s}) {
        QVERIFY2(text.contains(expected), qPrintable(expected));
    }
}

void TestWindowPrinting::cancelPrintsNothingAndChangesNothing() {
    fillTypicalReceipt(m_f->window->fields());
    const QString path = m_dir->filePath(u"cancelled.pdf"_s);
    // The output is set before the refusal, so a print that ignored the refusal would leave a file
    // at this path.
    m_f->dialog.answer = [path](QPrinter &printer) {
        setPdfOutput(printer, path);
        return false;
    };
    QVERIFY(m_f->clickPrint());

    QCOMPARE(m_f->dialog.shown, 1);
    QVERIFY(m_f->observer.texts.isEmpty());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(m_f->window->fields().text(Field::Text1), typicalReceipt().seller[0]);
    QCOMPARE(m_f->window->fields().text(Field::SummaTotalt), typicalReceipt().total);
}

QTEST_MAIN(TestWindowPrinting)
#include "tst_windowprinting.moc"
