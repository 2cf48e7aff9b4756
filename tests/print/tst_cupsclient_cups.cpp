// The print system's client against a real scheduler: run under tests/e2e/with-cups.sh,
// which starts a private cupsd with a cups-pdf queue and points CUPS_SERVER at it.
#include "cupsclient.h"
#include "printsupport.h"

#include <QGuiApplication>
#include <QTest>

#include <optional>

using namespace zelvur;
using namespace zelvur::cups;
using zelvur::testsupport::onePagePdf;
using zelvur::testsupport::runTool;
using namespace Qt::StringLiterals;

namespace {

// Keeps the answer of one asynchronous client call. The optional tells "nothing came yet" from an
// answer that merely holds default values.
template <typename Answer> struct Waiter {
    std::optional<Answer> answer;
    std::function<void(const Answer &)> callback() {
        // The lambda writes through `this`, so the answer lands in the very Waiter the callback
        // was taken from; a copy of that Waiter would stay empty.
        return [this](const Answer &value) { answer = value; };
    }
};

} // namespace

// addColumn and QFETCH carry their values in a QVariant, which needs the type known to the
// meta-type system.
Q_DECLARE_METATYPE(PrintReason)

class TestCupsClientScheduler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void reachAnswers();
    void submittedJobPrints();
    void optionsReachTheScheduler();
    void refusedHandover_data();
    void refusedHandover();
    void jobOnPausedQueueAndUnknownJob();

private:
    // Both helpers turn a callback into a return value by running the event loop until the answer
    // is there.
    Handover submit(const QString &queue, const Options &options = {});
    JobsAnswer jobs(const QList<int> &ids);

    QString m_queue;
    QByteArray m_pdf;
    Client m_client;
};

// A skip or a failed check in here keeps the other test functions from running, so they can rely
// on the queues and on a non-empty m_pdf.
void TestCupsClientScheduler::initTestCase() {
    m_queue = qEnvironmentVariable("ZELVUR_CUPS_QUEUE");
    if (m_queue.isEmpty())
        QSKIP("runs beside a private scheduler only (tests/e2e/with-cups.sh)");
    const QString ppd = qEnvironmentVariable("ZELVUR_CUPS_PPD");
    // After -p, the -E enables the queue and lets it accept jobs, so both queues start out open,
    // even if an earlier run left one paused or rejecting.
    for (const QString &queue : {u"Avvisar"_s, u"Pausad"_s})
        QVERIFY(runTool(u"lpadmin"_s,
                        {u"-p"_s, queue, u"-E"_s, u"-v"_s, u"cups-pdf:/"_s, u"-P"_s, ppd}));
    // Rejecting is not pausing: the queue stays enabled but takes no new jobs, which is what the
    // NotAccepting row needs.
    QVERIFY(runTool(u"cupsreject"_s, {u"Avvisar"_s}));
    m_pdf = onePagePdf(u"Kvitto: 1 st Kaffe 25,00"_s);
    QVERIFY(m_pdf.startsWith("%PDF"));
}

Handover TestCupsClientScheduler::submit(const QString &queue, const Options &options) {
    Waiter<Handover> waiter;
    m_client.submit(Job{queue, u"Kvitto"_s, m_pdf, options}, waiter.callback());
    // QVERIFY cannot be used in a function that returns a value, so a timeout becomes a made-up
    // Handover whose Silent fails the callers' comparison with None.
    if (!QTest::qWaitFor([&] { return waiter.answer.has_value(); }, 10000))
        return Handover{0, Failure::Silent, PrintReason::NoAnswer, u"no answer"_s};
    return *waiter.answer;
}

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
    // The macro evaluates the whole expression again on each try, so each try sends a fresh
    // request; the comma stores its result in `answer` for the check after the loop.
    QTRY_VERIFY_WITH_TIMEOUT(
        (answer = jobs({handover.jobId}),
         answer.failure == Failure::None &&
             answer.jobs.value(handover.jobId).state == JobStatus::State::Printed),
        30000);
    QCOMPARE(answer.jobs.size(), 1);
}

// The job's options go with it: a job held by its own option waits as held.
void TestCupsClientScheduler::optionsReachTheScheduler() {
    // The indefinite hold also keeps the state steady: the job cannot start printing before the
    // question, so asking once is enough.
    const Handover handover = submit(m_queue, {{"job-hold-until", "indefinite"}, {"copies", "2"}});
    QCOMPARE(handover.failure, Failure::None);
    QVERIFY(handover.jobId > 0);
    const JobsAnswer answer = jobs({handover.jobId});
    QCOMPARE(answer.failure, Failure::None);
    const JobStatus job = answer.jobs.value(handover.jobId);
    QCOMPARE(job.state, JobStatus::State::Held);
    QVERIFY2(job.reasons.contains(u"job-hold-until-specified"_s),
             qPrintable(job.reasons.join(u' ')));
    // Nothing else would end a job held indefinitely.
    QVERIFY(runTool(u"cancel"_s, {QString::number(handover.jobId)}));
}

void TestCupsClientScheduler::refusedHandover_data() {
    QTest::addColumn<QString>("queue");
    QTest::addColumn<PrintReason>("reason");
    QTest::newRow("a queue that does not exist") << u"Finns-inte"_s << PrintReason::QueueGone;
    QTest::newRow("an instance of one") << u"Finns-inte/kopia"_s << PrintReason::QueueGone;
    QTest::newRow("a queue that rejects jobs") << u"Avvisar"_s << PrintReason::NotAccepting;
}

// A refusal is still an answer: the exchange itself succeeds with Failure::None, and the job
// number 0 and the reason carry the refusal.
void TestCupsClientScheduler::refusedHandover() {
    QFETCH(QString, queue);
    QFETCH(PrintReason, reason);
    const Handover handover = submit(queue);
    QCOMPARE(handover.failure, Failure::None);
    QCOMPARE(handover.jobId, 0);
    QCOMPARE(handover.reason, reason);
}

// Leaves Pausad paused. Test functions run in the order of their declaration, so one added after
// this would find the queue stopped.
void TestCupsClientScheduler::jobOnPausedQueueAndUnknownJob() {
    // Held while the queue is paused, then let go.
    const Handover handover = submit(u"Pausad"_s, {{"job-hold-until", "indefinite"}});
    QCOMPARE(handover.failure, Failure::None);
    QVERIFY(handover.jobId > 0);
    // The queue must stop before the hold is lifted, or the job could print before it is asked
    // about.
    QVERIFY(runTool(u"cupsdisable"_s, {u"Pausad"_s}));
    QVERIFY(runTool(u"lp"_s, {u"-i"_s, QString::number(handover.jobId), u"-H"_s, u"resume"_s}));
    // Well above the number just handed out: for job 4 this asks about 4 and 54.
    const int unknown = handover.jobId + 50;
    const JobsAnswer answer = jobs({handover.jobId, unknown});
    QCOMPARE(answer.failure, Failure::None);
    // The unknown number gets an entry too, marked Gone, instead of being left out.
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
    // The job would otherwise stay in the paused queue.
    QVERIFY(runTool(u"cancel"_s, {QString::number(handover.jobId)}));
}

int main(int argc, char **argv) {
    // Constructed before the test object and so destroyed after it, which keeps the client member
    // within the application's lifetime.
    QGuiApplication app(argc, argv);
    TestCupsClientScheduler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cupsclient_cups.moc"
