// The print button of the real window against a real scheduler over TCP whose queue
// asks for a password (AuthType Basic), with the program's own Swedish prompt and
// Qt's own printer dialog: the person is asked once, in Swedish, and the job arrives
// under the name typed; a wrong password is asked again once and then told; "Avbryt"
// prints nothing and asks no more. Runs under tests/e2e/with-cups-password.sh, whose
// user exists only in that run's own account files.
#include "credentials.h"
#include "passwordprompt.h"
#include "printmessages.h"
#include "printsupport.h"
#include "toolkittranslation.h"
#include "typicalreceipt.h"
#include "windowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTest>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

namespace {

// The person at the password prompt: types the next password of the script (none
// left: "Avbryt"), under the user name given. Every prompt that shows is recorded by
// its title and whether it said the password was wrong; a prompt of the toolkit's own
// (an English QInputDialog) is recorded and closed.
struct PersonAtPrompt {
    QString user;
    QStringList passwords;
    QStringList seen;
    QStringList paths;

    bool answering = false; // typing goes through the event loop, where the watch looks

    bool answer(QWidget *modal) {
        if (answering)
            return false;
        const QScopedValueRollback busy(answering, true);
        if (auto *prompt = qobject_cast<PasswordDialog *>(modal)) {
            seen.append(prompt->windowTitle() +
                        (prompt->againLine()->isVisibleTo(prompt) ? u" (igen)"_s : QString()));
            // Waited for on the window's thread (a request of the toolkit's), or opened
            // over the window for an exchange's worker.
            paths.append(prompt->windowModality() == Qt::WindowModal ? u"exchange"_s
                                                                     : u"toolkit"_s);
            if (passwords.isEmpty()) {
                QTest::keyClick(prompt->passwordField(), Qt::Key_Escape);
                return true;
            }
            prompt->userField()->selectAll();
            QTest::keyClicks(prompt->userField(), user);
            QTest::keyClicks(prompt->passwordField(), passwords.takeFirst());
            QTest::keyClick(prompt->passwordField(), Qt::Key_Return);
            return true;
        }
        if (qobject_cast<QInputDialog *>(modal)) {
            seen.append(u"toolkit: "_s + modal->windowTitle());
            modal->close();
            return true;
        }
        return false;
    }
};

// Qt's printer dialog, accepted on the queue it offers.
bool acceptPrintDialog(QPrinter &printer, QWidget *parent, QString &offered) {
    const ModalWatch watch([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog || QApplication::activeModalWidget() != dialog)
            return false;
        if (auto *printers = dialog->findChild<QComboBox *>(u"printers"_s))
            offered = printers->currentText();
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (QPushButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr)
            ok->click();
        else
            dialog->reject();
        return true;
    });
    return QtPrinterDialog(fileRefusalText).ShowPrinter(printer, parent);
}

} // namespace

class TestPasswordPrint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void askedOnceInSwedishAndTheJobArrives();
    void wrongPasswordIsAskedAgainOnceThenTold();
    void rightPasswordOnTheSecondTryPrints();
    void avbrytPrintsNothingAndAsksNoMore();

private:
    void print();

    QString m_queue;
    QString m_user;
    QString m_password;
    QString m_offered;
    PersonAtPrompt m_person;
    std::unique_ptr<Fixture> m_f;
    std::unique_ptr<QtPasswordPrompt> m_prompt;
    std::unique_ptr<cups::Credentials> m_credentials;
};

void TestPasswordPrint::initTestCase() {
    m_queue = qEnvironmentVariable("ZELVUR_CUPS_LOCKED_QUEUE");
    m_user = qEnvironmentVariable("ZELVUR_CUPS_USER");
    m_password = qEnvironmentVariable("ZELVUR_CUPS_PASSWORD");
    if (m_queue.isEmpty() || m_user.isEmpty() || m_password.isEmpty())
        QSKIP("needs the private scheduler of tests/e2e/with-cups-password.sh");
    QVERIFY(installSwedishToolkitTexts(*qApp));
}

void TestPasswordPrint::init() {
    m_person = PersonAtPrompt{m_user, {}, {}, {}, false};
    m_f = std::make_unique<Fixture>(Fixture::Setup{.printing = true});
    QVERIFY(m_f->ok);
    // As the program wires it (main.cpp).
    m_prompt = std::make_unique<QtPasswordPrompt>(m_f->window.get());
    m_credentials = std::make_unique<cups::Credentials>(*m_prompt);
    m_f->printing->printing().setCredentials(m_credentials.get());
    m_f->dialog.answer = [this](QPrinter &printer) {
        return acceptPrintDialog(printer, m_f->dialog.lastParent, m_offered);
    };
    QVERIFY(typeReceipt(*m_f->window, typicalReceipt()));
}

void TestPasswordPrint::cleanup() {
    m_f.reset();
    m_credentials.reset();
    m_prompt.reset();
}

void TestPasswordPrint::print() {
    const ModalWatch prompts([this](QWidget *modal) { return m_person.answer(modal); },
                             ModalWatch::Each::Yes);
    QVERIFY(m_f->clickPrint());
}

// The queue is the default: the toolkit's printer asks for its driver before the
// dialog (on the window's thread), and the job goes over a connection of its own. One
// prompt, ours, and the job at the scheduler under the name typed.
void TestPasswordPrint::askedOnceInSwedishAndTheJobArrives() {
    const QSet<QString> before = cupsJobIds(u"all"_s);
    m_person.passwords = {m_password};
    print();
    QCOMPARE(m_person.seen, QStringList{u"Lösenord till skrivaren"_s});
    // Asked for the toolkit's request for the driver, and the job went with that answer;
    // where only jobs need the password, asked for the job.
    const bool forJobs = qEnvironmentVariable("ZELVUR_CUPS_PASSWORD_FOR") == u"jobs"_s;
    QCOMPARE(m_person.paths, QStringList{forJobs ? u"exchange"_s : u"toolkit"_s});
    QCOMPARE(m_offered, m_queue);
    QCOMPARE(m_f->reports, QList<Message>());
    const QSet<QString> made = cupsJobIds(u"all"_s) - before;
    QCOMPARE(made.size(), 1);
    const QString job = *made.begin();
    QVERIFY2(job.startsWith(m_queue + u'-'), qPrintable(job));
    QTRY_VERIFY_WITH_TIMEOUT(cupsJobIds(u"completed"_s).contains(job), 60000);
    // The owner of the job is the user typed, not the login name.
    QString listed;
    QVERIFY(runTool(u"lpstat"_s, {u"-W"_s, u"completed"_s, u"-o"_s, m_queue}, &listed));
    const QString line = listed.split(u'\n').filter(job + u' ').value(0);
    QVERIFY2(line.section(u' ', 1, 1, QString::SectionSkipEmpty) == m_user, qPrintable(line));
}

void TestPasswordPrint::wrongPasswordIsAskedAgainOnceThenTold() {
    const QSet<QString> before = cupsJobIds(u"all"_s);
    m_person.passwords = {u"fel-1"_s, u"fel-2"_s, u"fel-3"_s, u"fel-4"_s};
    print();
    QCOMPARE(m_person.seen,
             QStringList({u"Lösenord till skrivaren"_s, u"Lösenord till skrivaren (igen)"_s}));
    QCOMPARE(m_f->reports.size(), 1);
    QVERIFY2(m_f->reports.first().prompt.contains(u"Fel lösenord"_s),
             qPrintable(m_f->reports.first().prompt));
    QVERIFY(!m_f->reports.first().prompt.contains(u"behörighet"_s));
    QVERIFY(!m_f->reports.first().prompt.contains(u"svarar inte"_s));
    QCOMPARE(cupsJobIds(u"all"_s), before);
}

// A wrong password, then the right one at the prompt that says so: the job arrives under
// the name typed. Where the scheduler pauses after each wrong password (PAM), the pause
// is no silence: the print goes on.
void TestPasswordPrint::rightPasswordOnTheSecondTryPrints() {
    const QSet<QString> before = cupsJobIds(u"all"_s);
    m_person.passwords = {u"fel-1"_s, m_password};
    print();
    QCOMPARE(m_person.seen,
             QStringList({u"Lösenord till skrivaren"_s, u"Lösenord till skrivaren (igen)"_s}));
    QCOMPARE(m_f->reports, QList<Message>());
    const QSet<QString> made = cupsJobIds(u"all"_s) - before;
    QCOMPARE(made.size(), 1);
    const QString job = *made.begin();
    QTRY_VERIFY_WITH_TIMEOUT(cupsJobIds(u"completed"_s).contains(job), 60000);
    QString listed;
    QVERIFY(runTool(u"lpstat"_s, {u"-W"_s, u"completed"_s, u"-o"_s, m_queue}, &listed));
    const QString line = listed.split(u'\n').filter(job + u' ').value(0);
    QVERIFY2(line.section(u' ', 1, 1, QString::SectionSkipEmpty) == m_user, qPrintable(line));
}

void TestPasswordPrint::avbrytPrintsNothingAndAsksNoMore() {
    const QSet<QString> before = cupsJobIds(u"all"_s);
    print();
    QCOMPARE(m_person.seen, QStringList{u"Lösenord till skrivaren"_s});
    QCOMPARE(cupsJobIds(u"all"_s), before);
    for (const Message &report : std::as_const(m_f->reports))
        QVERIFY2(!report.prompt.contains(u"behörighet"_s), qPrintable(report.prompt));
}

QTEST_MAIN(TestPasswordPrint)
#include "tst_passwordprint.moc"
