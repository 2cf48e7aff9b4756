// The job follower against the private scheduler of with-cups.sh: troubled printers
// (zelvur-fail-backend.sh), queues paused, jobs cancelled and queues removed from
// outside, each followed through the real print-system client.
#include "cupsclient.h"
#include "jobfollower.h"
#include "printsupport.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <chrono>
#include <csignal>

using namespace zelvur;
using zelvur::testsupport::onePagePdf;
using zelvur::testsupport::runTool;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Turns a reason into the short name that the rows of follows_data use, so that a failed
// comparison prints words. A reason without a case of its own becomes "other", which no row
// expects, so an unforeseen report makes the test fail.
QString nameOf(PrintReason reason) {
    switch (reason) {
    case PrintReason::JobWaitsInStoppedQueue:
        return u"WaitsInStoppedQueue"_s;
    case PrintReason::JobNotPrinted:
        return u"NotPrinted"_s;
    case PrintReason::JobCancelled:
        return u"Cancelled"_s;
    case PrintReason::JobStillWaiting:
        return u"StillWaiting"_s;
    case PrintReason::JobStillPrinting:
        return u"StillPrinting"_s;
    case PrintReason::JobPrintedAfterAll:
        return u"PrintedAfterAll"_s;
    case PrintReason::JobNotFollowed:
        return u"NotFollowed"_s;
    default:
        return u"other"_s;
    }
}

// What the test does to the job from outside, once the reports before it came.
// Pause: cupsdisable, and once the job waits in the stopped queue, a printer that
// works and cupsenable.
enum class Outside { Nothing, Pause, Cancel, RemoveQueue };

// Whether the scheduler keeps no record of ended jobs (PreserveJobHistory No).
bool keepsNoHistory() {
    return qEnvironmentVariable("ZELVUR_CUPSD_SETTINGS").contains(u"PreserveJobHistory No"_s);
}

// Waits until the scheduler says that `jobId` prints.
bool printing(cups::Client &client, int jobId) {
    cups::JobStatus::State state = cups::JobStatus::State::Gone;
    QElapsedTimer waited;
    waited.start();
    while (state != cups::JobStatus::State::Printing && waited.elapsed() < 20000) {
        bool answered = false;
        client.jobs({jobId}, [&](const cups::JobsAnswer &answer) {
            state = answer.jobs.value(jobId).state;
            answered = true;
        });
        if (!QTest::qWaitFor([&] { return answered; }, 10000))
            return false;
    }
    return state == cups::JobStatus::State::Printing;
}

// A queue of this test's own, removed at the end of the test unless `removed` says it
// went already.
QString addQueue(int number, const QString &device, const QString &policy, const QString &ppd) {
    const QString queue = u"Zelvur-Folgd-%1"_s.arg(number);
    QStringList add{u"-p"_s, queue, u"-E"_s, u"-v"_s, device, u"-P"_s, ppd};
    if (!policy.isEmpty())
        add << u"-o"_s << u"printer-error-policy=%1"_s.arg(policy);
    if (!runTool(u"lpadmin"_s, add))
        return {};
    return queue;
}

// A client and a follower of it, whose reports the test keeps.
struct Following {
    cups::Client client;
    JobFollower follower{client};
    QList<PrintReport> reports;

    explicit Following(std::chrono::milliseconds followLimit) {
        follower.setLimits(followLimit, 100ms, 400ms);
        follower.setReporter([this](const PrintReport &report) { reports << report; });
    }

    // Whether the follower's subscription was answered before the handover.
    bool prepared(const QString &queue) {
        bool ready = false;
        follower.prepare(queue, [&] { ready = true; });
        return QTest::qWaitFor([&] { return ready; }, 10000);
    }

    // Hands a one-page receipt to `queue`: its job, or 0 where the queue did not take it.
    int handOver(const QString &queue) {
        int jobId = 0;
        bool handed = false;
        const cups::Client::Ticket ticket = client.submit(
            {queue, u"Kvitto"_s, onePagePdf(u"Kvitto"_s), {}}, [&](const cups::Handover &handover) {
                jobId = handover.jobId;
                handed = true;
            });
        if (!QTest::qWaitFor([&] { return handed; }, 10000))
            client.abandon(ticket);
        return jobId;
    }
};

} // namespace

// Lets addColumn and QFETCH carry the enumeration in a QVariant. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Outside)

class TestJobFollowerCups : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void follows_data();
    void follows();
    void heldThenQueueStopped();
    void forgotten_data();
    void forgotten();
    void givenUpHandoverCancelled();
    void tooManyJobs();

private:
    QString m_ppd;
    // Raised once per row, so that each row gets a queue of its own and a queue stopped or given a
    // failing device in one row does not touch the next.
    int m_queues = 0;
};

void TestJobFollowerCups::initTestCase() {
    // A skip here skips all the rows as well.
    if (qEnvironmentVariableIsEmpty("ZELVUR_CUPS_QUEUE"))
        QSKIP("needs the private CUPS scheduler of tests/e2e/with-cups.sh");
    m_ppd = qEnvironmentVariable("ZELVUR_CUPS_PPD");
}

void TestJobFollowerCups::follows_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("policy"); // printer-error-policy, or the scheduler's
    QTest::addColumn<int>("followLimitMs");
    QTest::addColumn<int>("reportsBefore"); // reports that come before the outside act
    QTest::addColumn<Outside>("outside");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("carried"); // in the first report's printer reasons or message

    QTest::newRow("slow printer: still printing at the limit, printed after all")
        << u"zelvur-fail:/slow4"_s << QString() << 1500 << 2 << Outside::Nothing
        << QStringList{u"StillPrinting"_s, u"PrintedAfterAll"_s} << QString();
    QTest::newRow("printer that never ends: still printing, then cancelled")
        << u"zelvur-fail:/hang"_s << QString() << 1500 << 1 << Outside::Cancel
        << QStringList{u"StillPrinting"_s, u"Cancelled"_s} << QString();
    QTest::newRow("failing printer, stop-printer: waits in the stopped queue")
        << u"zelvur-fail:/plain"_s << u"stop-printer"_s << 60000 << 1 << Outside::Cancel
        << QStringList{u"WaitsInStoppedQueue"_s, u"Cancelled"_s} << u"paper jam"_s;
    // Told long before the minute's limit: the printer gave its reason.
    QTest::newRow("failing printer, retry-job: told at once, with the printer's message")
        << u"zelvur-fail:/plain"_s << u"retry-job"_s << 60000 << 1 << Outside::Cancel
        << QStringList{u"StillWaiting"_s, u"Cancelled"_s} << u"paper jam"_s;
    QTest::newRow("jammed printer, retry-job: told at once, with the printer's reason")
        << u"zelvur-fail:/jam"_s << u"retry-job"_s << 60000 << 1 << Outside::Cancel
        << QStringList{u"StillWaiting"_s, u"Cancelled"_s} << u"media-jam"_s;
    QTest::newRow("failing printer, abort-job: not printed, with the printer's reason")
        << u"zelvur-fail:/jam"_s << u"abort-job"_s << 60000 << 1 << Outside::Nothing
        << QStringList{u"NotPrinted"_s} << u"media-jam"_s;
    QTest::newRow("cancelled from outside while printing")
        << u"zelvur-fail:/hang"_s << QString() << 60000 << 0 << Outside::Cancel
        << QStringList{u"Cancelled"_s} << QString();
    QTest::newRow("queue removed while printing")
        << u"zelvur-fail:/hang"_s << QString() << 60000 << 0 << Outside::RemoveQueue
        << QStringList{u"Cancelled"_s} << QString();
    QTest::newRow("queue paused while printing: waits, printed once started again")
        << u"zelvur-fail:/hang"_s << QString() << 60000 << 0 << Outside::Pause
        << QStringList{u"WaitsInStoppedQueue"_s, u"PrintedAfterAll"_s} << QString();
}

void TestJobFollowerCups::follows() {
    QFETCH(QString, device);
    QFETCH(QString, policy);
    QFETCH(int, followLimitMs);
    QFETCH(int, reportsBefore);
    QFETCH(Outside, outside);
    QFETCH(QStringList, expected);
    QFETCH(QString, carried);

    const QString queue = u"Zelvur-Folgd-%1"_s.arg(++m_queues);
    QStringList add{u"-p"_s, queue, u"-E"_s, u"-v"_s, device, u"-P"_s, m_ppd};
    if (!policy.isEmpty())
        add << u"-o"_s << u"printer-error-policy=%1"_s.arg(policy);
    QVERIFY(runTool(u"lpadmin"_s, add));
    bool removed = false;
    const auto cleanup = qScopeGuard([&] {
        // A queue left behind goes with the private scheduler; runTool logs why.
        if (!removed)
            static_cast<void>(runTool(u"lpadmin"_s, {u"-x"_s, queue}));
    });

    Following following{std::chrono::milliseconds(followLimitMs)};
    const int jobId = following.handOver(queue);
    QVERIFY2(jobId > 0, "the queue did not take the job");
    following.follower.follow(queue, jobId);
    const QList<PrintReport> &reports = following.reports;

    if (reportsBefore > 0)
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() >= reportsBefore, 20000);
    else
        QVERIFY(printing(following.client, jobId));
    switch (outside) {
    case Outside::Nothing:
        break;
    case Outside::Pause:
        QVERIFY(runTool(u"cupsdisable"_s, {queue}));
        QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty(), 20000);
        QVERIFY(runTool(u"lpadmin"_s, {u"-p"_s, queue, u"-v"_s, u"cups-pdf:/"_s}));
        QVERIFY(runTool(u"cupsenable"_s, {queue}));
        break;
    case Outside::Cancel:
        QVERIFY(runTool(u"cancel"_s, {QString::number(jobId)}));
        break;
    case Outside::RemoveQueue:
        QVERIFY(runTool(u"lpadmin"_s, {u"-x"_s, queue}));
        removed = true;
        break;
    }
    QTRY_COMPARE_WITH_TIMEOUT(following.follower.following(), 0, 20000);

    QStringList names;
    for (const PrintReport &report : reports) {
        names << nameOf(report.reason);
        QCOMPARE(report.target, queue);
    }
    QCOMPARE(names, expected);
    if (!carried.isEmpty()) {
        const PrintReport &first = reports.first();
        const QString said = first.printerReasons.join(u' ') + u' ' + first.printerMessage;
        QVERIFY2(said.contains(carried), qPrintable(said));
    }
}

// A job held at the scheduler says nothing of itself when its queue stops afterwards:
// only the printer's own event tells it, long before the follow limit.
void TestJobFollowerCups::heldThenQueueStopped() {
    const QString queue = addQueue(++m_queues, u"cups-pdf:/"_s, {}, m_ppd);
    QVERIFY(!queue.isEmpty());
    const auto cleanup = qScopeGuard([&] {
        static_cast<void>(runTool(u"cancel"_s, {u"-a"_s, queue}));
        static_cast<void>(runTool(u"lpadmin"_s, {u"-x"_s, queue}));
    });
    QVERIFY(
        runTool(u"lpadmin"_s, {u"-p"_s, queue, u"-o"_s, u"job-hold-until-default=indefinite"_s}));

    Following following{1h};
    QVERIFY(following.prepared(queue));
    const int jobId = following.handOver(queue);
    QVERIFY2(jobId > 0, "the queue did not take the job");
    JobFollower &follower = following.follower;
    const QList<PrintReport> &reports = following.reports;
    follower.follow(queue, jobId);
    // A poll that found nothing new: the job was asked about, held in a queue that runs.
    QTRY_VERIFY_WITH_TIMEOUT(follower.pollInterval() > 100ms, 10000);
    QVERIFY(reports.isEmpty());

    QVERIFY(runTool(u"cupsdisable"_s, {queue}));
    QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty(), 20000);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(nameOf(reports.first().reason), u"WaitsInStoppedQueue"_s);
    QCOMPARE(reports.first().jobId, jobId);
    QCOMPARE(follower.following(), 1);
}

void TestJobFollowerCups::forgotten_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("unconfirmed");
    QTest::addColumn<int>("followLimitMs");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("printed at once: nothing to say")
        << u"cups-pdf:/"_s << false << 60000 << QStringList{};
    QTest::newRow("printed at once after an unconfirmed handover: printed after all")
        << u"cups-pdf:/"_s << true << 60000 << QStringList{u"PrintedAfterAll"_s};
    QTest::newRow("slow printer: still printing at the limit, printed after all")
        << u"zelvur-fail:/slow3"_s << false << 1000
        << QStringList{u"StillPrinting"_s, u"PrintedAfterAll"_s};
}

// A scheduler that forgets every job as it ends (PreserveJobHistory No): its events
// tell how each ended, and nothing is called failed or cancelled.
void TestJobFollowerCups::forgotten() {
    if (!keepsNoHistory())
        QSKIP("needs a scheduler with PreserveJobHistory No (ZELVUR_CUPSD_SETTINGS)");
    QFETCH(QString, device);
    QFETCH(bool, unconfirmed);
    QFETCH(int, followLimitMs);
    QFETCH(QStringList, expected);

    const QString queue = addQueue(++m_queues, device, {}, m_ppd);
    QVERIFY(!queue.isEmpty());
    const auto cleanup = qScopeGuard([&] {
        static_cast<void>(runTool(u"lpadmin"_s, {u"-x"_s, queue}));
    });

    Following following{std::chrono::milliseconds(followLimitMs)};
    QVERIFY(following.prepared(queue));
    const int jobId = following.handOver(queue);
    QVERIFY2(jobId > 0, "the queue did not take the job");
    following.follower.follow(queue, jobId, unconfirmed);
    QTRY_COMPARE_WITH_TIMEOUT(following.follower.following(), 0, 20000);

    QStringList names;
    for (const PrintReport &report : following.reports) {
        names << nameOf(report.reason);
        QCOMPARE(report.jobId, jobId);
    }
    QCOMPARE(names, expected);
    // The scheduler keeps no record of it indeed.
    const QString listed = u"%1-%2"_s.arg(queue).arg(jobId);
    QVERIFY(!testsupport::cupsJobIds(u"all"_s).contains(listed));
}

// A Create-Job that the print gave up on while the scheduler was stopped makes its job
// once the scheduler goes on; the follower finds it by its mark and cancels it, and no
// other job of the same user and name.
void TestJobFollowerCups::givenUpHandoverCancelled() {
    const qint64 scheduler = qEnvironmentVariableIntValue("ZELVUR_CUPSD_PID");
    QVERIFY(scheduler > 0);
    const QString queue = addQueue(++m_queues, u"zelvur-fail:/hang"_s, {}, m_ppd);
    QVERIFY(!queue.isEmpty());
    QVERIFY(runTool(u"cupsdisable"_s, {queue}));
    const auto cleanup = qScopeGuard([&] {
        ::kill(pid_t(scheduler), SIGCONT);
        static_cast<void>(runTool(u"lpadmin"_s, {u"-x"_s, queue}));
    });

    cups::Client client;
    JobFollower follower(client);
    follower.setLimits(1h, 100ms, 400ms);
    // Another receipt's job of the same name, waiting in the paused queue: left alone.
    int other = 0;
    client.submit({queue, u"Kvitto"_s, onePagePdf(u"Kvitto"_s), {{cups::JobMark, "zanother"}}},
                  [&](const cups::Handover &handover) { other = handover.jobId; });
    QTRY_VERIFY_WITH_TIMEOUT(other > 0, 10000);

    client.setLimit(1000ms);
    QCOMPARE(::kill(pid_t(scheduler), SIGSTOP), 0);
    cups::Handover given;
    bool handed = false;
    client.submit({queue, u"Kvitto"_s, onePagePdf(u"Kvitto"_s), {{cups::JobMark, "zgivenup"}}},
                  [&](const cups::Handover &handover) {
                      given = handover;
                      handed = true;
                  });
    QTRY_VERIFY_WITH_TIMEOUT(handed, 10000);
    QCOMPARE(given.jobId, 0);
    QVERIFY(given.jobRequestUnanswered);
    follower.abandoned(queue, u"zgivenup"_s);
    QCOMPARE(::kill(pid_t(scheduler), SIGCONT), 0);
    client.setLimit(cups::AnswerLimit);

    QTRY_COMPARE_WITH_TIMEOUT(follower.abandonedHandovers(), 0, 30000);
    // Only the other receipt's job is left in the queue.
    const QSet<QString> left = testsupport::cupsJobIds(u"not-completed"_s);
    QCOMPARE(left, QSet<QString>{u"%1-%2"_s.arg(queue).arg(other)});
    QVERIFY(runTool(u"cancel"_s, {QString::number(other)}));
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::cupsJobIds(u"not-completed"_s).isEmpty(), 10000);
}

// A scheduler that holds as many jobs as it takes (MaxJobs) refuses the next with a
// reason of its own, not with its English text.
void TestJobFollowerCups::tooManyJobs() {
    const QString settings = qEnvironmentVariable("ZELVUR_CUPSD_SETTINGS");
    if (!settings.contains(u"MaxJobs 2"_s))
        QSKIP("needs a scheduler with MaxJobs 2 (ZELVUR_CUPSD_SETTINGS)");
    const QString queue = addQueue(++m_queues, u"cups-pdf:/"_s, {}, m_ppd);
    QVERIFY(!queue.isEmpty());
    QVERIFY(runTool(u"cupsdisable"_s, {queue}));
    const auto cleanup = qScopeGuard([&] {
        static_cast<void>(runTool(u"cancel"_s, {u"-a"_s, queue}));
        static_cast<void>(runTool(u"lpadmin"_s, {u"-x"_s, queue}));
    });
    cups::Client client;
    QList<cups::Handover> handovers;
    for (int i = 0; i < 3; ++i) {
        const qsizetype before = handovers.size();
        client.submit({queue, u"Kvitto"_s, onePagePdf(u"Kvitto"_s), {}},
                      [&](const cups::Handover &handover) { handovers << handover; });
        QTRY_COMPARE_WITH_TIMEOUT(handovers.size(), before + 1, 10000);
    }
    QVERIFY(handovers.at(0).jobId > 0);
    QVERIFY(handovers.at(1).jobId > 0);
    QCOMPARE(handovers.at(2).jobId, 0);
    QCOMPARE(handovers.at(2).failure, cups::Failure::None);
    QCOMPARE(handovers.at(2).reason, PrintReason::TooManyJobs);
}

QTEST_MAIN(TestJobFollowerCups)
#include "tst_jobfollower_cups.moc"
