// The job follower against the private scheduler of with-cups.sh: troubled printers
// (zelvur-fail-backend.sh), queues paused, jobs cancelled and queues removed from
// outside, each followed through the real print-system client.
#include "cupsclient.h"
#include "jobfollower.h"
#include "printsupport.h"

#include <QTest>

#include <chrono>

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
    // Short limits (1500, 3000) are meant to run out while the job is still unfinished; 60000 is
    // longer than the 20 s waits in follows(), so in those rows the reports must come from what
    // happens to the job.
    QTest::addColumn<int>("reportsBefore"); // reports that come before the outside act
    QTest::addColumn<Outside>("outside");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("carried"); // in the first report's printer reasons or message

    // Nothing is done from outside, so both reports are awaited before the switch.
    QTest::newRow("slow printer: still printing at the limit, printed after all")
        << u"zelvur-fail:/slow4"_s << QString() << 1500 << 2 << Outside::Nothing
        << QStringList{u"StillPrinting"_s, u"PrintedAfterAll"_s} << QString();
    QTest::newRow("printer that never ends: still printing, then cancelled")
        << u"zelvur-fail:/hang"_s << QString() << 1500 << 1 << Outside::Cancel
        << QStringList{u"StillPrinting"_s, u"Cancelled"_s} << QString();
    QTest::newRow("failing printer, stop-printer: waits in the stopped queue")
        << u"zelvur-fail:/plain"_s << u"stop-printer"_s << 60000 << 1 << Outside::Cancel
        << QStringList{u"WaitsInStoppedQueue"_s, u"Cancelled"_s} << u"paper jam"_s;
    QTest::newRow("failing printer, retry-job: still waiting, with the printer's message")
        << u"zelvur-fail:/plain"_s << u"retry-job"_s << 3000 << 1 << Outside::Cancel
        << QStringList{u"StillWaiting"_s, u"Cancelled"_s} << u"paper jam"_s;
    QTest::newRow("failing printer, abort-job: not printed, with the printer's reason")
        << u"zelvur-fail:/jam"_s << u"abort-job"_s << 60000 << 1 << Outside::Nothing
        << QStringList{u"NotPrinted"_s} << u"media-jam"_s;
    QTest::newRow("cancelled from outside while printing")
        << u"zelvur-fail:/hang"_s << QString() << 60000 << 0 << Outside::Cancel
        << QStringList{u"Cancelled"_s} << QString();
    QTest::newRow("queue removed while printing")
        << u"zelvur-fail:/hang"_s << QString() << 60000 << 0 << Outside::RemoveQueue
        << QStringList{u"Cancelled"_s} << QString();
    // The device never finishes by itself; the job can be printed only because the Pause step
    // gives the queue another device.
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
    // An empty policy adds no option, which leaves the scheduler's own default in force.
    if (!policy.isEmpty())
        add << u"-o"_s << u"printer-error-policy=%1"_s.arg(policy);
    QVERIFY(runTool(u"lpadmin"_s, add));
    bool removed = false;
    // A failed QVERIFY or QCOMPARE returns from the function at once, so the queue is removed by a
    // guard and not by a last statement.
    const auto cleanup = qScopeGuard([&] {
        // A queue left behind goes with the private scheduler; runTool logs why.
        if (!removed)
            static_cast<void>(runTool(u"lpadmin"_s, {u"-x"_s, queue}));
    });

    cups::Client client;
    int jobId = 0;
    // Kept apart from jobId, so that a handover without a job ends the wait at once and fails on
    // the id, instead of looking like a missing answer.
    bool handed = false;
    client.submit({queue, u"Kvitto"_s, onePagePdf(u"Kvitto"_s), {}},
                  [&](const cups::Handover &handover) {
                      jobId = handover.jobId;
                      handed = true;
                  });
    QTRY_VERIFY_WITH_TIMEOUT(handed, 10000);
    QVERIFY2(jobId > 0, "the queue did not take the job");

    JobFollower follower(client);
    follower.setLimits(std::chrono::milliseconds(followLimitMs), 100ms, 400ms);
    QList<PrintReport> reports;
    // Set before follow(), so that no report can come without a receiver.
    follower.setReporter([&](const PrintReport &report) { reports << report; });
    follower.follow(queue, jobId);

    // Waiting for the earlier reports fixes the order: in the "never ends" row, StillPrinting must
    // be in before the job is cancelled.
    if (reportsBefore > 0)
        QTRY_VERIFY_WITH_TIMEOUT(reports.size() >= reportsBefore, 20000);
    else
        QTest::qWait(1500); // the job has been seen printing
    switch (outside) {
    case Outside::Nothing:
        break;
    case Outside::Pause:
        QVERIFY(runTool(u"cupsdisable"_s, {queue}));
        // The report has to come before the queue is started again, or the job might leave the
        // stopped queue unnoticed.
        QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty(), 20000);
        // The device is changed while the queue is stopped; enabled with the old one, the job
        // would hang again.
        QVERIFY(runTool(u"lpadmin"_s, {u"-p"_s, queue, u"-v"_s, u"cups-pdf:/"_s}));
        QVERIFY(runTool(u"cupsenable"_s, {queue}));
        break;
    case Outside::Cancel:
        QVERIFY(runTool(u"cancel"_s, {QString::number(jobId)}));
        break;
    case Outside::RemoveQueue:
        QVERIFY(runTool(u"lpadmin"_s, {u"-x"_s, queue}));
        // Reached only if the removal succeeded; otherwise the guard tries again.
        removed = true;
        break;
    }
    // Once no job is followed any more, the list of reports is taken as final.
    QTRY_COMPARE_WITH_TIMEOUT(follower.following(), 0, 20000);

    QStringList names;
    for (const PrintReport &report : reports) {
        names << nameOf(report.reason);
        QCOMPARE(report.target, queue);
    }
    // Compares number and order too, so an extra, missing or swapped report fails.
    QCOMPARE(names, expected);
    if (!carried.isEmpty()) {
        // first() is valid here: the names matched, and each row with a carried text expects at
        // least one report.
        const PrintReport &first = reports.first();
        // Reasons and message are searched as one text, since a row may find its words in either,
        // such as "media-jam" or "paper jam".
        const QString said = first.printerReasons.join(u' ') + u' ' + first.printerMessage;
        QVERIFY2(said.contains(carried), qPrintable(said));
    }
}

QTEST_MAIN(TestJobFollowerCups)
#include "tst_jobfollower_cups.moc"
