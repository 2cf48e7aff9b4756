// The print notice's word to the desktop over a private session bus (a dbus-daemon of
// the suite's own, in its own folder) with a tiny notification service of its own
// (fake_notifications.py): a report for a window that is not active arrives there, with
// the program's name and icon, each replacing the one before; one for the active window
// never does; and a bus that never answers costs the window's thread nothing.

#include "desktopnotifier.h"
#include "printnotice.h"
#include "windowfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

namespace {

const QString Title = u"Kvittot väntar i kön"_s;
const QString Prompt =
    u"Kvittot väntar i kön på skrivaren Kassan, som är stoppad. Det skrivs ut först när "
    u"skrivaren startas igen!!!"_s;

// Long enough for a process to start on a loaded machine; the events are awaited.
constexpr int Patience = 20000;

// A line that `process` writes, waited for.
QByteArray lineOf(QProcess &process) {
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(Patience))
            return {};
    }
    return process.readLine().trimmed();
}

// A session bus of the suite's own: no service but those started on it, nothing it
// could start by itself.
class PrivateBus {
public:
    bool start() {
        if (!m_dir.isValid())
            return false;
        QFile config(m_dir.filePath(u"session.conf"_s));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(u"<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     u"1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                     u"busconfig.dtd\"><busconfig><type>session</type><listen>unix:dir=%1</listen>"
                     u"<auth>EXTERNAL</auth><policy context=\"default\"><allow "
                     u"send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                     u"</policy></busconfig>"_s.arg(m_dir.path())
                         .toUtf8());
        config.close();
        m_daemon.start(u"dbus-daemon"_s, {u"--config-file=%1"_s.arg(config.fileName()),
                                          u"--print-address"_s, u"--nofork"_s});
        address = QString::fromUtf8(lineOf(m_daemon));
        return address.startsWith(u"unix:");
    }

    ~PrivateBus() {
        m_daemon.terminate();
        m_daemon.waitForFinished(Patience);
    }

    QString address;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

// The notification service on `address`: each Notify call as one line of JSON.
class Service {
public:
    bool start(const QString &address) {
        m_process.start(u"/usr/bin/python3"_s,
                        {QStringLiteral(ZELVUR_FAKE_NOTIFICATIONS), address});
        return lineOf(m_process) == "ready";
    }

    ~Service() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(Patience))
            m_process.kill();
    }

    // The next call, waited for while the event loop runs.
    QJsonArray next() {
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < Patience)
            QTest::qWait(20);
        return QJsonDocument::fromJson(m_process.readLine()).array();
    }

private:
    QProcess m_process;
};

QJsonArray expected(uint replaces, const QString &summary, const QString &body) {
    return {u"Zelvur"_s, double(replaces),     u"se.zelvur.Zelvur"_s, summary,
            body,        u"se.zelvur.Zelvur"_s};
}

// Another window takes the activation from the receipt window.
bool deactivate(Fixture &f, QWidget &other) {
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    return QTest::qWaitForWindowActive(&other) && !f.window->isActiveWindow();
}

bool activate(Fixture &f) {
    f.window->activateWindow();
    return QTest::qWaitForWindowActive(f.window.get());
}

} // namespace

class TestDesktopNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyWhereInactive();
    void neverWaitsOnTheBus();
};

// Reports while the window is active go nowhere; those while it is not each reach the
// desktop's service, summary the title and body the prompt, a later one replacing the
// one before.
void TestDesktopNotifier::onlyWhereInactive() {
    PrivateBus bus;
    QVERIFY(bus.start());
    Service service;
    QVERIFY(service.start(bus.address));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());

    Fixture f;
    QVERIFY(f.ok);
    PrintNotice notice(f.window.get());
    notice.showReport(u"Seen in the window"_s, u"Not sent"_s);
    QWidget other;
    QVERIFY(deactivate(f, other));
    notice.showReport(Title, Prompt);
    QCOMPARE(service.next(), expected(0, Title, Prompt));
    notice.showReport(u"Utskrift misslyckades"_s, u"Andra"_s);
    QCOMPARE(service.next(), expected(1, u"Utskrift misslyckades"_s, u"Andra"_s));
    notice.showWait([] {});

    QVERIFY(activate(f));
    notice.showReport(u"Seen again"_s, u"Not sent either"_s);
    QVERIFY(deactivate(f, other));
    notice.showReport(Title, u"Tredje"_s);
    // Calls arrive in the order they were made: the one for the active window was none.
    QCOMPARE(service.next(), expected(2, Title, u"Tredje"_s));
}

// A bus that takes the connection and never answers: the window's clock goes on
// ticking while the notifier waits for it, the notifier gives it up (closes the
// connection) and does not try it again, and closing the notice waits on nothing.
void TestDesktopNotifier::neverWaitsOnTheBus() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QLocalServer silent;
    QVERIFY(silent.listen(dir.filePath(u"bus"_s)));
    int ticks = 0;
    QList<QLocalSocket *> held;
    int ticksAtConnect = -1;
    int ticksAtGivingUp = -1;
    QObject::connect(&silent, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *socket = silent.nextPendingConnection()) {
            held << socket;
            ticksAtConnect = ticks;
            QObject::connect(socket, &QLocalSocket::disconnected, [&] { ticksAtGivingUp = ticks; });
        }
    });
    qputenv("DBUS_SESSION_BUS_ADDRESS", u"unix:path=%1"_s.arg(silent.fullServerName()).toUtf8());

    Fixture::Setup setup;
    setup.clock = Fixture::stoppedClock();
    setup.clock.now = [&ticks] {
        ++ticks;
        return QTime(10, 30, 0);
    };
    Fixture f(setup);
    QVERIFY(f.ok);
    auto notice = std::make_unique<PrintNotice>(f.window.get());
    // Nothing is connected for the window as it starts, nor for a report in it.
    notice->showReport(Title, Prompt);
    const int shown = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= shown + 1, Patience);
    QCOMPARE(held.size(), 0);

    QWidget other;
    QVERIFY(deactivate(f, other));
    notice->showReport(Title, Prompt);
    QTRY_VERIFY_WITH_TIMEOUT(held.size() == 1, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(ticksAtGivingUp >= 0, Patience);
    // The clock was written while the bus held the connection without a word.
    QVERIFY2(ticksAtGivingUp > ticksAtConnect,
             qPrintable(u"%1 ticks, then %2"_s.arg(ticksAtConnect).arg(ticksAtGivingUp)));
    QCOMPARE(held.first()->readAll().left(5), QByteArray("\0AUTH", 5));

    // A bus given up is not tried again.
    notice->showReport(u"Utskrift misslyckades"_s, Prompt);
    const int again = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= again + 1, Patience);
    QCOMPARE(held.size(), 1);
    notice.reset();
    QVERIFY(f.window->isVisible());
}

QTEST_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
