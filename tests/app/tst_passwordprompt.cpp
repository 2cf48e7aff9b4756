// The print system's password: the callback's counting and verdicts on the window's
// thread and on a worker thread, the user name it hands libcups, the Swedish prompt's
// widgets, and the print run's report of a refusal after the prompt.
#include "credentials.h"
#include "passwordprompt.h"
#include "platformdoubles.h"
#include "printmessages.h"
#include "printsupport.h"
#include "receiptfields.h"
#include "receiptprinting.h"
#include "scriptedclient.h"
#include "scriptedprompt.h"
#include "typicalreceipt.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cups/cups.h>

#include <atomic>
#include <thread>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

using Answer = std::optional<zelvur::cups::PasswordAnswer>;
Q_DECLARE_METATYPE(zelvur::PrintReason)
Q_DECLARE_METATYPE(QList<Answer>)

namespace {

Answer given(const QString &user, const QByteArray &password) {
    return cups::PasswordAnswer{user, password};
}

// Runs `call` on the window's thread, or on a thread of its own while the window's
// thread turns its event loop (where the prompt shows), and gives its result.
template <typename T> T runOn(bool windowThread, const std::function<T()> &call) {
    if (windowThread)
        return call();
    T result{};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = call();
        done = true;
    });
    while (!done)
        QTest::qWait(1);
    worker.join();
    return result;
}

Answer obtainOn(bool windowThread, cups::Credentials &credentials, const void *key,
                const QString &resource = u"/printers/Kassa"_s) {
    return runOn<Answer>(windowThread, [&] {
        return credentials.obtain(key, {u"kassa"_s, u"skrivarserver"_s, {}, false}, resource);
    });
}

void addThreadRows() {
    QTest::addColumn<bool>("windowThread");
    QTest::newRow("the toolkit's request, on the window's thread") << true;
    QTest::newRow("an exchange's worker thread") << false;
}

QPushButton *button(QDialog &dialog, const QString &text) {
    for (QPushButton *candidate : dialog.findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

} // namespace

class TestPasswordPrompt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusedPasswordIsAskedAgainOnceThenGivenUp_data() { addThreadRows(); }
    void refusedPasswordIsAskedAgainOnceThenGivenUp();
    void avbrytAsksNoMore_data() { addThreadRows(); }
    void avbrytAsksNoMore();
    void oneAnswerServesThePrint_data() { addThreadRows(); }
    void oneAnswerServesThePrint();
    void libcupsGetsTheUserNameAndPassword_data() { addThreadRows(); }
    void libcupsGetsTheUserNameAndPassword();
    void promptOpenIsSeenOnTheWindowThread();
    void waitingThreadIsAnsweredWhenCredentialsGo();
    void promptWidgets_data();
    void promptWidgets();
    void typedAnswer_data();
    void typedAnswer();
    void modalAskIsAnsweredByTheClick();
    void refusalAfterThePromptIsToldAsSuch_data();
    void refusalAfterThePromptIsToldAsSuch();
};

// libcups asks once, and again after the print system refused the password; a third
// time the print is given up as a wrong password, without a third prompt.
void TestPasswordPrompt::refusedPasswordIsAskedAgainOnceThenGivenUp() {
    QFETCH(bool, windowThread);
    ScriptedPrompt prompt;
    prompt.script = {given(u"kassa"_s, "fel1"), given(u"kassa"_s, "fel2"),
                     given(u"kassa"_s, "aldrig")};
    cups::Credentials credentials(prompt);
    credentials.begin();
    const int connection = 0;

    const Answer first = obtainOn(windowThread, credentials, &connection);
    QVERIFY(first);
    QCOMPARE(first->password, "fel1");
    QCOMPARE(credentials.verdict(), cups::Credentials::Verdict::None);
    const Answer second = obtainOn(windowThread, credentials, &connection);
    QVERIFY(second);
    QCOMPARE(second->password, "fel2");
    QCOMPARE(obtainOn(windowThread, credentials, &connection), std::nullopt);

    QCOMPARE(prompt.asked.size(), 2);
    QCOMPARE(prompt.asked[0].again, false);
    QCOMPARE(prompt.asked[1].again, true);
    QCOMPARE(prompt.asked[0].queue, u"Kassa"_s);
    QCOMPARE(prompt.asked[0].server, u"skrivarserver"_s);
    QCOMPARE(prompt.waited, QList<bool>({windowThread, windowThread}));
    QCOMPARE(credentials.verdict(), cups::Credentials::Verdict::WrongPassword);
    // Nothing more in this print, on any connection.
    const int other = 0;
    QCOMPARE(obtainOn(windowThread, credentials, &other), std::nullopt);
    QCOMPARE(prompt.asked.size(), 2);

    // The next print asks afresh.
    credentials.begin();
    QCOMPARE(credentials.verdict(), cups::Credentials::Verdict::None);
    QVERIFY(obtainOn(windowThread, credentials, &connection));
    QCOMPARE(prompt.asked.size(), 3);
    QCOMPARE(prompt.asked[2].again, false);
}

void TestPasswordPrompt::avbrytAsksNoMore() {
    QFETCH(bool, windowThread);
    ScriptedPrompt prompt;
    prompt.script = {std::nullopt, given(u"kassa"_s, "hemligt")};
    cups::Credentials credentials(prompt);
    credentials.begin();
    const int connection = 0;
    const int ppd = 0;

    QCOMPARE(obtainOn(windowThread, credentials, &connection), std::nullopt);
    QCOMPARE(credentials.verdict(), cups::Credentials::Verdict::Cancelled);
    // libcups asking again for the same request, or the toolkit's next request.
    QCOMPARE(obtainOn(windowThread, credentials, &connection), std::nullopt);
    QCOMPARE(obtainOn(windowThread, credentials, &ppd, u"/printers/Kassa.ppd"_s), std::nullopt);
    QCOMPARE(prompt.asked.size(), 1);
    QCOMPARE(credentials.verdict(), cups::Credentials::Verdict::Cancelled);
}

// The toolkit's request for the driver, then the job on a connection of its own: one
// answer serves both, for the same server and within the print only.
void TestPasswordPrompt::oneAnswerServesThePrint() {
    QFETCH(bool, windowThread);
    ScriptedPrompt prompt;
    prompt.script = {given(u"chef"_s, "hemligt"), given(u"chef"_s, "annat"),
                     given(u"chef"_s, "igen")};
    cups::Credentials credentials(prompt);
    credentials.begin();
    const int dialog = 0, job = 0, elsewhere = 0, next = 0;
    QCOMPARE(obtainOn(true, credentials, &dialog)->password, "hemligt");
    const Answer forJob = obtainOn(windowThread, credentials, &job);
    QVERIFY(forJob);
    QCOMPARE(forJob->user, u"chef"_s);
    QCOMPARE(forJob->password, "hemligt");
    QCOMPARE(prompt.asked.size(), 1);
    // Refused on the job's connection: asked again, as said.
    QCOMPARE(obtainOn(windowThread, credentials, &job)->password, "annat");
    QCOMPARE(prompt.asked.size(), 2);
    QVERIFY(prompt.asked[1].again);
    // Another server is asked for itself.
    const Answer other = runOn<Answer>(windowThread, [&] {
        return credentials.obtain(&elsewhere, {u"kassa"_s, u"annan-server"_s, {}, false},
                                  u"/printers/Kassa"_s);
    });
    QCOMPARE(other->password, "igen");
    QCOMPARE(prompt.asked.size(), 3);
    // Once the print has ended, nothing is kept.
    credentials.end();
    QCOMPARE(obtainOn(windowThread, credentials, &next), std::nullopt);
    QCOMPARE(prompt.asked.size(), 4);
}

// Through libcups' own callback: the login name is proposed, the name typed is set for
// the calling thread (libcups builds its answer from cupsUser() once the callback
// returns), and the password returned is wiped once forgotten.
void TestPasswordPrompt::libcupsGetsTheUserNameAndPassword() {
    QFETCH(bool, windowThread);
    ScriptedPrompt prompt;
    prompt.script = {given(u"kassa2"_s, "hemligt")};
    cups::Credentials credentials(prompt);
    credentials.begin();
    struct Seen {
        QByteArray loginName, returned, userAfter, afterForget;
    };
    const Seen seen = runOn<Seen>(windowThread, [&] {
        Seen s;
        cupsSetUser(nullptr);
        s.loginName = cupsUser();
        const char *password =
            cups::Credentials::callback()("Password for root on localhost? ", nullptr, "POST",
                                          "/printers/Kassa", credentials.callbackData());
        s.returned = password ? QByteArray(password) : QByteArray("(none)");
        s.userAfter = cupsUser();
        cups::Credentials::forgetOnThisThread();
        s.afterForget = password ? QByteArray(password) : QByteArray("(none)");
        cupsSetUser(nullptr);
        return s;
    });
    QCOMPARE(prompt.asked.size(), 1);
    QCOMPARE(prompt.asked[0].user, QString::fromUtf8(seen.loginName));
    QCOMPARE(prompt.asked[0].server, u"localhost"_s);
    QCOMPARE(prompt.asked[0].queue, u"Kassa"_s);
    QCOMPARE(seen.returned, "hemligt");
    QCOMPARE(seen.userAfter, "kassa2");
    QCOMPARE(seen.afterForget, "");
}

// The answer limit waits while a prompt is open: the window's thread is told when the
// first opens and when the last closes.
void TestPasswordPrompt::promptOpenIsSeenOnTheWindowThread() {
    ScriptedPrompt prompt;
    prompt.hold = true;
    prompt.script = {given(u"kassa"_s, "hemligt")};
    cups::Credentials credentials(prompt);
    QList<bool> seen;
    credentials.setPromptObserver([&](bool open) { seen.append(open); });
    credentials.begin();
    const int connection = 0;
    std::atomic<bool> answered{false};
    std::thread worker([&] {
        answered = bool(credentials.obtain(&connection, {u"kassa"_s, u"s"_s, {}, false}, u"/"_s));
    });
    QTRY_VERIFY(prompt.isOpen());
    QCOMPARE(seen, QList<bool>({true}));
    QVERIFY(credentials.promptOpen());
    QVERIFY(!answered);
    prompt.answerOpen();
    worker.join();
    QVERIFY(answered);
    QCOMPARE(seen, QList<bool>({true, false}));
    QVERIFY(!credentials.promptOpen());
    QCOMPARE(prompt.asked[0].queue, QString());
}

// The window closes while a worker waits for the person: it is answered with none,
// and a callback after that answers none at once.
void TestPasswordPrompt::waitingThreadIsAnsweredWhenCredentialsGo() {
    ScriptedPrompt prompt;
    prompt.hold = true;
    auto credentials = std::make_unique<cups::Credentials>(prompt);
    credentials->begin();
    void *const data = credentials->callbackData();
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        const char *password =
            cups::Credentials::callback()(nullptr, nullptr, "POST", "/printers/Kassa", data);
        answer = password ? 1 : 0;
    });
    QTRY_VERIFY(prompt.isOpen());
    credentials.reset();
    worker.join();
    QCOMPARE(answer.load(), 0);
    QCOMPARE(prompt.closed, 1);
    QCOMPARE(cups::Credentials::callback()(nullptr, nullptr, "POST", "/", data), nullptr);
    QCOMPARE(prompt.asked.size(), 1);
}

void TestPasswordPrompt::promptWidgets_data() {
    QTest::addColumn<QString>("queue");
    QTest::addColumn<bool>("again");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("a queue")
        << u"Kassa"_s << false << u"Lösenord till skrivaren"_s
        << u"Skrivaren Kassa på skrivarserver vill att du loggar in för att skriva ut kvittot. "
           u"Skriv ditt användarnamn och lösenord."_s;
    QTest::newRow("a queue, the password refused")
        << u"Kassa"_s << true << u"Lösenord till skrivaren"_s
        << u"Skrivaren Kassa på skrivarserver vill att du loggar in för att skriva ut kvittot. "
           u"Skriv ditt användarnamn och lösenord."_s;
    QTest::newRow("the print system")
        << QString() << false << u"Lösenord till utskriftssystemet"_s
        << u"Utskriftssystemet på skrivarserver vill att du loggar in. Skriv ditt användarnamn "
           u"och lösenord."_s;
}

void TestPasswordPrompt::promptWidgets() {
    QFETCH(QString, queue);
    QFETCH(bool, again);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QWidget window;
    QVERIFY(showAndActivate(window));
    QtPasswordPrompt prompt(&window);
    prompt.open({u"kassa"_s, u"skrivarserver"_s, queue, again}, [](Answer) {});
    PasswordDialog *dialog = prompt.showing();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));

    QCOMPARE(dialog->windowTitle(), title);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QStringList labels;
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        if (label->isVisibleTo(dialog))
            labels.append(label->text());
    }
    QVERIFY2(labels.contains(text), qPrintable(labels.join(u" | "_s)));
    QVERIFY(labels.contains(u"Användarnamn:"_s));
    QVERIFY(labels.contains(u"Lösenord:"_s));
    QCOMPARE(labels.contains(u"Fel användarnamn eller lösenord. Försök igen."_s), again);
    QCOMPARE(dialog->userField()->text(), u"kassa"_s);
    QVERIFY(!dialog->userField()->isReadOnly());
    QCOMPARE(dialog->passwordField()->echoMode(), QLineEdit::Password);
    QTRY_COMPARE(QApplication::focusWidget(), dialog->passwordField());
    QCOMPARE(dialog->userField()->accessibleName(), u"Användarnamn"_s);
    QCOMPARE(dialog->passwordField()->accessibleName(), u"Lösenord"_s);
    QVERIFY(button(*dialog, u"OK"_s));
    QVERIFY(button(*dialog, u"Avbryt"_s));
    // What the screen reader reads for the field that has the focus.
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(dialog->passwordField());
    QVERIFY(field);
    QCOMPARE(field->text(QAccessible::Name), u"Lösenord"_s);
    prompt.close();
}

void TestPasswordPrompt::typedAnswer_data() {
    QTest::addColumn<QString>("user");     // typed over the login name; empty: left
    QTest::addColumn<QString>("finish");   // "OK", "Avbryt", "Enter" or "Escape"
    QTest::addColumn<QString>("expected"); // user:password, or "none"
    QTest::newRow("OK") << QString() << u"OK"_s << u"kassa:hemligt"_s;
    QTest::newRow("Enter, another user") << u"chef"_s << u"Enter"_s << u"chef:hemligt"_s;
    QTest::newRow("Avbryt") << QString() << u"Avbryt"_s << u"none"_s;
    QTest::newRow("Escape") << QString() << u"Escape"_s << u"none"_s;
}

void TestPasswordPrompt::typedAnswer() {
    QFETCH(QString, user);
    QFETCH(QString, finish);
    QFETCH(QString, expected);
    QWidget window;
    QVERIFY(showAndActivate(window));
    QtPasswordPrompt prompt(&window);
    QStringList answers;
    prompt.open({u"kassa"_s, u"skrivarserver"_s, u"Kassa"_s, false}, [&](Answer answer) {
        answers.append(answer ? answer->user + u':' + QString::fromUtf8(answer->password)
                              : u"none"_s);
    });
    PasswordDialog *dialog = prompt.showing();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTest::keyClicks(dialog->passwordField(), u"hemligt"_s);
    if (!user.isEmpty()) {
        dialog->userField()->clear();
        QTest::keyClicks(dialog->userField(), user);
    }
    if (finish == u"Enter"_s)
        QTest::keyClick(dialog->passwordField(), Qt::Key_Return);
    else if (finish == u"Escape"_s)
        QTest::keyClick(dialog->passwordField(), Qt::Key_Escape);
    else
        QTest::mouseClick(button(*dialog, finish), Qt::LeftButton);
    QCOMPARE(answers, QStringList({expected}));
    QVERIFY(!prompt.showing());
}

// The modal prompt, for the toolkit's request on the window's thread.
void TestPasswordPrompt::modalAskIsAnsweredByTheClick() {
    QWidget window;
    QVERIFY(showAndActivate(window));
    QtPasswordPrompt prompt(&window);
    QTimer::singleShot(0, [&] {
        QVERIFY(prompt.showing());
        QTest::keyClicks(prompt.showing()->passwordField(), u"hemligt"_s);
        QTest::mouseClick(button(*prompt.showing(), u"OK"_s), Qt::LeftButton);
    });
    const Answer answer = prompt.ask({u"kassa"_s, u"localhost"_s, u"Kassa"_s, false});
    QVERIFY(answer);
    QCOMPARE(answer->user, u"kassa"_s);
    QCOMPARE(answer->password, "hemligt");
}

void TestPasswordPrompt::refusalAfterThePromptIsToldAsSuch_data() {
    QTest::addColumn<QList<Answer>>("script");
    QTest::addColumn<int>("asked");
    QTest::addColumn<PrintReason>("reason");
    QTest::newRow("Avbryt") << QList<Answer>{std::nullopt} << 1 << PrintReason::PasswordCancelled;
    QTest::newRow("refused twice")
        << QList<Answer>{given(u"kassa"_s, "fel"), given(u"kassa"_s, "fel")} << 2
        << PrintReason::WrongPassword;
    QTest::newRow("refused after one password: this user may not")
        << QList<Answer>{given(u"kassa"_s, "hemligt")} << 1 << PrintReason::NotAuthorized;
    QTest::newRow("refused with no password asked")
        << QList<Answer>{} << 0 << PrintReason::NotAuthorized;
}

// The print system refuses once the person was asked: the report says what they did.
void TestPasswordPrompt::refusalAfterThePromptIsToldAsSuch() {
    QFETCH(QList<Answer>, script);
    QFETCH(int, asked);
    QFETCH(PrintReason, reason);
    MemoryReceiptFields fields;
    fillTypicalReceipt(fields);
    ScriptedPrinterDialog dialog;
    ScriptedClient client;
    client.reachAnswer = cups::Reach{cups::Failure::NotAuthorized};
    ScriptedPrompt prompt;
    prompt.script = script;
    cups::Credentials credentials(prompt);
    ReceiptPrinting printing(fields, WindowCaptions, dialog, nullptr, &client);
    printing.setCredentials(&credentials);
    std::optional<ReceiptPrinting::Result> result;
    printing.setFinishedHandler([&](const ReceiptPrinting::Result &r) { result = r; });
    QVERIFY(printing.start());
    // libcups asks while the exchange runs: once, and again for a refused password.
    const int connection = 0;
    for (int i = 0; i < asked; ++i)
        static_cast<void>(credentials.obtain(&connection, {u"kassa"_s, u"s"_s, {}, false}, u"/"_s));
    QTRY_VERIFY(result);
    QCOMPARE(prompt.asked.size(), asked);
    QCOMPARE(result->outcome, ReceiptPrinting::Outcome::Failed);
    QVERIFY(result->report);
    QCOMPARE(result->report->reason, reason);
    QCOMPARE(dialog.shown, 0);
    const PrintMessage message = printMessage(*result->report);
    QCOMPARE(message.prompt.contains(u"behörighet"_s), reason == PrintReason::NotAuthorized);
    QCOMPARE(message.prompt.contains(u"Fel lösenord"_s), reason == PrintReason::WrongPassword);
}

QTEST_MAIN(TestPasswordPrompt)
#include "tst_passwordprompt.moc"
