// The print button of the real window against a real CUPS scheduler: the receipt is
// typed with key events, Command1 is clicked, and Qt's own printer dialog is answered
// as a user would, on the scheduler's default queue (a cups-pdf printer). Runs under
// tests/e2e/with-cups.sh, which provides the scheduler.
#include "printsupport.h"
#include "toolkittranslation.h"
#include "typicalreceipt.h"
#include "windowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <functional>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

namespace {

QStringList pdfsIn(const QString &dir) {
    return QDir(dir).entryList({u"*.pdf"_s}, QDir::Files, QDir::Name);
}

// The user in front of Qt's printer dialog, as the answer of the scripted dialog:
// shows Qt's own dialog over `parent` and, once it is open, checks that it offers
// the scheduler's default queue and then presses Print or Cancel.
class UserAtPrintDialog {
public:
    bool accept = true;
    QString offeredPrinter;
    // Runs while the dialog is open, just before the button is pressed.
    std::function<void()> meanwhile;

    bool answer(QPrinter &printer, QWidget *parent) {
        const ModalWatch watch([this](QWidget *modal) {
            auto *dialog = qobject_cast<QPrintDialog *>(modal);
            if (!dialog)
                return false;
            if (auto *printers = dialog->findChild<QComboBox *>(u"printers"_s))
                offeredPrinter = printers->currentText();
            if (meanwhile)
                meanwhile();
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            QPushButton *button =
                buttons ? buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                        : nullptr;
            if (button)
                button->click();
            else
                dialog->reject();
            return true;
        });
        return QtPrinterDialog().ShowPrinter(printer, parent);
    }
};

} // namespace

class TestCupsPrint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cancelledDialogSendsNoJob();
    void typicalReceiptArrivesAsOnePdfPage();
    void queueRejectingJobsIsReportedAndNoJobIsMade();

private:
    void typeTypicalReceipt();
    QString focused() const { return m_f->focus(); }

    QString m_queue;
    QString m_pdfDir;
    QString m_spoolDir;
    UserAtPrintDialog m_user;
    std::unique_ptr<Fixture> m_f;
};

void TestCupsPrint::initTestCase() {
    m_queue = qEnvironmentVariable("ZELVUR_CUPS_QUEUE");
    m_pdfDir = qEnvironmentVariable("ZELVUR_CUPS_PDF_DIR");
    m_spoolDir = qEnvironmentVariable("ZELVUR_CUPS_SPOOL_DIR");
    if (m_queue.isEmpty() || m_pdfDir.isEmpty() || m_spoolDir.isEmpty())
        QSKIP("needs the private CUPS scheduler of tests/e2e/with-cups.sh");
    // The program's start-up installs these; the dialog then speaks Swedish here too.
    QVERIFY(installSwedishToolkitTexts(*qApp));
}

void TestCupsPrint::init() {
    m_user = UserAtPrintDialog();
    m_f = std::make_unique<Fixture>(Fixture::Setup{.printing = true});
    QVERIFY(m_f->ok);
    m_f->dialog.answer = [this](QPrinter &printer) {
        return m_user.answer(printer, m_f->dialog.lastParent);
    };
    typeTypicalReceipt();
}

void TestCupsPrint::cleanup() {
    m_f.reset();
}

// The Overview's typical receipt, key by key, with a click into the place field.
void TestCupsPrint::typeTypicalReceipt() {
    QCOMPARE(focused(), u"Text4"_s);
    QVERIFY(typeReceipt(*m_f->window, typicalReceipt()));
    QCOMPARE(focused(), u"Command1"_s);
    QCOMPARE(m_f->window->fields().text(Field::SummaTotalt), typicalReceipt().total);
    QVERIFY(m_f->recorder.isEmpty());
}

void TestCupsPrint::cancelledDialogSendsNoJob() {
    const QSet<QString> before = cupsJobIds(u"all"_s);
    const QStringList pdfsBefore = pdfsIn(m_pdfDir);
    m_user.accept = false;
    QVERIFY(m_f->clickPrint());

    QCOMPARE(m_f->dialog.shown, 1);
    QCOMPARE(m_user.offeredPrinter, m_queue);
    QVERIFY(m_f->recorder.isEmpty());
    QVERIFY(m_f->reports.isEmpty());
    // Once the run has ended no job may be there.
    QCOMPARE(cupsJobIds(u"all"_s), before);
    QCOMPARE(pdfsIn(m_pdfDir), pdfsBefore);
}

void TestCupsPrint::typicalReceiptArrivesAsOnePdfPage() {
    const QSet<QString> before = cupsJobIds(u"all"_s);
    const QStringList pdfsBefore = pdfsIn(m_pdfDir);
    QVERIFY(m_f->clickPrint());

    QCOMPARE(m_f->dialog.shown, 1);
    QCOMPARE(m_user.offeredPrinter, m_queue);
    QVERIFY2(m_f->recorder.isEmpty(), qPrintable(m_f->recorder.titled().join(u'\n')));
    QCOMPARE(m_f->reports, QList<Message>());

    const QSet<QString> newJobs = cupsJobIds(u"all"_s) - before;
    QCOMPARE(newJobs.size(), 1);
    const QString job = *newJobs.begin();
    QVERIFY2(job.startsWith(m_queue + u'-'), qPrintable(job));
    // Wait for the scheduler, the filters and cups-pdf to finish the job.
    QTRY_VERIFY_WITH_TIMEOUT(cupsJobIds(u"completed"_s).contains(job), 60000);

    QStringList pdfs = pdfsIn(m_pdfDir);
    for (const QString &old : pdfsBefore)
        pdfs.removeOne(old);
    QCOMPARE(pdfs.size(), 1);
    const QString pdf = QDir(m_pdfDir).filePath(pdfs.first());

    QCOMPARE(pdfPageCount(pdf), 1);

    // cups-pdf rebuilds the page from PostScript, which keeps its look but not its text;
    // the words are checked in the document as the program handed it to the scheduler.
    const QString jobNumber = job.section(u'-', -1);
    const QString sent =
        QDir(m_spoolDir).filePath(u"d%1-001"_s.arg(jobNumber.toInt(), 5, 10, QChar(u'0')));
    QVERIFY2(QFile::exists(sent), qPrintable(sent));
    QVERIFY(runPoppler(u"pdfinfo"_s, {sent}).contains(u"Producer:"_s));
    const QString text = runPoppler(u"pdftotext"_s, {u"-layout"_s, sent, u"-"_s});
    const ReceiptTexts &typical = typicalReceipt();
    for (const QString &expected :
         {u"ZELVUR"_s, typical.number, typical.description, typical.price, typical.exMoms.trimmed(),
          typical.inkMoms.trimmed(), typical.total, u"Betalningsätt:"_s})
        QVERIFY2(text.contains(expected), qPrintable(expected + u" missing in:\n"_s + text));
}

// The queue stops accepting jobs while Qt's dialog is open: the scheduler refuses the
// job, the user reads why, and once the queue accepts again the next click prints.
void TestCupsPrint::queueRejectingJobsIsReportedAndNoJobIsMade() {
    const QSet<QString> before = cupsJobIds(u"all"_s);
    m_user.meanwhile = [this] { QVERIFY(runTool(u"cupsreject"_s, {m_queue})); };
    QVERIFY(m_f->clickPrint());
    QVERIFY(runTool(u"cupsaccept"_s, {m_queue}));

    QCOMPARE(m_f->dialog.shown, 1);
    QCOMPARE(m_user.offeredPrinter, m_queue);
    QVERIFY(m_f->recorder.isEmpty());
    const Message refused{u"Kvittot kunde inte skrivas ut på %1. Skrivaren tar inte emot jobb "
                          u"just nu!!!"_s.arg(m_queue),
                          u"Utskrift misslyckades"_s};
    QCOMPARE(m_f->reports, QList<Message>{refused});
    QCOMPARE(cupsJobIds(u"all"_s), before);

    m_user.meanwhile = nullptr;
    QVERIFY(m_f->clickPrint());
    QCOMPARE(m_f->reports.size(), 1);
    QCOMPARE((cupsJobIds(u"all"_s) - before).size(), 1);
}

QTEST_MAIN(TestCupsPrint)
#include "tst_cupsprint.moc"
