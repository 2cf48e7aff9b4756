// The print system's client against a real scheduler: run under tests/e2e/with-cups.sh,
// which starts a private cupsd with a cups-pdf queue and points CUPS_SERVER at it, and
// (ZELVUR_CUPS_TCP=1) lets it listen on loopback TCP too: over TLS, by a second loopback
// address, by [::1] only, and by names of a private hosts file in a mount namespace of
// the test's own.
#include "cupsclient.h"
#include "printsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

using namespace zelvur;
using namespace zelvur::cups;
using zelvur::testsupport::onePagePdf;
using zelvur::testsupport::runTool;
using namespace Qt::StringLiterals;

namespace {

// Holds the answer of an asynchronous Client call until the test has waited for it. An empty
// optional means no answer yet, so an answer that reports a failure still ends the wait.
template <typename Answer> struct Waiter {
    std::optional<Answer> answer;
    // The lambda keeps this Waiter's address, so the Waiter must stay where it is, neither moved
    // nor destroyed, while an answer can still arrive.
    std::function<void(const Answer &)> callback() {
        return [this](const Answer &value) { answer = value; };
    }
};

} // namespace

// Lets PrintReason be a column type for the rows of refusedHandover_data. The macro has to stand
// at global scope, outside any namespace.
Q_DECLARE_METATYPE(PrintReason)

class TestCupsClientScheduler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before the other slots and drops them all if it skips or fails, so they
    // may rely on the queues and on m_pdf.
    void initTestCase();
    void reachAnswers();
    void submittedJobPrints();
    void optionsReachTheScheduler();
    void refusedHandover_data();
    void refusedHandover();
    void jobOnPausedQueueAndUnknownJob();
    void reachedOverTcp_data();
    void reachedOverTcp();
    void reachedByName_data();
    void reachedByName();

private:
    // Waits until the scheduler says the job has printed.
    void waitPrinted(int jobId);

    Handover submit(const QString &queue, const Options &options = {});
    JobsAnswer jobs(const QList<int> &ids);

    QString m_queue;
    QByteArray m_pdf;
    // Serves the submit and jobs helpers under the environment the test was started with. Tests
    // that change CUPS_SERVER make a Client of their own.
    Client m_client;
};

void TestCupsClientScheduler::initTestCase() {
    m_queue = qEnvironmentVariable("ZELVUR_CUPS_QUEUE");
    if (m_queue.isEmpty())
        QSKIP("runs beside a private scheduler only (tests/e2e/with-cups.sh)");
    const QString ppd = qEnvironmentVariable("ZELVUR_CUPS_PPD");
    // After -p, lpadmin's -E enables the queue and lets it accept jobs; placed before -p it would
    // ask for encryption instead. A queue left disabled by an earlier run is thus opened again.
    for (const QString &queue : {u"Avvisar"_s, u"Pausad"_s})
        QVERIFY(runTool(u"lpadmin"_s,
                        {u"-p"_s, queue, u"-E"_s, u"-v"_s, u"cups-pdf:/"_s, u"-P"_s, ppd}));
    // Has to follow the lpadmin calls, whose -E would make the queue accept jobs again.
    QVERIFY(runTool(u"cupsreject"_s, {u"Avvisar"_s}));
    m_pdf = onePagePdf(u"Kvitto: 1 st Kaffe 25,00"_s);
    QVERIFY(m_pdf.startsWith("%PDF"));
}

// Turns the asynchronous hand-over into a blocking one: qWaitFor keeps the event loop running
// until the callback has filled the waiter. After 10 seconds without an answer the caller gets job
// 0 with Failure::Silent, which differs from a refusal by the scheduler, where failure is None.
Handover TestCupsClientScheduler::submit(const QString &queue, const Options &options) {
    Waiter<Handover> waiter;
    m_client.submit(Job{queue, u"Kvitto"_s, m_pdf, options}, waiter.callback());
    if (!QTest::qWaitFor([&] { return waiter.answer.has_value(); }, 10000))
        return Handover{0, Failure::Silent, PrintReason::NoAnswer, u"no answer"_s};
    return *waiter.answer;
}

// Blocks in the same way as submit. A timeout gives Failure::Silent and an empty job table, so
// callers check failure before they read a job's state.
JobsAnswer TestCupsClientScheduler::jobs(const QList<int> &ids) {
    Waiter<JobsAnswer> waiter;
    m_client.jobs(ids, waiter.callback());
    if (!QTest::qWaitFor([&] { return waiter.answer.has_value(); }, 10000))
        return JobsAnswer{Failure::Silent, {}};
    return *waiter.answer;
}

void TestCupsClientScheduler::reachAnswers() {
    Waiter<Reach> waiter;
    m_client.reach(waiter.callback());
    QTRY_VERIFY_WITH_TIMEOUT(waiter.answer.has_value(), 10000);
    QCOMPARE(waiter.answer->failure, Failure::None);
}

void TestCupsClientScheduler::submittedJobPrints() {
    const Handover handover = submit(m_queue);
    QCOMPARE(handover.failure, Failure::None);
    QVERIFY2(handover.jobId > 0, qPrintable(handover.detail));
    JobsAnswer answer;
    // Every retry asks the scheduler anew and then tests that fresh answer, hence the comma
    // expression; the outer parentheses make it one macro argument. A Silent answer just leads to
    // another try within the 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        (answer = jobs({handover.jobId}),
         answer.failure == Failure::None &&
             answer.jobs.value(handover.jobId).state == JobStatus::State::Printed),
        30000);
    QCOMPARE(answer.jobs.size(), 1);
}

// The job's options go with it: a job held by its own option waits as held.
void TestCupsClientScheduler::optionsReachTheScheduler() {
    const Handover handover = submit(m_queue, {{"job-hold-until", "indefinite"}, {"copies", "2"}});
    QCOMPARE(handover.failure, Failure::None);
    QVERIFY(handover.jobId > 0);
    const JobsAnswer answer = jobs({handover.jobId});
    QCOMPARE(answer.failure, Failure::None);
    const JobStatus job = answer.jobs.value(handover.jobId);
    QCOMPARE(job.state, JobStatus::State::Held);
    QVERIFY2(job.reasons.contains(u"job-hold-until-specified"_s),
             qPrintable(job.reasons.join(u' ')));
    // An indefinite hold does not end by itself, so the job is cancelled rather than left in the
    // default queue.
    QVERIFY(runTool(u"cancel"_s, {QString::number(handover.jobId)}));
}

void TestCupsClientScheduler::refusedHandover_data() {
    QTest::addColumn<QString>("queue");
    QTest::addColumn<PrintReason>("reason");
    QTest::newRow("a queue that does not exist") << u"Finns-inte"_s << PrintReason::QueueGone;
    // In CUPS the part after the slash names an instance of a queue. With the queue itself
    // missing, the reason must be the same as for the plain name.
    QTest::newRow("an instance of one") << u"Finns-inte/kopia"_s << PrintReason::QueueGone;
    QTest::newRow("a queue that rejects jobs") << u"Avvisar"_s << PrintReason::NotAccepting;
}

void TestCupsClientScheduler::refusedHandover() {
    QFETCH(QString, queue);
    QFETCH(PrintReason, reason);
    const Handover handover = submit(queue);
    // A refusal is still an answer: failure stays None, and job id 0 together with the reason
    // tells that nothing was queued.
    QCOMPARE(handover.failure, Failure::None);
    QCOMPARE(handover.jobId, 0);
    QCOMPARE(handover.reason, reason);
}

void TestCupsClientScheduler::jobOnPausedQueueAndUnknownJob() {
    // Held while the queue is paused, then let go.
    const Handover handover = submit(u"Pausad"_s, {{"job-hold-until", "indefinite"}});
    QCOMPARE(handover.failure, Failure::None);
    QVERIFY(handover.jobId > 0);
    // The order matters: the job is handed over on hold, the queue is stopped, and then the hold
    // is lifted. Without the hold the job could print before cupsdisable took effect and would not
    // be found Waiting. The queue stays disabled afterwards, so later tests should not count on
    // it.
    QVERIFY(runTool(u"cupsdisable"_s, {u"Pausad"_s}));
    QVERIFY(runTool(u"lp"_s, {u"-i"_s, QString::number(handover.jobId), u"-H"_s, u"resume"_s}));
    // The scheduler numbers jobs upwards, so an id 50 ahead is one it has not given out yet: after
    // job 7 the test asks for 57.
    const int unknown = handover.jobId + 50;
    const JobsAnswer answer = jobs({handover.jobId, unknown});
    QCOMPARE(answer.failure, Failure::None);
    // The unknown id gets an entry too, with the state Gone, instead of being left out of the
    // answer.
    QCOMPARE(answer.jobs.size(), 2);
    const JobStatus job = answer.jobs.value(handover.jobId);
    // CUPS 2.4 lists such a job with the reason "none" and no printer reasons: that the
    // queue is paused is the queue's own state, not the job's.
    qInfo().noquote() << "job on a paused queue: reasons" << job.reasons.join(u' ')
                      << "printer reasons" << job.printerReasons.join(u' ') << "message"
                      << job.printerMessage;
    QCOMPARE(job.state, JobStatus::State::Waiting);
    QCOMPARE(answer.jobs.value(unknown).state, JobStatus::State::Gone);

    // Which the queues tell: the paused one stopped, with its reason, the default not.
    Waiter<QueuesAnswer> queues;
    m_client.queues(queues.callback());
    QTRY_VERIFY_WITH_TIMEOUT(queues.answer.has_value(), 10000);
    QCOMPARE(queues.answer->failure, Failure::None);
    QVERIFY(queues.answer->queues.contains(u"Pausad"_s));
    QVERIFY(queues.answer->queues.value(u"Pausad"_s).stopped);
    QVERIFY2(queues.answer->queues.value(u"Pausad"_s).reasons.contains(u"paused"_s),
             qPrintable(queues.answer->queues.value(u"Pausad"_s).reasons.join(u' ')));
    QVERIFY(queues.answer->queues.contains(m_queue));
    QVERIFY(!queues.answer->queues.value(m_queue).stopped);
    // On a disabled queue the released job would wait on, so it is removed here.
    QVERIFY(runTool(u"cancel"_s, {QString::number(handover.jobId)}));
}

// A failed check in here returns from this helper alone; the test is marked as failed, but the
// calling slot goes on with its next line.
void TestCupsClientScheduler::waitPrinted(int jobId) {
    JobsAnswer answer;
    QTRY_VERIFY_WITH_TIMEOUT(
        (answer = jobs({jobId}), answer.failure == Failure::None &&
                                     answer.jobs.value(jobId).state == JobStatus::State::Printed),
        30000);
    // And as `lpstat` lists the completed jobs.
    QProcess lpstat;
    // lpstat wants -W before -o, as it applies to the listing that follows. The process inherits
    // the current environment, so CUPS_SERVER must point at the scheduler that took the job.
    lpstat.start(u"lpstat"_s, {u"-W"_s, u"completed"_s, u"-o"_s});
    QVERIFY(lpstat.waitForFinished(10000));
    // The trailing space ends the number: for a queue Q and job 1 the search is for "Q-1 ", which
    // "Q-12 " does not match.
    QVERIFY2(QString::fromUtf8(lpstat.readAllStandardOutput())
                 .contains(m_queue + u'-' + QString::number(jobId) + u' '),
             qPrintable(QString::number(jobId)));
}

namespace {

// How many times the scheduler has logged a connection turned to TLS.
int encryptedConnections() {
    QFile log(QDir(qEnvironmentVariable("ZELVUR_CUPS_PDF_DIR")).filePath(u"../log/error_log"_s));
    // With an unreadable log both counts are -1, and the caller's check, -1 >= -1 + 3, fails
    // instead of passing unnoticed.
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    // Counts over the whole log, earlier tests included, so just the difference between two calls
    // says anything.
    return int(log.readAll().count("now encrypted"));
}

// Changes an environment variable for the length of a scope. The old value is read before the new
// one is set, and the destructor puts it back even when a failing check returns early. A null
// value means unset, which is kept apart from set but empty. The name is held as a pointer, so
// pass a literal.
struct Setting {
    const char *name;
    QByteArray previous;
    Setting(const char *variable, const QByteArray &value)
        : name(variable)
        , previous(qgetenv(variable)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~Setting() {
        if (previous.isNull())
            qunsetenv(name);
        else
            qputenv(name, previous);
    }
};

} // namespace

// The scheduler over loopback TCP, where the transport of issue 20 did not reach it: over
// TLS as the settings ask, at a second loopback address, and as `localhost` where it
// listens on [::1] only.
void TestCupsClientScheduler::reachedOverTcp_data() {
    // %1: the port, %2: the port on [::1] only; empty: the scheduler's local socket
    QTest::addColumn<QString>("server");
    // A null value here makes Setting unset CUPS_ENCRYPTION for the row, and the count of
    // encrypted connections is then not checked.
    QTest::addColumn<QByteArray>("encryption");
    QTest::newRow("TLS upgrade asked by CUPS_ENCRYPTION=Required")
        << u"127.0.0.1:%1"_s << QByteArray("Required");
    QTest::newRow("TLS from the first byte, CUPS_ENCRYPTION=Always")
        << u"127.0.0.1:%1"_s << QByteArray("Always");
    QTest::newRow("TLS over the local socket, as lp does it")
        << QString() << QByteArray("Required");
    QTest::newRow("a second loopback address") << u"127.0.0.21:%1"_s << QByteArray();
    QTest::newRow("localhost, the scheduler only on [::1]") << u"localhost:%2"_s << QByteArray();
}

void TestCupsClientScheduler::reachedOverTcp() {
    QFETCH(QString, server);
    QFETCH(QByteArray, encryption);
    const QString port = qEnvironmentVariable("ZELVUR_CUPS_PORT");
    if (port.isEmpty())
        QSKIP("the scheduler listens on TCP only with ZELVUR_CUPS_TCP=1");
    // Taken before the first request, as the later check compares against it: with 4 logged
    // before, at least 7 are needed after.
    const int encryptedBefore = encryptedConnections();
    Handover handover;
    {
        const Setting named("CUPS_SERVER",
                            server.isEmpty()
                                ? qgetenv("CUPS_SERVER")
                                : QString(server)
                                      .replace(u"%1"_s, port)
                                      .replace(u"%2"_s, qEnvironmentVariable("ZELVUR_CUPS_PORT6"))
                                      .toUtf8());
        const Setting encrypted("CUPS_ENCRYPTION", encryption);
        // Made after the two settings and so destroyed before they are restored: this client lives
        // wholly under the changed environment. Once the block ends, waitPrinted asks with the
        // original one.
        Client client;
        Waiter<Reach> reach;
        client.reach(reach.callback());
        QTRY_VERIFY_WITH_TIMEOUT(reach.answer.has_value(), 10000);
        QCOMPARE(reach.answer->failure, Failure::None);
        Waiter<Handover> submitted;
        client.submit(Job{m_queue, u"Kvitto"_s, m_pdf, {}}, submitted.callback());
        QTRY_VERIFY_WITH_TIMEOUT(submitted.answer.has_value(), 10000);
        handover = *submitted.answer;
    }
    QCOMPARE(handover.failure, Failure::None);
    QVERIFY2(handover.jobId > 0, qPrintable(handover.detail));
    waitPrinted(handover.jobId);
    if (!encryption.isEmpty()) {
        // Each of the three requests over a connection of its own, each encrypted.
        QVERIFY2(encryptedConnections() >= encryptedBefore + 3,
                 qPrintable(u"%1 -> %2"_s.arg(encryptedBefore).arg(encryptedConnections())));
    }
}

// Names that only a private hosts file knows, in a mount namespace of a child of this
// test: one for 127.0.0.21, and one whose first address ([::1], where a listening socket
// with a full backlog drops every connection) never accepts, while its second answers.
void TestCupsClientScheduler::reachedByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("firstNeverAccepts");
    QTest::newRow("a name in the hosts file") << u"zelvur-kassa.test"_s << false;
    QTest::newRow("a name whose first address never accepts") << u"zelvur-tvadelad.test"_s << true;
}

// Starts this same program again under unshare, with hosts files of its own mounted over the
// system's. ZELVUR_NAME_CHILD makes main take the nameChild path, whose key=value lines on
// standard output are checked here.
void TestCupsClientScheduler::reachedByName() {
    QFETCH(QString, name);
    QFETCH(bool, firstNeverAccepts);
    const QString port = qEnvironmentVariable("ZELVUR_CUPS_PORT");
    if (port.isEmpty())
        QSKIP("the scheduler listens on TCP only with ZELVUR_CUPS_TCP=1");
    const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
    if (::geteuid() != 0 || unshare.isEmpty())
        QSKIP("a private mount namespace needs root and unshare");

    // Must outlive the child, which reads the mounted files from this directory.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file is closed, and so flushed, when the lambda returns, before the child starts. A
    // failing QVERIFY leaves just the lambda.
    const auto write = [&](const QString &file, const QByteArray &text) {
        QFile out(dir.filePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
    };
    write(u"hosts"_s, "127.0.0.1 localhost\n::1 localhost\n127.0.0.21 zelvur-kassa.test\n"
                      "::1 zelvur-tvadelad.test\n127.0.0.21 zelvur-tvadelad.test\n");
    // Limits lookups to the hosts file, so that no DNS server or other source can answer for these
    // names.
    write(u"nsswitch.conf"_s, "hosts: files\n");
    // The && chain keeps the program from running against the system's own files when a mount
    // fails, and exec makes its exit code that of the child process.
    const QString script = u"mount --bind \"$1\" /etc/hosts && "
                           "mount --bind \"$2\" /etc/nsswitch.conf && exec \"$3\""_s;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ZELVUR_NAME_CHILD"_s, name + u':' + port);
    environment.insert(u"ZELVUR_BLOCK_FIRST"_s, firstNeverAccepts ? u"1"_s : u"0"_s);
    child.setProcessEnvironment(environment);
    // Private propagation keeps the mounts from spreading back to the system. The second "sh"
    // becomes $0, so the two files and this program's path arrive as $1, $2 and $3.
    child.start(unshare, {u"--mount"_s, u"--propagation"_s, u"private"_s, u"sh"_s, u"-c"_s, script,
                          u"sh"_s, dir.filePath(u"hosts"_s), dir.filePath(u"nsswitch.conf"_s),
                          QCoreApplication::applicationFilePath()});
    // Also the time limit for the child, whose event loop has none of its own.
    QVERIFY(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output + errors));
    QHash<QString, QString> values;
    // Splits at the first '=' and keeps the rest whole: "first_address=::1" gives the value "::1".
    // A missing key reads as an empty string, which fails the comparisons below, or as job 0.
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    // Confirms that the resolver really put the blocked address first; otherwise the row would
    // pass without trying the second one.
    if (firstNeverAccepts)
        QCOMPARE(values.value(u"first_address"_s), u"::1"_s);
    QCOMPARE(values.value(u"reach"_s), QString::number(int(Failure::None)));
    QCOMPARE(values.value(u"submit"_s), QString::number(int(Failure::None)));
    const int jobId = values.value(u"job"_s).toInt();
    QVERIFY2(jobId > 0, qPrintable(output));
    waitPrinted(jobId);
}

namespace {

// The child of reachedByName, inside its mount namespace: reaches the scheduler by the
// name, hands a job over and prints what it saw.
int nameChild(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QByteArray server = qgetenv("ZELVUR_NAME_CHILD");
    // Splits at the last colon: "zelvur-kassa.test:6310" gives the name and port 6310. The unsplit
    // string serves as CUPS_SERVER below.
    const QByteArray name = server.left(server.lastIndexOf(':'));
    const int port = server.mid(server.lastIndexOf(':') + 1).toInt();
    // Left open until the process ends. Closed, the port would refuse connections at once instead
    // of leaving them hanging.
    int blocker = -1;
    if (qgetenv("ZELVUR_BLOCK_FIRST") == "1") {
        // [::1] at the scheduler's port: listening, its backlog full, so that every further
        // connection waits for an accept that never comes.
        blocker = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(quint16(port));
        // Just the mounts are private, not the network, so this bind competes with the rest of the
        // machine. If the port is taken on [::1], the child gives up with exit code 1 and the
        // parent shows the message.
        if (::bind(blocker, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(blocker, 0) != 0) {
            std::printf("no listening socket on [::1]:%d\n", port);
            return 1;
        }
        // Linux still queues one connection with a backlog of 0, so three attempts fill it with
        // some to spare. The sockets are non-blocking because connect would otherwise hang on the
        // full queue, and they stay open to keep their places.
        for (int i = 0; i < 3; ++i) {
            const int filler = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
        addrinfo hints{};
        // With one socket type asked for, each address is listed once rather than once per type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (getaddrinfo(name.constData(), nullptr, &hints, &found) == 0 && found) {
            char text[64] = {};
            getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0,
                        NI_NUMERICHOST);
            std::printf("first_address=%s\n", text);
            freeaddrinfo(found);
        }
    }
    const QByteArray pdf = onePagePdf(u"Kvitto: 1 st Kaffe 25,00"_s);
    // Set before the Client is made, so that it finds this server from the start.
    qputenv("CUPS_SERVER", server);
    Client client;
    std::optional<Reach> reach;
    std::optional<Handover> handover;
    // The hand-over starts from within the reach callback, whatever that answer was, and its own
    // callback ends the event loop. The captured locals outlive app.exec(), so the references
    // hold.
    client.reach([&](const Reach &answer) {
        reach = answer;
        client.submit(Job{qEnvironmentVariable("ZELVUR_CUPS_QUEUE"), u"Kvitto"_s, pdf, {}},
                      [&](const Handover &answer) {
                          handover = answer;
                          app.quit();
                      });
    });
    app.exec();
    std::printf("reach=%d\nsubmit=%d\njob=%d\n", reach ? int(reach->failure) : -1,
                handover ? int(handover->failure) : -1, handover ? handover->jobId : 0);
    std::fflush(stdout);
    // Zero means the child ran to its end, not that the print succeeded; the parent judges that
    // from the printed values.
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Set in the child's environment alone, so the child runs no test slots and cannot start
    // further children.
    if (qEnvironmentVariableIsSet("ZELVUR_NAME_CHILD"))
        return nameChild(argc, argv);
    // Comes before the test object, whose Client member is built with it and should find an
    // application in place.
    QGuiApplication app(argc, argv);
    TestCupsClientScheduler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cupsclient_cups.moc"
