#include "jobfollower.h"

#include <QList>
#include <QPointer>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

using Clock = std::chrono::steady_clock;
using State = cups::JobStatus::State;
using std::chrono::milliseconds;

// Polls in a row that the scheduler does not answer, after which its jobs count as
// no longer followed.
constexpr int UnansweredPolls = 3;

bool isWaiting(State state) {
    return state == State::Waiting || state == State::Held;
}

// Whether a job's own reasons say that its queue stopped: one that was waiting as the
// queue stopped says so in its reasons, one that was printing then in the printer's.
bool stoppedQueueOf(const cups::JobStatus &status) {
    return status.reasons.contains(u"printer-stopped"_s) ||
           status.printerReasons.contains(u"paused"_s);
}

// The queue of "queue/instance".
QString queueName(const QString &queue) {
    return queue.section(u'/', 0, 0);
}

} // namespace

struct JobFollower::Private {
    struct Followed {
        QString queue;
        int id = 0;
        Clock::time_point since;
        State last = State::Waiting; // as a job that was just handed over
        bool seen = false;           // the scheduler has known it
        bool toldStopped = false;    // JobWaitsInStoppedQueue
        bool toldLate = false;       // JobStillWaiting or JobStillPrinting
        bool toldNotFollowed = false;
        bool toldUnconfirmed = false; // by the print, at the handover
        bool ended = false;
        int unanswered = 0; // polls in a row that the scheduler did not answer

        // Whether the person was told that the receipt had not been printed yet.
        bool told() const { return toldStopped || toldLate || toldNotFollowed || toldUnconfirmed; }
    };

    Private(JobFollower &q, cups::Client &client)
        : q(q)
        , client(client) {}

    void arm(milliseconds wait);
    void poll();
    void answered(const cups::JobsAnswer &answer);
    void take(const cups::JobsAnswer &answer, const QHash<QString, cups::QueueState> &queues);
    void read(Followed &job, const cups::JobStatus &status, const cups::QueueState *queue,
              Clock::time_point now, std::vector<PrintReport> &reports) const;
    void silence(Followed &job, Clock::time_point now, std::vector<PrintReport> &reports) const;
    void scheduleAfterAnswer(bool changed, Clock::time_point now);

    JobFollower &q;
    cups::Client &client;
    Reporter reporter;
    milliseconds followLimit = FollowLimit;
    milliseconds firstInterval = FirstInterval;
    milliseconds longestInterval = LongestInterval;
    milliseconds lateLimit = LateLimit;
    std::function<Clock::time_point()> now;

    std::vector<Followed> jobs; // in the order they were followed
    QTimer timer;
    milliseconds interval = FirstInterval;
    bool asking = false; // an exchange is under way: never two at once
    cups::Client::Ticket ticket = 0;
    QList<int> asked;           // the jobs of that exchange
    bool newSinceAsked = false; // a job was followed while it was under way
    int unansweredPolls = 0;    // in a row, for all jobs
};

JobFollower::JobFollower(cups::Client &client, QObject *parent)
    : QObject(parent)
    , d(new Private(*this, client)) {
    d->timer.setSingleShot(true);
    // One timer for every job, at a wait of half a second or more: exact, so that the
    // poll at a job's follow limit is not a few milliseconds early and asked again.
    d->timer.setTimerType(Qt::PreciseTimer);
    connect(&d->timer, &QTimer::timeout, this, [this] { d->poll(); });
}

JobFollower::~JobFollower() {
    if (d->asking)
        d->client.abandon(d->ticket);
    delete d;
}

void JobFollower::setReporter(Reporter reporter) {
    d->reporter = std::move(reporter);
}

void JobFollower::setLimits(std::chrono::milliseconds followLimit,
                            std::chrono::milliseconds firstInterval,
                            std::chrono::milliseconds longestInterval) {
    d->followLimit = followLimit;
    d->firstInterval = firstInterval;
    d->longestInterval = std::max(firstInterval, longestInterval);
    d->interval = std::clamp(d->interval, d->firstInterval, d->longestInterval);
}

void JobFollower::setLateLimit(std::chrono::milliseconds lateLimit) {
    d->lateLimit = lateLimit;
}

void JobFollower::setClock(std::function<std::chrono::steady_clock::time_point()> now) {
    d->now = std::move(now);
}

void JobFollower::follow(const QString &queue, int jobId, bool unconfirmed) {
    if (jobId <= 0 ||
        std::any_of(d->jobs.begin(), d->jobs.end(),
                    [jobId](const Private::Followed &job) { return job.id == jobId; }))
        return;
    Private::Followed job;
    job.queue = queue;
    job.id = jobId;
    job.toldUnconfirmed = unconfirmed;
    job.since = d->now ? d->now() : Clock::now();
    d->jobs.push_back(std::move(job));
    d->interval = d->firstInterval;
    if (d->asking) {
        // Asked about in the next poll, which comes after the first interval again.
        d->newSinceAsked = true;
        return;
    }
    if (!d->timer.isActive() || d->timer.remainingTimeAsDuration() > d->firstInterval)
        d->arm(d->firstInterval);
}

int JobFollower::following() const {
    return int(d->jobs.size());
}

std::chrono::milliseconds JobFollower::pollInterval() const {
    return d->interval;
}

void JobFollower::Private::arm(milliseconds wait) {
    timer.start(std::max(wait, milliseconds(0)));
}

void JobFollower::Private::poll() {
    if (jobs.empty() || asking)
        return;
    asked.clear();
    asked.reserve(qsizetype(jobs.size()));
    for (const Followed &job : jobs)
        asked.append(job.id);
    newSinceAsked = false;
    asking = true;
    ticket = client.jobs(asked, [this](const cups::JobsAnswer &answer) { answered(answer); });
}

void JobFollower::Private::answered(const cups::JobsAnswer &answer) {
    // A job handed to a queue that was paused before it came carries no sign of it:
    // where a job waits without its own word of a stopped queue, the queues are asked
    // as well, in the same poll.
    const bool askQueues = answer.failure == cups::Failure::None &&
                           std::any_of(jobs.begin(), jobs.end(), [&](const Followed &job) {
                               const auto listed = answer.jobs.constFind(job.id);
                               return asked.contains(job.id) && !job.toldStopped &&
                                      listed != answer.jobs.cend() && isWaiting(listed->state) &&
                                      !stoppedQueueOf(*listed);
                           });
    if (!askQueues) {
        take(answer, {});
        return;
    }
    ticket = client.queues([this, answer](const cups::QueuesAnswer &queues) {
        take(answer, queues.failure == cups::Failure::None ? queues.queues
                                                           : QHash<QString, cups::QueueState>());
    });
}

void JobFollower::Private::take(const cups::JobsAnswer &answer,
                                const QHash<QString, cups::QueueState> &queues) {
    asking = false;
    const Clock::time_point at = now ? now() : Clock::now();
    const bool failed = answer.failure != cups::Failure::None;
    unansweredPolls = failed ? unansweredPolls + 1 : 0;

    std::vector<PrintReport> reports;
    bool changed = newSinceAsked;
    for (Followed &job : jobs) {
        if (!asked.contains(job.id))
            continue; // followed while the exchange was under way
        if (failed) {
            ++job.unanswered;
            silence(job, at, reports);
            continue;
        }
        job.unanswered = 0;
        const auto listed = answer.jobs.constFind(job.id);
        if (listed == answer.jobs.cend())
            continue; // left out of this answer: asked about again in the next
        const cups::JobStatus &status = *listed;
        changed = changed || status.state != job.last;
        const auto queue = queues.constFind(queueName(job.queue));
        read(job, status, queue == queues.cend() ? nullptr : &*queue, at, reports);
        job.last = status.state;
    }
    jobs.erase(std::remove_if(
                   jobs.begin(), jobs.end(),
                   [&](const Followed &job) { return job.ended || at - job.since >= lateLimit; }),
               jobs.end());
    scheduleAfterAnswer(changed, at);

    // The reporter may show something, follow another job or end this object.
    const Reporter report = reporter;
    const QPointer<JobFollower> alive(&q);
    for (const PrintReport &one : reports) {
        if (!alive)
            return;
        if (report)
            report(one);
    }
}

void JobFollower::Private::read(Followed &job, const cups::JobStatus &status,
                                const cups::QueueState *queue, Clock::time_point at,
                                std::vector<PrintReport> &reports) const {
    const auto add = [&](PrintReason reason) {
        reports.push_back(
            {reason, job.queue, {}, status.printerReasons, status.printerMessage, false, {}});
    };
    switch (status.state) {
    case State::Printed:
        if (job.told())
            add(PrintReason::JobPrintedAfterAll);
        job.ended = true;
        return;
    case State::Stopped:
    case State::Aborted:
        add(PrintReason::JobNotPrinted);
        job.ended = true;
        return;
    case State::Cancelled:
        add(PrintReason::JobCancelled);
        job.ended = true;
        return;
    case State::Gone:
        // Known before and forgotten now: cancelled with its queue, which the scheduler
        // does when the queue is removed. Never known: nothing can be said of it.
        if (job.seen) {
            add(PrintReason::JobCancelled);
        } else if (!job.toldNotFollowed) {
            reports.push_back({PrintReason::JobNotFollowed, job.queue, {}, {}, {}, false, {}});
        }
        job.ended = true;
        return;
    case State::Waiting:
    case State::Held:
    case State::Printing:
        break;
    }
    job.seen = true;
    // A job waits in a stopped queue, as its own reasons or its queue say; the queue's
    // reasons and message are the printer's where the job carries none.
    if (isWaiting(status.state) && !job.toldStopped &&
        (stoppedQueueOf(status) || (queue && queue->stopped))) {
        PrintReport report{PrintReason::JobWaitsInStoppedQueue,
                           job.queue,
                           {},
                           status.printerReasons,
                           status.printerMessage,
                           false,
                           {}};
        if (queue && report.printerReasons.isEmpty() && report.printerMessage.isEmpty()) {
            report.printerReasons = queue->reasons;
            report.printerMessage = queue->message;
        }
        reports.push_back(report);
        job.toldStopped = true;
    }
    if (at - job.since >= followLimit && !job.told()) {
        add(isWaiting(status.state) ? PrintReason::JobStillWaiting : PrintReason::JobStillPrinting);
        job.toldLate = true;
    }
}

void JobFollower::Private::silence(Followed &job, Clock::time_point at,
                                   std::vector<PrintReport> &reports) const {
    if (job.toldNotFollowed)
        return;
    // At its follow limit without an answer, a job that nothing was said of yet is one
    // that cannot be followed.
    if (job.unanswered >= UnansweredPolls || (at - job.since >= followLimit && !job.told())) {
        reports.push_back({PrintReason::JobNotFollowed, job.queue, {}, {}, {}, false, {}});
        job.toldNotFollowed = true;
    }
}

void JobFollower::Private::scheduleAfterAnswer(bool changed, Clock::time_point at) {
    if (jobs.empty()) {
        interval = firstInterval;
        unansweredPolls = 0;
        return; // nothing runs until a job is followed
    }
    interval = changed ? firstInterval : std::min(interval * 2, longestInterval);
    const bool allLate = std::all_of(jobs.begin(), jobs.end(), [&](const Followed &job) {
        return at - job.since >= followLimit;
    });
    if (allLate || unansweredPolls >= UnansweredPolls)
        interval = longestInterval;
    // A job that reaches its follow limit before the next poll is asked about then.
    milliseconds wait = interval;
    for (const Followed &job : jobs) {
        const auto left = std::chrono::ceil<milliseconds>(job.since + followLimit - at);
        if (left > milliseconds(0))
            wait = std::min(wait, left);
    }
    arm(wait);
}

} // namespace zelvur
