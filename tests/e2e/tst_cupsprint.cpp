// The print button of the real window against a real CUPS scheduler: the receipt is
// typed with key events, Command1 is clicked, and Qt's own printer dialog is answered
// as a user would, on the scheduler's default queue (a cups-pdf printer). Runs under
// tests/e2e/with-cups.sh, which provides the scheduler.
#include "printmessages.h"
#include "printsupport.h"
#include "toolkittranslation.h"
#include "typicalreceipt.h"
#include "windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>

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
    std::function<void(QPrintDialog *)> meanwhile;

    bool answer(QPrinter &printer, QWidget *parent) {
        const ModalWatch watch([this](QWidget *modal) {
            auto *dialog = qobject_cast<QPrintDialog *>(modal);
            if (!dialog)
                return false;
            if (auto *printers = dialog->findChild<QComboBox *>(u"printers"_s))
                offeredPrinter = printers->currentText();
            if (meanwhile)
                meanwhile(dialog);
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
        return QtPrinterDialog(fileRefusalText).ShowPrinter(printer, parent);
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
    void jobCarriesTheOptionsChosenInTheDialog();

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
    m_user.meanwhile = [this](QPrintDialog *) { QVERIFY(runTool(u"cupsreject"_s, {m_queue})); };
    QVERIFY(m_f->clickPrint());
    QVERIFY(runTool(u"cupsaccept"_s, {m_queue}));

    QCOMPARE(m_f->dialog.shown, 1);
    QCOMPARE(m_user.offeredPrinter, m_queue);
    QVERIFY(m_f->recorder.isEmpty());
    const PrintMessage said =
        printMessage({PrintReason::NotAccepting, m_queue, {}, {}, {}, false, {}});
    const Message refused{said.prompt, said.title};
    QCOMPARE(m_f->reports, QList<Message>{refused});
    QCOMPARE(cupsJobIds(u"all"_s), before);

    m_user.meanwhile = nullptr;
    QVERIFY(m_f->clickPrint());
    QCOMPARE(m_f->reports.size(), 1);
    QCOMPARE((cupsJobIds(u"all"_s) - before).size(), 1);
}

namespace {

// The job's attributes at the scheduler, each as its values joined by commas.
QHash<QString, QString> jobAttributes(int job) {
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "all");
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QHash<QString, QString> attributes;
    for (ipp_attribute_t *attribute = ippFirstAttribute(response); attribute;
         attribute = ippNextAttribute(response)) {
        if (!ippGetName(attribute) || ippGetGroupTag(attribute) != IPP_TAG_JOB)
            continue;
        char value[1024];
        ippAttributeString(attribute, value, sizeof value);
        attributes.insert(QString::fromUtf8(ippGetName(attribute)), QString::fromUtf8(value));
    }
    ippDelete(response);
    return attributes;
}

} // namespace

// The person chooses a printer that prints both sides, two collated copies, both
// sides, landscape and a PDF version of the printer's own under "Egenskaper": each
// arrives at the scheduler with the job.
void TestCupsPrint::jobCarriesTheOptionsChosenInTheDialog() {
    // The queue's driver with the PPD's usual two-sided choice added.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile driver(qEnvironmentVariable("ZELVUR_CUPS_PPD"));
    QVERIFY(driver.open(QIODevice::ReadOnly));
    QFile duplexDriver(dir.filePath(u"duplex.ppd"_s));
    QVERIFY(duplexDriver.open(QIODevice::WriteOnly));
    duplexDriver.write(driver.readAll());
    duplexDriver.write("*OpenUI *Duplex/2-Sided Printing: PickOne\n"
                       "*OrderDependency: 20 AnySetup *Duplex\n"
                       "*DefaultDuplex: None\n"
                       "*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
                       "*Duplex DuplexNoTumble/Long Edge: \"<</Duplex true/Tumble false>>"
                       "setpagedevice\"\n"
                       "*Duplex DuplexTumble/Short Edge: \"<</Duplex true/Tumble true>>"
                       "setpagedevice\"\n"
                       "*CloseUI: *Duplex\n");
    duplexDriver.close();
    const QString queue = u"Zelvur-Duplex"_s;
    QVERIFY(runTool(u"lpadmin"_s, {u"-p"_s, queue, u"-E"_s, u"-v"_s, u"cups-pdf:/"_s, u"-P"_s,
                                   duplexDriver.fileName()}));

    const QSet<QString> before = cupsJobIds(u"all"_s);
    QString failure;
    m_user.meanwhile = [&failure, &queue](QPrintDialog *dialog) {
        auto *printers = dialog->findChild<QComboBox *>(u"printers"_s);
        if (!printers || printers->findText(queue) < 0) {
            failure = u"the dialog does not offer %1"_s.arg(queue);
            return;
        }
        printers->setCurrentIndex(printers->findText(queue));
        auto *copies = dialog->findChild<QSpinBox *>(u"copies"_s);
        auto *collate = dialog->findChild<QCheckBox *>(u"collate"_s);
        auto *duplex = dialog->findChild<QRadioButton *>(u"duplexLong"_s);
        auto *properties = dialog->findChild<QPushButton *>(u"properties"_s);
        if (!copies || !collate || !duplex || !properties) {
            failure = u"the dialog has no copies, collate, duplex or properties"_s;
            return;
        }
        copies->setValue(2);
        collate->setChecked(true);
        duplex->setChecked(true);
        const ModalWatch options([&failure, dialog](QWidget *modal) {
            if (modal == dialog)
                return false;
            auto *landscape = modal->findChild<QRadioButton *>(u"landscape"_s);
            QComboBox *version = nullptr;
            if (auto *page = modal->findChild<QWidget *>(u"cupsPropertiesPage"_s)) {
                for (QComboBox *combo : page->findChildren<QComboBox *>()) {
                    if (combo->findText(u"1.4"_s) >= 0 && combo->findText(u"1.5"_s) >= 0)
                        version = combo;
                }
            }
            auto *buttons = modal->findChild<QDialogButtonBox *>();
            QPushButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
            if (!landscape || !version || !ok) {
                failure = u"\"Egenskaper\" has no landscape, PDF version or OK"_s;
                modal->close();
                return true;
            }
            landscape->click();
            version->setCurrentIndex(version->findText(u"1.4"_s));
            ok->click();
            return true;
        });
        properties->click();
    };
    QVERIFY(m_f->clickPrint());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(m_f->recorder.isEmpty(), qPrintable(m_f->recorder.titled().join(u'\n')));
    QCOMPARE(m_f->reports, QList<Message>());

    const QSet<QString> newJobs = cupsJobIds(u"all"_s) - before;
    QCOMPARE(newJobs.size(), 1);
    const QHash<QString, QString> job = jobAttributes(newJobs.begin()->section(u'-', -1).toInt());
    const QList<std::pair<QString, QString>> expected{
        {u"copies"_s, u"2"_s},
        {u"Collate"_s, u"True"_s},
        {u"media"_s, u"A4"_s},
        {u"sides"_s, u"two-sided-long-edge"_s},
        // The enumeration 4, as libcups names it.
        {u"orientation-requested"_s, u"landscape"_s},
        {u"PDFVer"_s, u"1.4"_s},
    };
    QVERIFY2(newJobs.begin()->startsWith(queue + u'-'), qPrintable(*newJobs.begin()));
    for (const auto &[name, value] : expected)
        QVERIFY2(job.value(name).compare(value, Qt::CaseInsensitive) == 0,
                 qPrintable(u"%1=%2, expected %3; the job has %4"_s.arg(
                     name, job.value(name), value, QStringList(job.keys()).join(u' '))));
}

QTEST_MAIN(TestCupsPrint)
#include "tst_cupsprint.moc"
