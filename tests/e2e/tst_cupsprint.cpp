// The print button of the real window against a real CUPS scheduler: the receipt is
// typed with key events, Command1 is clicked, and Qt's own printer dialog is answered
// as a user would, on the scheduler's default queue (a cups-pdf printer). Runs under
// tests/e2e/with-cups.sh, which provides the scheduler.
#include "platformdoubles.h"
#include "printsupport.h"
#include "toolkittranslation.h"
#include "typicalreceipt.h"
#include "windowprinting.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

namespace {

QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(u' ')
                             << "failed:" << QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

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
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &poll, [this, &poll] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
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
        });
        poll.start();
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
    QWidget *focused() const { return QApplication::focusWidget(); }

    QString m_queue;
    QString m_pdfDir;
    QString m_spoolDir;
    UserAtPrintDialog m_user;
    ScriptedPrinterDialog m_dialog;
    RecordingMessageBoxes m_messages;
    std::unique_ptr<ZelvurWindow> m_window;
    std::unique_ptr<WindowPrinting> m_printing;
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
    m_dialog = ScriptedPrinterDialog(
        [this](QPrinter &printer) { return m_user.answer(printer, m_dialog.lastParent); });
    m_messages = RecordingMessageBoxes();
    m_window = std::make_unique<ZelvurWindow>(Platform{m_messages});
    m_printing = std::make_unique<WindowPrinting>(*m_window, m_dialog);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    typeTypicalReceipt();
}

void TestCupsPrint::cleanup() {
    m_printing.reset();
    m_window.reset();
}

// The Overview's typical receipt, key by key, with a click into the place field.
void TestCupsPrint::typeTypicalReceipt() {
    QCOMPARE(focused(), m_window->control(u"Text4"));
    QVERIFY(typeReceipt(*m_window, typicalReceipt()));
    QCOMPARE(focused(), m_window->printButton());
    QCOMPARE(m_window->fields().text(Field::SummaTotalt), u"31,25"_s);
    QVERIFY(m_messages.isEmpty());
}

void TestCupsPrint::cancelledDialogSendsNoJob() {
    const QSet<QString> before = cupsJobIds(u"all"_s);
    const QStringList pdfsBefore = pdfsIn(m_pdfDir);
    m_user.accept = false;
    QTest::mouseClick(m_window->printButton(), Qt::LeftButton);

    QCOMPARE(m_dialog.shown, 1);
    QCOMPARE(m_user.offeredPrinter, m_queue);
    QVERIFY(m_messages.isEmpty());
    // Qt hands a job to the scheduler before the click returns: none may be there.
    QCOMPARE(cupsJobIds(u"all"_s), before);
    QCOMPARE(pdfsIn(m_pdfDir), pdfsBefore);
}

void TestCupsPrint::typicalReceiptArrivesAsOnePdfPage() {
    const QSet<QString> before = cupsJobIds(u"all"_s);
    const QStringList pdfsBefore = pdfsIn(m_pdfDir);
    QTest::mouseClick(m_window->printButton(), Qt::LeftButton);

    QCOMPARE(m_dialog.shown, 1);
    QCOMPARE(m_user.offeredPrinter, m_queue);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.titled().join(u'\n')));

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

    const QString info = run(u"pdfinfo"_s, {pdf});
    static const QRegularExpression pages(u"^Pages:\\s+(\\d+)$"_s,
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(info);
    QVERIFY2(match.hasMatch(), qPrintable(info));
    QCOMPARE(match.captured(1), u"1"_s);

    // cups-pdf rebuilds the page from PostScript, which keeps its look but not its text;
    // the words are checked in the document as the program handed it to the scheduler.
    const QString jobNumber = job.section(u'-', -1);
    const QString sent =
        QDir(m_spoolDir).filePath(u"d%1-001"_s.arg(jobNumber.toInt(), 5, 10, QChar(u'0')));
    QVERIFY2(QFile::exists(sent), qPrintable(sent));
    QVERIFY(run(u"pdfinfo"_s, {sent}).contains(u"Producer:"_s));
    const QString text = run(u"pdftotext"_s, {u"-layout"_s, sent, u"-"_s});
    for (const QString &expected : {u"ZELVUR"_s, u"1042"_s, u"Skruvdragare"_s, u"12,50"_s,
                                    u"25,00"_s, u"6,25"_s, u"31,25"_s, u"Betalningsätt:"_s})
        QVERIFY2(text.contains(expected), qPrintable(expected + u" missing in:\n"_s + text));
}

// The queue stops accepting jobs while Qt's dialog is open: the scheduler refuses the
// job, the user reads why, and once the queue accepts again the next click prints.
void TestCupsPrint::queueRejectingJobsIsReportedAndNoJobIsMade() {
    const QSet<QString> before = cupsJobIds(u"all"_s);
    m_user.meanwhile = [this] { QVERIFY(runTool(u"cupsreject"_s, {m_queue})); };
    QTest::mouseClick(m_window->printButton(), Qt::LeftButton);
    QVERIFY(runTool(u"cupsaccept"_s, {m_queue}));

    QCOMPARE(m_dialog.shown, 1);
    QCOMPARE(m_user.offeredPrinter, m_queue);
    QCOMPARE(m_messages.titled(),
             QStringList{u"Utskrift misslyckades: Kvittot kunde inte skrivas ut på %1. Skrivaren "
                         u"tar inte emot jobb just nu!!!"_s.arg(m_queue)});
    QCOMPARE(cupsJobIds(u"all"_s), before);

    m_user.meanwhile = nullptr;
    QTest::mouseClick(m_window->printButton(), Qt::LeftButton);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE((cupsJobIds(u"all"_s) - before).size(), 1);
}

QTEST_MAIN(TestCupsPrint)
#include "tst_cupsprint.moc"
