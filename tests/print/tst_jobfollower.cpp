#include "cupsclient.h"
#include "jobfollower.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <malloc.h>

using namespace zelvur;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using State = cups::JobStatus::State;
using Clock = std::chrono::steady_clock;

namespace {

// One answer of the scheduler, at a moment of the test's clock (ms after the first job
// was followed): a failure, or the same status for every job asked about.
struct Step {
    qint64 atMs = 0;
    cups::Failure failure = cups::Failure::None;
    cups::JobStatus status;
    // The queue Q, where the follower asks after it at this step.
    cups::QueueState queue;
};

Step answer(qint64 atMs, State state, QStringList reasons = {}, QStringList printerReasons = {},
            QString printerMessage = {}) {
    return {atMs, cups::Failure::None, {state, reasons, printerReasons, printerMessage}, {}};
}

Step failure(qint64 atMs, cups::Failure failure) {
    return {atMs, failure, {}, {}};
}

// A job that waits in the queue Q, which was paused before the job came: the job
// itself says nothing of it.
Step waitsInPausedQueue(qint64 atMs, QString message = {}) {
    return {atMs,
            cups::Failure::None,
            {State::Waiting, {u"none"_s}, {}, {}},
            {true, {u"paused"_s}, message}};
}

using Steps = QList<Step>;

// A report as one line, to compare and to read in a failure.
QString describe(const PrintReport &report) {
    static const QHash<PrintReason, QString> names{
        {PrintReason::JobWaitsInStoppedQueue, u"WaitsInStoppedQueue"_s},
        {PrintReason::JobNotPrinted, u"NotPrinted"_s},
        {PrintReason::JobCancelled, u"Cancelled"_s},
        {PrintReason::JobStillWaiting, u"StillWaiting"_s},
        {PrintReason::JobStillPrinting, u"StillPrinting"_s},
        {PrintReason::JobPrintedAfterAll, u"PrintedAfterAll"_s},
        {PrintReason::JobNotFollowed, u"NotFollowed"_s},
    };
    return u"%1 %2 [%3] %4"_s
        .arg(names.value(report.reason, u"other"_s), report.target,
             report.printerReasons.join(u','), report.printerMessage)
        .trimmed();
}

// A scheduler that answers what the test scripts, through a queued call after `delay`,
// and keeps the test's clock: each answer moves it to the moment the script gives.
class ScriptedClient final : public cups::Client {
public:
    struct Request {
        QList<int> ids;
        qint64 atRealMs = 0;      // on a real clock, from the client's making
        milliseconds interval{0}; // the follower's wait before this poll
    };
    // The answer to the request `index` about `ids`.
    std::function<cups::JobsAnswer(int index, const QList<int> &ids)> script;
    // Called as a request comes in, before it is answered.
    std::function<void(int index)> onRequest;
    const JobFollower *follower = nullptr;
    milliseconds delay{0};

    qint64 nowMs = 0;
    QList<Request> requests;
    int open = 0;
    int mostOpen = 0;
    int otherCalls = 0;
    int queueRequests = 0;
    cups::QueueState lastQueue;

    ScriptedClient() { m_real.start(); }

    Clock::time_point now() const { return Clock::time_point(milliseconds(nowMs)); }

    Ticket jobs(const QList<int> &ids,
                std::function<void(const cups::JobsAnswer &)> done) override {
        const int index = int(requests.size());
        requests.append({ids, m_real.elapsed(), follower ? follower->pollInterval() : 0ms});
        mostOpen = std::max(mostOpen, ++open);
        const Ticket ticket = ++m_last;
        m_open.insert(ticket);
        if (onRequest)
            onRequest(index);
        QTimer::singleShot(delay, this, [this, ticket, index, ids, done = std::move(done)] {
            if (!m_open.remove(ticket))
                return;
            --open;
            done(script(index, ids));
        });
        return ticket;
    }

    // Answers with the queue of the last step's answer.
    Ticket queues(std::function<void(const cups::QueuesAnswer &)> done) override {
        ++queueRequests;
        const Ticket ticket = ++m_last;
        m_open.insert(ticket);
        ++open;
        QTimer::singleShot(delay, this, [this, ticket, done = std::move(done)] {
            if (!m_open.remove(ticket))
                return;
            --open;
            cups::QueuesAnswer answer;
            answer.queues.insert(u"Q"_s, lastQueue);
            done(answer);
        });
        return ticket;
    }

    // Events: offered where the test sets `offered`, answered from `events` by poll.
    std::optional<cups::Subscription> offered;
    std::function<cups::NotificationsAnswer(int index)> events;
    std::function<cups::OwnJobsAnswer(int index)> own;
    QStringList subscriptions;
    int notificationRequests = 0;
    int ownRequests = 0;
    QList<int> cancelled;

    Ticket subscribe(const QString &queue, std::chrono::seconds,
                     std::function<void(const cups::Subscription &)> done) override {
        subscriptions << queue;
        const cups::Subscription answer = offered.value_or(cups::Subscription{});
        return answerLater([done, answer] { done(answer); }, false);
    }
    Ticket notifications(const QList<int> &, const QList<int> &,
                         std::function<void(const cups::NotificationsAnswer &)> done) override {
        const int index = notificationRequests++;
        return answerLater([this, done, index] { done(events(index)); });
    }
    Ticket ownJobs(std::function<void(const cups::OwnJobsAnswer &)> done) override {
        const int index = ownRequests++;
        return answerLater([this, done, index] { done(own(index)); });
    }
    Ticket cancelJob(const QString &, int id,
                     std::function<void(const cups::CancelAnswer &)> done) override {
        cancelled << id;
        return answerLater([done] { done({cups::Failure::None, true}); });
    }

    Ticket reach(std::function<void(const cups::Reach &)>) override {
        ++otherCalls;
        return ++m_last;
    }
    Ticket submit(const cups::Job &, std::function<void(const cups::Handover &)>) override {
        ++otherCalls;
        return ++m_last;
    }
    void abandon(Ticket ticket) override {
        if (m_open.remove(ticket) && !m_uncounted.remove(ticket))
            --open;
    }

    // Answers the steps in turn, the last one again and again.
    void play(const Steps &steps) {
        script = [this, steps](int index, const QList<int> &ids) {
            const Step &step = steps.at(std::min<qsizetype>(index, steps.size() - 1));
            nowMs = std::max(nowMs, step.atMs);
            lastQueue = step.queue;
            cups::JobsAnswer answer{step.failure, {}};
            if (step.failure == cups::Failure::None) {
                for (int id : ids)
                    answer.jobs.insert(id, step.status);
            }
            return answer;
        };
    }

private:
    // `counted`: an exchange of the follower's polls, never two at once; a subscription
    // may be made beside one.
    Ticket answerLater(std::function<void()> answer, bool counted = true) {
        const Ticket ticket = ++m_last;
        m_open.insert(ticket);
        if (counted)
            mostOpen = std::max(mostOpen, ++open);
        else
            m_uncounted.insert(ticket);
        QTimer::singleShot(delay, this, [this, ticket, counted, answer = std::move(answer)] {
            if (!m_open.remove(ticket))
                return;
            if (counted)
                --open;
            m_uncounted.remove(ticket);
            answer();
        });
        return ticket;
    }

    QElapsedTimer m_real;
    Ticket m_last = 0;
    QSet<Ticket> m_open;
    QSet<Ticket> m_uncounted;
};

struct Harness {
    ScriptedClient client;
    JobFollower follower{client};
    QStringList reports;

    Harness(milliseconds followLimit, milliseconds first, milliseconds longest,
            milliseconds lateLimit = JobFollower::LateLimit) {
        client.follower = &follower;
        follower.setLimits(followLimit, first, longest);
        follower.setLateLimit(lateLimit);
        follower.setClock([this] { return client.now(); });
        follower.setReporter([this](const PrintReport &report) { reports << describe(report); });
    }
};

// What a slow printer, an unreachable one and a failing one under each error policy
// look like to the follower, as the scheduler gives them.
const QStringList Stopped{u"printer-stopped"_s};
const QString Jam = u"paper jam"_s;

// One answer to Get-Notifications at a moment of the test's clock: the events of job 7
// on the queue Q (subscription 1), and where the job stands if it is asked then.
struct EventStep {
    qint64 atMs = 0;
    QList<cups::Event> events;
    cups::JobStatus status; // Gone: the scheduler has forgotten it
};
using EventSteps = QList<EventStep>;

cups::Event jobEvent(cups::Event::Kind kind, State state, QStringList printerReasons = {}) {
    cups::Event event;
    event.kind = kind;
    event.queue = u"Q"_s;
    event.jobId = 7;
    event.jobState = state;
    event.printerReasons = printerReasons;
    return event;
}

cups::Event printerEvent(QStringList printerReasons) {
    cups::Event event;
    event.kind = cups::Event::Kind::PrinterStateChanged;
    event.queue = u"Q"_s;
    event.printerReasons = printerReasons;
    return event;
}

cups::JobStatus status(State state, QStringList printerReasons = {}, QString message = {}) {
    return {state, {}, printerReasons, message};
}

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(EventSteps)

class TestJobFollower : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reports_data();
    void reports();
    void intervalGrowsWhileNothingChanges();
    void onePollForAllJobs();
    void nothingRunsWithoutJobs();
    void secondJobAfterTheFirstEnded();
    void reporterMayEndTheFollower();
    void events_data();
    void events();
    void oneEventRequestForAThousandJobs();
    void queueStoppedAgainUnderTheNextJob();
    void idleOnceNothingIsLeft_data();
    void idleOnceNothingIsLeft();
    void tablesLetGoOfEndedJobs_data();
    void tablesLetGoOfEndedJobs();
    void abandonedHandoverCancelledByItsMark();
};

void TestJobFollower::reports_data() {
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<int>("followLimitMs");
    QTest::addColumn<int>("lateLimitMs");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("requests");

    const int minute = 60000;
    const int halfHour = 30 * minute;
    using F = cups::Failure;

    QTest::newRow("printed at once")
        << Steps{answer(500, State::Printed)} << minute << halfHour << QStringList{} << 1;
    QTest::newRow("waits, prints, printed within the limit")
        << Steps{answer(500, State::Waiting), answer(1500, State::Printing),
                 answer(3500, State::Printed)}
        << minute << halfHour << QStringList{} << 3;
    QTest::newRow("slow printer: still printing at the limit, printed after all")
        << Steps{answer(500, State::Printing), answer(30000, State::Printing),
                 answer(60000, State::Printing), answer(68000, State::Printing),
                 answer(90000, State::Printed)}
        << minute << halfHour << QStringList{u"StillPrinting Q []"_s, u"PrintedAfterAll Q []"_s}
        << 5;
    QTest::newRow("unreachable printer: still waiting, with the printer's reason")
        << Steps{answer(500, State::Printing, {}, {u"connecting-to-device"_s}),
                 answer(20000, State::Waiting, {}, {u"connecting-to-device"_s}, u"offline"_s),
                 answer(60000, State::Waiting, {}, {u"connecting-to-device"_s}, u"offline"_s),
                 answer(68000, State::Printing, {}, {}), answer(70000, State::Printed)}
        << minute << halfHour
        << QStringList{u"StillWaiting Q [connecting-to-device] offline"_s,
                       u"PrintedAfterAll Q []"_s}
        << 5;
    QTest::newRow("failing backend, stop-printer: waits in a stopped queue, told once")
        << Steps{answer(500, State::Printing),
                 answer(1000, State::Waiting, Stopped, {}, Jam),
                 answer(2000, State::Waiting, Stopped, {}, Jam),
                 answer(61000, State::Waiting, Stopped, {}, Jam),
                 answer(65000, State::Printing),
                 answer(66000, State::Waiting, Stopped, {}, Jam),
                 answer(70000, State::Printed)}
        << minute << halfHour
        << QStringList{u"WaitsInStoppedQueue Q [] paper jam"_s, u"PrintedAfterAll Q []"_s} << 7;
    QTest::newRow("queue paused while printing: back in the queue, the printer paused")
        << Steps{answer(500, State::Printing),
                 answer(1000, State::Waiting, {u"job-printing"_s}, {u"paused"_s}),
                 answer(2000, State::Printed)}
        << minute << halfHour
        << QStringList{u"WaitsInStoppedQueue Q [paused]"_s, u"PrintedAfterAll Q []"_s} << 3;
    QTest::newRow("queue paused before the job came: the queue says so, told once")
        << Steps{waitsInPausedQueue(500), waitsInPausedQueue(1000), waitsInPausedQueue(61000),
                 answer(65000, State::Printed)}
        << minute << halfHour
        << QStringList{u"WaitsInStoppedQueue Q [paused]"_s, u"PrintedAfterAll Q []"_s} << 4;
    QTest::newRow("queue paused with a reason of its own")
        << Steps{waitsInPausedQueue(500, u"Tonern byts"_s), answer(2000, State::Printed)} << minute
        << halfHour
        << QStringList{u"WaitsInStoppedQueue Q [paused] Tonern byts"_s, u"PrintedAfterAll Q []"_s}
        << 2;
    QTest::newRow("failing backend, abort-job: not printed, with the printer's reasons")
        << Steps{answer(500, State::Printing),
                 answer(1000, State::Aborted, {u"aborted-by-system"_s}, {u"media-jam-error"_s},
                        Jam)}
        << minute << halfHour << QStringList{u"NotPrinted Q [media-jam-error] paper jam"_s} << 2;
    QTest::newRow("stopped job: not printed")
        << Steps{answer(500, State::Stopped, {}, {}, u"Filter failed"_s)} << minute << halfHour
        << QStringList{u"NotPrinted Q [] Filter failed"_s} << 1;
    QTest::newRow("cancelled from outside: cancelled, not blamed on the printer")
        << Steps{answer(500, State::Waiting),
                 answer(1000, State::Cancelled, {u"job-canceled-by-user"_s})}
        << minute << halfHour << QStringList{u"Cancelled Q []"_s} << 2;
    QTest::newRow("known, then forgotten (PreserveJobHistory No): never called cancelled")
        << Steps{answer(500, State::Waiting), answer(1000, State::Gone)} << minute << halfHour
        << QStringList{} << 2;
    QTest::newRow("forgotten before the first answer: no failure either")
        << Steps{answer(500, State::Gone)} << minute << halfHour << QStringList{} << 1;
    QTest::newRow("failing backend, retry-job: told at once with the printer's message")
        << Steps{answer(500, State::Printing), answer(1000, State::Held, {}, {}, Jam),
                 answer(2000, State::Held, {}, {}, Jam), answer(9000, State::Printed)}
        << minute << halfHour
        << QStringList{u"StillWaiting Q [] paper jam"_s, u"PrintedAfterAll Q []"_s} << 4;
    QTest::newRow("printer error while printing: told at once, again when it changes")
        << Steps{answer(500, State::Printing, {}, {u"media-jam-error"_s}),
                 answer(1000, State::Printing, {}, {u"media-jam-error"_s}),
                 answer(2000, State::Printing, {}, {u"media-empty-error"_s}),
                 answer(3000, State::Printed)}
        << minute << halfHour
        << QStringList{u"StillPrinting Q [media-jam-error]"_s,
                       u"StillPrinting Q [media-empty-error]"_s, u"PrintedAfterAll Q []"_s}
        << 4;
    QTest::newRow("a printer that says what it prints is no trouble")
        << Steps{answer(500, State::Printing, {}, {}, u"printing"_s), answer(2000, State::Printed)}
        << minute << halfHour << QStringList{} << 2;
    QTest::newRow("silent for three polls, printed after all")
        << Steps{failure(500, F::Silent), failure(6000, F::Silent), failure(12000, F::Silent),
                 failure(20000, F::Silent), answer(28000, State::Printed)}
        << minute << halfHour << QStringList{u"NotFollowed Q []"_s, u"PrintedAfterAll Q []"_s} << 5;
    QTest::newRow("absent, wrong, refused: not followed once, then not printed")
        << Steps{failure(500, F::Absent), failure(1000, F::Wrong), failure(2000, F::NotAuthorized),
                 failure(3000, F::Wrong), answer(4000, State::Aborted, {}, {}, Jam)}
        << minute << halfHour << QStringList{u"NotFollowed Q []"_s, u"NotPrinted Q [] paper jam"_s}
        << 5;
    QTest::newRow("two silent polls between answers are not three in a row")
        << Steps{failure(500, F::Silent),  failure(1000, F::Silent), answer(2000, State::Waiting),
                 failure(3000, F::Silent), failure(4000, F::Silent), answer(5000, State::Printed)}
        << minute << halfHour << QStringList{} << 6;
    QTest::newRow("silent at the follow limit: not followed, and no waiting after")
        << Steps{answer(500, State::Waiting), failure(60000, F::Silent),
                 answer(61000, State::Waiting), answer(70000, State::Printed)}
        << minute << halfHour << QStringList{u"NotFollowed Q []"_s, u"PrintedAfterAll Q []"_s} << 4;
    QTest::newRow("told it waits, then not printed")
        << Steps{answer(500, State::Waiting), answer(60000, State::Waiting),
                 answer(70000, State::Aborted, {}, {u"media-empty-error"_s})}
        << minute << halfHour
        << QStringList{u"StillWaiting Q []"_s, u"NotPrinted Q [media-empty-error]"_s} << 3;
    QTest::newRow("held for another reason is no stopped queue")
        << Steps{answer(500, State::Held, {u"job-hold-until-specified"_s}),
                 answer(1000, State::Printed)}
        << minute << halfHour << QStringList{} << 2;
    QTest::newRow("past the late limit: no longer followed")
        << Steps{answer(500, State::Waiting), answer(60000, State::Waiting),
                 answer(100000, State::Waiting), answer(130000, State::Waiting)}
        << minute << 120000 << QStringList{u"StillWaiting Q []"_s} << 4;
}

// Each scripted course of a job gives the reports that it should, with the queue and
// the printer's reasons and message, and the job is asked about no more once it ended.
void TestJobFollower::reports() {
    QFETCH(Steps, steps);
    QFETCH(int, followLimitMs);
    QFETCH(int, lateLimitMs);
    QFETCH(QStringList, expected);
    QFETCH(int, requests);

    Harness harness(milliseconds(followLimitMs), 0ms, 0ms, milliseconds(lateLimitMs));
    harness.client.play(steps);
    harness.follower.follow(u"Q"_s, 7);
    QCOMPARE(harness.follower.following(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(harness.follower.following(), 0, 5000);
    QCOMPARE(harness.reports, expected);
    QCOMPARE(harness.client.requests.size(), requests);
    // Nothing more is asked once no job is followed.
    QVERIFY(!harness.follower.polling());
    for (const ScriptedClient::Request &request : harness.client.requests)
        QCOMPARE(request.ids, QList<int>{7});
    QCOMPARE(harness.client.mostOpen, 1);
    QCOMPARE(harness.client.otherCalls, 0);
}

// The wait between polls doubles while no job changes, up to the longest, and starts
// again from the first when one does; the timer waits each of them.
void TestJobFollower::intervalGrowsWhileNothingChanges() {
    Harness harness(1h, 2ms, 8ms);
    Steps steps;
    for (int i = 0; i < 6; ++i)
        steps << answer(i, State::Waiting);
    for (int i = 6; i < 9; ++i)
        steps << answer(i, State::Printing);
    steps << answer(9, State::Printed);
    harness.client.play(steps);
    harness.follower.follow(u"Q"_s, 3);
    QTRY_COMPARE_WITH_TIMEOUT(harness.follower.following(), 0, 10000);

    QList<qint64> intervals;
    for (const ScriptedClient::Request &request : harness.client.requests)
        intervals << request.interval.count();
    QCOMPARE(intervals, (QList<qint64>{2, 4, 8, 8, 8, 8, 8, 2, 4, 8}));
    for (qsizetype i = 1; i < harness.client.requests.size(); ++i) {
        const qint64 gap =
            harness.client.requests[i].atRealMs - harness.client.requests[i - 1].atRealMs;
        QVERIFY2(gap >= intervals[i] - 1, qPrintable(u"poll %1 after %2 ms"_s.arg(i).arg(gap)));
    }
    QVERIFY(harness.reports.isEmpty());
}

// Fifty jobs are asked about in one request per poll, never two exchanges at once,
// also when jobs are followed while an exchange is under way.
void TestJobFollower::onePollForAllJobs() {
    Harness harness(1h, 0ms, 0ms);
    harness.client.delay = 10ms;
    harness.client.play({answer(0, State::Waiting), answer(1, State::Waiting),
                         answer(2, State::Printing), answer(3, State::Printed)});
    harness.client.onRequest = [&harness](int index) {
        if (index == 0) {
            for (int id = 2; id <= 50; ++id)
                harness.follower.follow(u"Q%1"_s.arg(id), id);
        }
    };
    harness.follower.follow(u"Q1"_s, 1);
    QTRY_COMPARE_WITH_TIMEOUT(harness.follower.following(), 0, 5000);

    QList<int> all;
    for (int id = 1; id <= 50; ++id)
        all << id;
    // The first poll knew only the first job, the rest ran their course together.
    QCOMPARE(harness.client.requests.size(), 4);
    QCOMPARE(harness.client.requests[0].ids, QList<int>{1});
    for (qsizetype i = 1; i < harness.client.requests.size(); ++i)
        QCOMPARE(harness.client.requests[i].ids, all);
    QCOMPARE(harness.client.mostOpen, 1);
    QVERIFY(harness.reports.isEmpty());
}

void TestJobFollower::nothingRunsWithoutJobs() {
    Harness harness(1h, 0ms, 0ms);
    harness.client.play({answer(0, State::Printed)});
    QVERIFY(!harness.follower.polling());
    // A job of no number is nothing to follow either.
    harness.follower.follow(u"Q"_s, 0);
    QCOMPARE(harness.follower.following(), 0);
    QVERIFY(!harness.follower.polling());
    QCOMPARE(harness.client.requests.size(), 0);
    QVERIFY(harness.client.subscriptions.isEmpty());
}

// What the follower keeps between answers starts afresh for a job followed after
// the last one ended: its wait, its count of silent polls and its limits.
void TestJobFollower::secondJobAfterTheFirstEnded() {
    Harness harness(10000ms, 1ms, 4ms, 20000ms);
    using F = cups::Failure;
    // The first job: the scheduler goes silent and stays so past the late limit.
    harness.client.play({answer(100, State::Waiting), failure(1000, F::Silent),
                         failure(2000, F::Silent), failure(3000, F::Silent),
                         failure(25000, F::Silent)});
    harness.follower.follow(u"A"_s, 1);
    QTRY_COMPARE_WITH_TIMEOUT(harness.follower.following(), 0, 5000);
    QCOMPARE(harness.reports, QStringList{u"NotFollowed A []"_s});
    const qsizetype first = harness.client.requests.size();
    QCOMPARE(first, 5);
    QCOMPARE(harness.client.requests.last().interval, 4ms);

    // The second, followed later: one silent poll is no reason to give it up, and its
    // follow limit counts from its own start.
    harness.client.requests.clear();
    harness.reports.clear();
    harness.client.play({failure(26000, F::Silent), answer(27000, State::Waiting),
                         answer(34000, State::Printing), answer(37000, State::Printing),
                         answer(38000, State::Printed)});
    harness.follower.follow(u"B"_s, 2);
    QTRY_COMPARE_WITH_TIMEOUT(harness.follower.following(), 0, 5000);
    QCOMPARE(harness.reports, (QStringList{u"StillPrinting B []"_s, u"PrintedAfterAll B []"_s}));
    QCOMPARE(harness.client.requests.size(), 5);
    QCOMPARE(harness.client.requests.first().interval, 1ms);
    QCOMPARE(harness.client.requests.first().ids, QList<int>{2});
}

// A reporter that ends the follower in the middle of an answer's reports ends it
// there, and its exchange under way with it.
void TestJobFollower::reporterMayEndTheFollower() {
    ScriptedClient client;
    client.play({answer(0, State::Aborted)});
    QPointer<JobFollower> follower = new JobFollower(client);
    follower->setLimits(1h, 0ms, 0ms);
    int reports = 0;
    follower->setReporter([&](const PrintReport &) {
        ++reports;
        delete follower.data();
    });
    follower->follow(u"Q1"_s, 1);
    follower->follow(u"Q2"_s, 2);
    QTRY_VERIFY_WITH_TIMEOUT(follower.isNull(), 5000);
    QCOMPARE(reports, 1);
    QCOMPARE(client.requests.size(), 1);

    // Destroyed with an exchange under way, it abandons that exchange.
    client.delay = 1h;
    auto *waiting = new JobFollower(client);
    waiting->setLimits(1h, 0ms, 0ms);
    waiting->follow(u"Q"_s, 3);
    QTRY_COMPARE_WITH_TIMEOUT(client.open, 1, 5000);
    delete waiting;
    QCOMPARE(client.open, 0);
    QCOMPARE(client.requests.size(), 2);
}

void TestJobFollower::events_data() {
    QTest::addColumn<EventSteps>("steps");
    QTest::addColumn<bool>("unconfirmed");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("jobRequests");

    using K = cups::Event::Kind;
    const cups::JobStatus forgotten;
    QTest::newRow("printed at once and forgotten (PreserveJobHistory No): nothing to say")
        << EventSteps{{100, {jobEvent(K::JobCompleted, State::Printed)}, forgotten}} << false
        << QStringList{} << 0;
    QTest::newRow("slow printer, forgotten after it printed, unconfirmed: printed after all")
        << EventSteps{{100, {}, status(State::Printing)},
                      {2000, {}, forgotten},
                      {4000, {jobEvent(K::JobCompleted, State::Printed)}, forgotten}}
        << true << QStringList{u"PrintedAfterAll Q []"_s} << 1;
    QTest::newRow("forgotten with no event at all: never failed nor cancelled")
        << EventSteps{{100, {}, status(State::Waiting)},
                      {1000, {jobEvent(K::JobStateChanged, State::Printing)}, forgotten},
                      {2000, {}, forgotten}}
        << false << QStringList{} << 3;
    QTest::newRow("jam under retry-job: told at once with the printer's words")
        << EventSteps{{100, {}, status(State::Printing)},
                      {1500,
                       {jobEvent(K::JobStateChanged, State::Held)},
                       status(State::Held, {}, u"paper jam"_s)},
                      {3000, {}, status(State::Held, {}, u"paper jam"_s)},
                      {9000, {jobEvent(K::JobCompleted, State::Printed)}, forgotten}}
        << false << QStringList{u"StillWaiting Q [] paper jam"_s, u"PrintedAfterAll Q []"_s} << 2;
    QTest::newRow("printer error reason: told at once, its job asked for the words")
        << EventSteps{{100, {}, status(State::Printing)},
                      {1000,
                       {printerEvent({u"media-jam-error"_s})},
                       status(State::Printing, {u"media-jam-error"_s}, u"Jam in tray 1"_s)},
                      {2000,
                       {printerEvent({u"media-jam-error"_s})},
                       status(State::Printing, {u"media-jam-error"_s}, u"Jam in tray 1"_s)},
                      {5000, {jobEvent(K::JobCompleted, State::Printed)}, forgotten}}
        << false
        << QStringList{u"StillPrinting Q [media-jam-error] Jam in tray 1"_s,
                       u"PrintedAfterAll Q []"_s}
        << 2;
    QTest::newRow("aborted and forgotten: not printed, with the reasons of its event")
        << EventSteps{{100, {}, status(State::Printing, {}, u"paper jam"_s)},
                      {900,
                       {jobEvent(K::JobCompleted, State::Aborted, {u"media-jam-error"_s})},
                       forgotten}}
        << false << QStringList{u"NotPrinted Q [media-jam-error] paper jam"_s} << 2;
    QTest::newRow("aborted: not printed, with the printer's words asked after the event")
        << EventSteps{{100, {}, status(State::Printing)},
                      {900,
                       {jobEvent(K::JobCompleted, State::Aborted)},
                       status(State::Aborted, {}, u"paper jam"_s)}}
        << false << QStringList{u"NotPrinted Q [] paper jam"_s} << 2;
    // Past the scheduler's MaxEvents the oldest are dropped: the events of job 7 are lost
    // here, and only another job's is left.
    cups::Event otherJob = jobEvent(K::JobStateChanged, State::Printing);
    otherJob.jobId = 8;
    QTest::newRow("events lost: the job is asked where it stands")
        << EventSteps{{100, {}, status(State::Printing)}, {900, {otherJob}, status(State::Printed)}}
        << true << QStringList{u"PrintedAfterAll Q []"_s} << 2;
    QTest::newRow("cancelled from outside: its event says so")
        << EventSteps{{100, {}, status(State::Waiting)},
                      {900, {jobEvent(K::JobCompleted, State::Cancelled)}, forgotten}}
        << false << QStringList{u"Cancelled Q []"_s} << 1;
}

// With the scheduler's events, a job's end is the one that its event tells, a job that
// is forgotten is never called failed, and the printer's trouble is told at once.
void TestJobFollower::events() {
    QFETCH(EventSteps, steps);
    QFETCH(bool, unconfirmed);
    QFETCH(QStringList, expected);
    QFETCH(int, jobRequests);
    const bool lossy = QByteArray(QTest::currentDataTag()).startsWith("events lost");

    Harness harness(60000ms, 0ms, 0ms);
    ScriptedClient &client = harness.client;
    client.offered = cups::Subscription{cups::Failure::None, 1, 3600s};
    int current = 0;
    client.events = [&](int index) {
        current = std::min<int>(index, int(steps.size()) - 1);
        const EventStep &step = steps.at(current);
        client.nowMs = std::max(client.nowMs, step.atMs);
        cups::NotificationsAnswer answer;
        if (index < steps.size()) {
            for (cups::Event event : step.events) {
                event.subscriptionId = 1;
                event.sequence = index + 1 + (lossy ? 1 : 0);
                answer.events << event;
            }
        }
        return answer;
    };
    client.script = [&](int, const QList<int> &ids) {
        cups::JobsAnswer answer;
        for (int id : ids)
            answer.jobs.insert(id, steps.at(current).status);
        return answer;
    };
    bool ready = false;
    harness.follower.prepare(u"Q"_s, [&] { ready = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ready, 5000);
    harness.follower.follow(u"Q"_s, 7, unconfirmed);
    QTRY_COMPARE_WITH_TIMEOUT(harness.follower.following(), 0, 5000);
    QVERIFY(!harness.follower.polling());
    const QStringList reports = unconfirmed ? harness.reports : harness.reports;
    QCOMPARE(reports, expected);
    QCOMPARE(client.subscriptions, QStringList{QString()}); // the scheduler's, for all queues
    // The job's state is asked only where an event or its start wants it: never in
    // every poll.
    QVERIFY2(client.requests.size() <= jobRequests + 1,
             qPrintable(QString::number(client.requests.size())));
    QCOMPARE(client.mostOpen, 1);
}

// A thousand jobs on two queues: each poll is one request for the events of both, from
// one subscription, and
// the jobs themselves are asked once, as they start, and then only where an event
// says something changed.
void TestJobFollower::oneEventRequestForAThousandJobs() {
    Harness harness(1h, 0ms, 0ms);
    ScriptedClient &client = harness.client;
    client.offered = cups::Subscription{cups::Failure::None, 1, 0s};
    client.events = [&](int index) {
        cups::NotificationsAnswer answer;
        if (index == 3) { // job 500 starts printing
            cups::Event event = jobEvent(cups::Event::Kind::JobStateChanged, State::Printing);
            event.jobId = 500;
            event.subscriptionId = 1;
            event.sequence = 1;
            answer.events << event;
        }
        if (index == 6) { // and everyone ends
            for (int id = 1; id <= 1000; ++id) {
                cups::Event event = jobEvent(cups::Event::Kind::JobCompleted, State::Printed);
                event.jobId = id;
                event.subscriptionId = 1;
                event.sequence = 2 + id;
                answer.events << event;
            }
        }
        return answer;
    };
    client.script = [](int, const QList<int> &ids) {
        cups::JobsAnswer answer;
        for (int id : ids)
            answer.jobs.insert(id, cups::JobStatus{State::Waiting, {}, {}, {}});
        return answer;
    };
    for (int id = 1; id <= 1000; ++id)
        harness.follower.follow(id % 2 ? u"A"_s : u"B"_s, id);
    QTRY_COMPARE_WITH_TIMEOUT(harness.follower.following(), 0, 5000);
    QCOMPARE(client.subscriptions, QStringList{QString()}); // one for both queues
    QCOMPARE(client.notificationRequests, 7);
    // Asked: all of them at the start, job 500 after its event.
    QCOMPARE(client.requests.size(), 2);
    QCOMPARE(client.requests.at(0).ids.size(), 1000);
    QCOMPARE(client.requests.at(1).ids, QList<int>{500});
    QVERIFY(harness.reports.isEmpty());
}

// What the queue's events last said is the queue's, whatever jobs are followed on it:
// a queue started again in the answer where its only job ended, and stopped again under
// the next job, tells the next job at once.
void TestJobFollower::queueStoppedAgainUnderTheNextJob() {
    Harness harness(1h, 0ms, 0ms);
    ScriptedClient &client = harness.client;
    client.offered = cups::Subscription{cups::Failure::None, 1, 0s};
    const auto queueEvent = [](const QString &reason, bool stopped) {
        cups::Event event = printerEvent({reason});
        event.printerStopped = stopped;
        return event;
    };
    cups::Event cancelled = jobEvent(cups::Event::Kind::JobCompleted, State::Cancelled);
    cancelled.jobId = 6;
    // The events of each poll: job 6 in the stopped queue; job 6 cancelled from outside
    // and the queue started; job 7 followed, held; the queue stopped again.
    const QList<QList<cups::Event>> polls{{queueEvent(u"paused"_s, true)},
                                          {cancelled, queueEvent(u"none"_s, false)},
                                          {},
                                          {queueEvent(u"paused"_s, true)}};
    int current = 0;
    int sequence = 0;
    client.events = [&](int index) {
        current = index;
        cups::NotificationsAnswer answer;
        for (cups::Event event : polls.value(index)) {
            event.subscriptionId = 1;
            event.sequence = ++sequence;
            answer.events << event;
        }
        return answer;
    };
    client.script = [&](int, const QList<int> &ids) {
        const bool stopped = current == 0 || current >= 3;
        client.lastQueue = {stopped, {stopped ? u"paused"_s : u"none"_s}, {}};
        cups::JobsAnswer answer;
        for (int id : ids)
            answer.jobs.insert(id, {id == 6 ? State::Waiting : State::Held, {}, {}, {}});
        return answer;
    };
    bool ready = false;
    harness.follower.prepare(u"Q"_s, [&] { ready = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ready, 5000);
    harness.follower.follow(u"Q"_s, 6);
    QTRY_COMPARE_WITH_TIMEOUT(harness.follower.following(), 0, 5000);
    QCOMPARE(harness.reports,
             (QStringList{u"WaitsInStoppedQueue Q [paused]"_s, u"Cancelled Q []"_s}));

    harness.follower.follow(u"Q"_s, 7);
    QTRY_COMPARE_WITH_TIMEOUT(harness.reports.size(), 3, 5000);
    QCOMPARE(harness.reports.last(), u"WaitsInStoppedQueue Q [paused]"_s);
    QVERIFY(client.notificationRequests > 3);
}

void TestJobFollower::idleOnceNothingIsLeft_data() {
    QTest::addColumn<QList<int>>("endsAt"); // the poll at which job 1, 2, ... ends
    QTest::addColumn<bool>("followOnReport");
    QTest::newRow("one job") << QList<int>{1} << false;
    QTest::newRow("three jobs, ending polls apart") << QList<int>{1, 4, 2} << false;
    QTest::newRow("the last one's report follows another job") << QList<int>{2} << true;
}

// The idle handler is called once nothing is left to follow, and only then: not while a
// job is left, nor before the reports of the last poll are out (a reporter may follow
// another job).
void TestJobFollower::idleOnceNothingIsLeft() {
    QFETCH(QList<int>, endsAt);
    QFETCH(bool, followOnReport);
    constexpr int Another = 99;
    Harness harness(1h, 0ms, 0ms);
    ScriptedClient &client = harness.client;
    client.script = [endsAt, followOnReport](int index, const QList<int> &ids) {
        cups::JobsAnswer answer;
        for (int id : ids) {
            State state = State::Printed; // the other job
            if (id != Another && index < endsAt.at(id - 1))
                state = State::Waiting;
            else if (id != Another && followOnReport)
                state = State::Aborted; // told, and its reporter follows the other job
            answer.jobs.insert(id, {state, {}, {}, {}});
        }
        return answer;
    };
    QList<int> leftAtIdle;
    harness.follower.setIdleHandler([&] {
        leftAtIdle << harness.follower.following() + harness.follower.abandonedHandovers();
    });
    harness.follower.setReporter([&](const PrintReport &report) {
        harness.reports << describe(report);
        if (followOnReport)
            harness.follower.follow(u"Q"_s, Another);
    });
    for (int id = 1; id <= endsAt.size(); ++id)
        harness.follower.follow(u"Q"_s, id);
    QTRY_VERIFY_WITH_TIMEOUT(!leftAtIdle.isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!harness.follower.polling(), 5000);

    QCOMPARE(leftAtIdle, QList<int>{0});
    QCOMPARE(harness.reports.size(), followOnReport ? endsAt.size() : 0);
    const int lastPoll = *std::max_element(endsAt.begin(), endsAt.end());
    QCOMPARE(client.requests.size(), lastPoll + (followOnReport ? 2 : 1));
    if (followOnReport)
        QCOMPARE(client.requests.last().ids, QList<int>{Another});
}

// Bytes that the allocator has handed out and not yet had back.
qint64 heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

void TestJobFollower::tablesLetGoOfEndedJobs_data() {
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("left"); // still waiting at the end, the last ones followed
    QTest::newRow("all 3000 ended") << 3000 << 0;
    QTest::newRow("3000, 2990 of them ended") << 3000 << 10;
    QTest::newRow("all 300 ended") << 300 << 0;
}

// What the follower holds for the jobs that ended is given back, not kept at the most it
// ever followed: a day of prints to a slow queue follows hundreds of jobs at once, and
// the process would keep that much memory to its end.
void TestJobFollower::tablesLetGoOfEndedJobs() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's allocator keeps its own accounts, which mallinfo2 does not see");
#endif
    QFETCH(int, jobs);
    QFETCH(int, left);
    Harness harness(1h, 0ms, 0ms);
    ScriptedClient &client = harness.client;
    // One job followed to its end first, so that what following costs once (its timer,
    // the first answers) is held already.
    client.play({answer(0, State::Printed)});
    harness.follower.follow(u"Q"_s, jobs + 1);
    QTRY_COMPARE_WITH_TIMEOUT(harness.follower.following(), 0, 5000);

    // Then every job waits at the first poll, and all but the last `left` print by the next.
    const int lastEnded = jobs - left;
    client.requests = {};
    client.script = [lastEnded](int index, const QList<int> &ids) {
        cups::JobsAnswer answer;
        for (int id : ids) {
            const bool ends = index > 0 && id <= lastEnded;
            answer.jobs.insert(id, {ends ? State::Printed : State::Waiting, {}, {}, {}});
        }
        return answer;
    };
    const qint64 before = heapInUse();
    for (int id = 1; id <= jobs; ++id)
        harness.follower.follow(u"Q"_s, id);
    QTRY_COMPARE_WITH_TIMEOUT(harness.follower.following(), left, 5000);
    QCOMPARE_GE(client.requests.size(), 2);
    client.requests = {};
    const qint64 kept = heapInUse() - before;

    // The jobs left are held as a job is (a few hundred bytes each); a table kept at its
    // largest would hold that much for every job it followed.
    const qint64 allowed = 8 * 1024 + left * 512;
    QVERIFY2(kept <= allowed,
             qPrintable(
                 u"%1 bytes kept after %2 jobs, %3 of them left"_s.arg(kept).arg(jobs).arg(left)));
    QVERIFY(harness.reports.isEmpty());
}

// A handover given up without its job's id: once the scheduler answers again, the job
// that carries its mark is cancelled, and no other job, not even one of the same name.
void TestJobFollower::abandonedHandoverCancelledByItsMark() {
    Harness harness(1h, 0ms, 0ms);
    ScriptedClient &client = harness.client;
    const auto ownJob = [](int id, QString mark) {
        return cups::OwnJob{id, u"Q"_s, u"Kvitto"_s, State::Held, {u"job-incoming"_s}, mark};
    };
    client.own = [&](int index) {
        cups::OwnJobsAnswer answer;
        if (index < 2) { // the scheduler is stopped
            answer.failure = cups::Failure::Silent;
        } else if (index == 2) { // resumed, our Create-Job not read yet
            answer.jobs = {ownJob(40, u"zother"_s), ownJob(41, {})};
        } else {
            answer.jobs = {ownJob(40, u"zother"_s), ownJob(41, {}), ownJob(42, u"zours"_s)};
        }
        return answer;
    };
    harness.follower.abandoned(u"Q/kopia"_s, u"zours"_s);
    QCOMPARE(harness.follower.abandonedHandovers(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(harness.follower.abandonedHandovers(), 0, 5000);
    QCOMPARE(client.cancelled, QList<int>{42});
    QCOMPARE(client.ownRequests, 4);
    QVERIFY(!harness.follower.polling());
    QVERIFY(harness.reports.isEmpty());

    // One that never made a job is looked for until the limit after the scheduler
    // answered, then no longer.
    client.cancelled.clear();
    client.ownRequests = 0;
    client.own = [&](int) {
        client.nowMs += 30000;
        return cups::OwnJobsAnswer{};
    };
    harness.follower.abandoned(u"Q"_s, u"znever"_s);
    QTRY_COMPARE_WITH_TIMEOUT(harness.follower.abandonedHandovers(), 0, 5000);
    QVERIFY(client.cancelled.isEmpty());
    QCOMPARE(client.ownRequests, 5); // 30 s after the first answer, then 120 s on
    QVERIFY(!harness.follower.polling());
}

QTEST_GUILESS_MAIN(TestJobFollower)
#include "tst_jobfollower.moc"
