// The program's start as a desktop and a terminal meet it, run as the built program:
// --help and --version answer on stdout without a display, an option that is
// neither the program's nor Qt's is refused, and without a display (none named, or
// one that refuses the connection) the program says so in Swedish and ends with an
// exit code of its own rather than the toolkit's abort. The window's icon is built
// in.
#include "commandline.h"
#include "windowicon.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvur;
using namespace Qt::StringLiterals;

namespace {

struct Ran {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out;
    QString err;
};

// The environment of a terminal without a desktop: no display of either kind, no
// platform chosen, and a runtime folder of its own without a Wayland socket.
QProcessEnvironment withoutDisplay(const QString &runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        env.remove(name);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    return env;
}

// Runs the program, keeping the event loop going (a fake display may be answering).
Ran run(const QStringList &arguments, const QProcessEnvironment &env) {
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ZELVUR_PROGRAM), arguments);
    QSignalSpy finished(&program, &QProcess::finished);
    if (!program.waitForStarted() || !finished.wait(10000)) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    return {program.exitStatus(), program.exitCode(),
            QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void refusesWhatItDoesNotKnow_data();
    void refusesWhatItDoesNotKnow();
    void noDisplayNamed();
    void platformAndDisplay_data();
    void platformAndDisplay();
    void displayThatRefuses();
    void iconIsBuiltIn();

private:
    QTemporaryDir m_runtime;
};

void TestStartup::answersWithoutDisplay_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("text");
    QTest::newRow("--help") << u"--help"_s << helpText();
    QTest::newRow("-h") << u"-h"_s << helpText();
    QTest::newRow("--version") << u"--version"_s << versionText();
    QTest::newRow("--help after a toolkit option") << u"-style=Fusion --help"_s << helpText();
}

void TestStartup::answersWithoutDisplay() {
    QFETCH(QString, option);
    QFETCH(QString, text);
    QVERIFY(m_runtime.isValid());
    const Ran ran = run(option.split(u' '), withoutDisplay(m_runtime.path()));
    QCOMPARE(ran.status, QProcess::NormalExit);
    QCOMPARE(ran.code, 0);
    QCOMPARE(ran.out, text);
    QCOMPARE(ran.err, QString());
    // Short, Swedish, and names the program.
    QVERIFY(text.contains(u"Zelvur"_s) && text.count(u'\n') <= 12);
    QVERIFY(text == versionText() || text.contains(u"Användning"_s));
}

void TestStartup::refusesWhatItDoesNotKnow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<bool>("missingValue");
    QTest::newRow("unknown long option")
        << QStringList{u"--skriv-ut"_s} << u"--skriv-ut"_s << false;
    QTest::newRow("unknown short option") << QStringList{u"-x"_s} << u"-x"_s << false;
    QTest::newRow("a file name") << QStringList{u"kvitto.pdf"_s} << u"kvitto.pdf"_s << false;
    QTest::newRow("after a toolkit option")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"--verbose"_s} << u"--verbose"_s << false;
    QTest::newRow("a toolkit option without its value")
        << QStringList{u"-display"_s} << u"-display"_s << true;
    QTest::newRow("a toolkit flag given a value")
        << QStringList{u"-reverse=yes"_s} << u"-reverse=yes"_s << false;
}

void TestStartup::refusesWhatItDoesNotKnow() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, refused);
    QFETCH(bool, missingValue);
    const Ran ran = run(arguments, withoutDisplay(m_runtime.path()));
    QCOMPARE(ran.status, QProcess::NormalExit);
    QCOMPARE(ran.code, UsageExit);
    QCOMPARE(ran.out, QString());
    QCOMPARE(ran.err, refusalText(refused, missingValue));
    QVERIFY(ran.err.contains(refused));
}

// No display named, and no platform chosen that would need none.
void TestStartup::noDisplayNamed() {
    const Ran ran = run({}, withoutDisplay(m_runtime.path()));
    QCOMPARE(ran.status, QProcess::NormalExit);
    QCOMPARE(ran.code, NoDisplayExit);
    QCOMPARE(ran.err, noDisplayText());
    QVERIFY(ran.err.contains(u"skärm"_s));
}

// Which platforms and displays count as a display to start on, as the toolkit would
// take them: the -platform given over QT_QPA_PLATFORM, a list of platforms tried in
// turn, platforms that need no display at all.
void TestStartup::platformAndDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");   // QT_QPA_PLATFORM
    QTest::addColumn<QString>("display");    // DISPLAY
    QTest::addColumn<bool>("waylandSocket"); // $XDG_RUNTIME_DIR/wayland-0
    QTest::addColumn<bool>("named");
    QTest::newRow("nothing") << QStringList{} << QString() << QString() << false << false;
    QTest::newRow("X11") << QStringList{} << QString() << u":5"_s << false << true;
    QTest::newRow("Wayland's default socket")
        << QStringList{} << QString() << QString() << true << true;
    QTest::newRow("offscreen, as the suites run")
        << QStringList{} << u"offscreen"_s << QString() << false << true;
    QTest::newRow("-platform offscreen")
        << QStringList{u"-platform"_s, u"offscreen"_s} << QString() << QString() << false << true;
    QTest::newRow("xcb without a display")
        << QStringList{} << u"xcb"_s << QString() << true << false;
    QTest::newRow("xcb with -display")
        << QStringList{u"--display=:7"_s} << u"xcb"_s << QString() << false << true;
    QTest::newRow("-platform over QT_QPA_PLATFORM")
        << QStringList{u"-platform"_s, u"xcb"_s} << u"offscreen"_s << QString() << false << false;
    QTest::newRow("Wayland without a compositor")
        << QStringList{} << u"wayland"_s << u":5"_s << false << false;
    QTest::newRow("Wayland, else X11")
        << QStringList{} << u"wayland;xcb"_s << u":5"_s << false << true;
}

void TestStartup::platformAndDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(bool, waylandSocket);
    QFETCH(bool, named);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    if (waylandSocket) {
        QFile socket(runtime.filePath(u"wayland-0"_s));
        QVERIFY(socket.open(QIODevice::WriteOnly));
    }
    const QList<QByteArray> saved{qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                                  qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_RUNTIME_DIR")};
    const auto setOrUnset = [](const char *name, const QString &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    };
    setOrUnset("QT_QPA_PLATFORM", platform);
    setOrUnset("DISPLAY", display);
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QList<QByteArray> args;
    for (const QString &argument : arguments)
        args << argument.toLocal8Bit();
    const CommandLine line = readCommandLine(args);
    const bool answer = displayNamed(line);
    const char *names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    for (int i = 0; i < 4; ++i)
        setOrUnset(names[i], QString::fromLocal8Bit(saved.at(i)));
    QCOMPARE(line.action, CommandLine::Action::Run);
    QCOMPARE(answer, named);
}

// An X11 display that takes the connection and ends it at once: the toolkit's X11
// plugin cannot start, which it ends with an abort of its own.
void TestStartup::displayThatRefuses() {
    QTcpServer display;
    int number = 0;
    for (number = 50; number < 300; ++number) {
        if (display.listen(QHostAddress::LocalHost, quint16(6000 + number)))
            break;
    }
    QVERIFY2(display.isListening(), "no free X11 port on the loopback interface");
    connect(&display, &QTcpServer::newConnection, &display, [&display] {
        while (QTcpSocket *client = display.nextPendingConnection()) {
            client->abort();
            client->deleteLater();
        }
    });
    QProcessEnvironment env = withoutDisplay(m_runtime.path());
    const QString name = u"127.0.0.1:%1"_s.arg(number);
    env.insert(u"DISPLAY"_s, name);
    env.insert(u"XAUTHORITY"_s, m_runtime.filePath(u"no-xauthority"_s));
    const Ran ran = run({}, env);
    QCOMPARE(ran.status, QProcess::NormalExit);
    QCOMPARE(ran.code, NoDisplayExit);
    QVERIFY2(ran.err.endsWith(displayRefusedText(name)), qPrintable(ran.err));
    QVERIFY2(!ran.err.contains(u"qt.qpa"_s) && !ran.err.contains(u"This application failed"_s),
             qPrintable(ran.err));
}

// The icon the window carries: every size built in.
void TestStartup::iconIsBuiltIn() {
    const QIcon icon = windowIcon();
    QVERIFY(!icon.isNull());
    for (int size : {16, 32, 48, 64}) {
        const QImage image = icon.pixmap(size, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // Not blank: the receipt's paper and its yellow total.
        QVERIFY(image.pixelColor(size / 2, size / 2).alpha() > 0);
    }
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
