#include "platformdoubles.h"
#include "printsupport.h"
#include "typicalreceipt.h"
#include "windowprinting.h"
#include "zelvurwindow.h"

#include <QFile>
#include <QPrinter>
#include <QPushButton>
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
    void click() { QTest::mouseClick(m_window->printButton(), Qt::LeftButton); }

    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrinterDialog m_dialog;
    RecordingMessageBoxes m_messages;
    std::unique_ptr<ZelvurWindow> m_window;
    std::unique_ptr<WindowPrinting> m_printing;
    PrintRecorder m_recorder;
};

void TestWindowPrinting::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_dialog = ScriptedPrinterDialog();
    m_messages = RecordingMessageBoxes();
    m_recorder = PrintRecorder();
    m_window = std::make_unique<ZelvurWindow>(Platform{m_messages});
    m_printing = std::make_unique<WindowPrinting>(*m_window, m_dialog);
    m_printing->printing().setObserver(&m_recorder);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestWindowPrinting::cleanup() {
    m_printing.reset();
    m_window.reset();
}

void TestWindowPrinting::freshWindowPrintsTheWindowsCaptions() {
    const QString path = m_dir->filePath(u"fresh.pdf"_s);
    m_dialog.answer = ScriptedPrinterDialog::acceptPdf(path);
    click();

    QCOMPARE(m_dialog.shown, 1);
    QCOMPARE(m_dialog.lastParent, m_window.get());
    // Every caption as the window holds it; of the fields only the time label's
    // initial blank has a text before the clock's first tick.
    QStringList expected = pageCaptions();
    expected.insert(expected.indexOf(u" Datum  och  Tid:"_s) + 1, u" "_s);
    QCOMPARE(m_recorder.printedTexts(), expected);
    QCOMPARE(pdfPageCount(path), 1);
}

void TestWindowPrinting::typicalReceiptFromTheWindow() {
    fillTypicalReceipt(m_window->fields());
    const QString path = m_dir->filePath(u"typical.pdf"_s);
    m_dialog.answer = ScriptedPrinterDialog::acceptPdf(path);
    click();

    QCOMPARE(pdfPageCount(path), 1);
    QVERIFY(m_messages.isEmpty());
    const QString text = runPoppler(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    for (const QString &expected :
         {u"ZELVUR"_s, u"Skruvdragare"_s, u"12,50"_s, u"6,25"_s, u"25,00"_s, u"31,25"_s,
          u"Anna Ek"_s, u"Betalningsätt:"_s, u"Namn Förtydelse:"_s}) {
        QVERIFY2(text.contains(expected), qPrintable(expected));
    }
}

void TestWindowPrinting::cancelPrintsNothingAndChangesNothing() {
    fillTypicalReceipt(m_window->fields());
    const QString path = m_dir->filePath(u"cancelled.pdf"_s);
    m_dialog.answer = [path](QPrinter &printer) {
        setPdfOutput(printer, path);
        return false;
    };
    click();

    QCOMPARE(m_dialog.shown, 1);
    QVERIFY(m_recorder.texts.isEmpty());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(m_window->fields().text(Field::Text1), u"Zelvur Handel AB"_s);
    QCOMPARE(m_window->fields().text(Field::SummaTotalt), u"31,25"_s);
}

QTEST_MAIN(TestWindowPrinting)
#include "tst_windowprinting.moc"
