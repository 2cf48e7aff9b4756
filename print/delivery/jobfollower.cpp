#include "jobfollower.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <algorithm>
#include <optional>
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
// A subscription is made anew this long before its lease ends.
constexpr std::chrono::seconds LeaseMargin{60};
// Jobs that the table of jobs followed keeps room for however few are left.
constexpr std::size_t MinimumKept = 16;

bool isWaiting(State state) {
    return state == State::Waiting || state == State::Held;
}

bool isEnd(State state) {
    return state == State::Printed || state == State::Stopped || state == State::Aborted ||
           state == State::Cancelled;
}

// Whether a job's own reasons say that its queue stopped: one that was waiting as the
// queue stopped says so in its reasons, one that was printing then in the printer's.
bool stoppedQueueOf(const cups::JobStatus &status) {
    return status.reasons.contains(u"printer-stopped"_s) ||
           status.printerReasons.contains(u"paused"_s);
}

// The printer's own word that something is wrong, as a key that changes with it; empty
// where it says nothing of the kind. An error reason counts at any state; the printer's
// message only for a job held back or waiting again after it was printing (the retry
// policies), for a printer that prints says what it does in its message too.
QString troubleOf(const cups::JobStatus &status, bool wasPrinting) {
    QStringList errors;
    for (const QString &reason : status.printerReasons) {
        if (reason.endsWith(u"-error"_s))
            errors << reason;
    }
    const bool backAfterPrinting =
        status.state == State::Held || (status.state == State::Waiting && wasPrinting);
    if (errors.isEmpty() && !(backAfterPrinting && !status.printerMessage.trimmed().isEmpty()))
        return {};
    return errors.join(u',') + u'|' + status.printerMessage.trimmed();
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
        bool wasPrinting = false;
        bool toldStopped = false; // JobWaitsInStoppedQueue
        bool toldLate = false;    // JobStillWaiting or JobStillPrinting
        bool toldNotFollowed = false;
        bool toldUnconfirmed = false; // by the print, at the handover
        QString toldTrouble;          // the printer's trouble last told (troubleOf)
        bool ended = false;
        bool wantDetails = false;   // its state is asked in this poll
        bool goneOnce = false;      // not known in one answer while its events are followed
        int unanswered = 0;         // polls in a row that the scheduler did not answer
        QStringList printerReasons; // as last asked
        QString printerMessage;
        // A failed end that an event told, kept until the job is asked for the printer's
        // words (an event carries none); taken as it is where the job is forgotten.
        std::optional<cups::JobStatus> failedEnd;

        // Whether the person was told that the receipt had not been printed yet.
        bool told() const { return toldStopped || toldLate || toldNotFollowed || toldUnconfirmed; }
    };

    // The subscription to the scheduler's events. It is the scheduler's as a whole, not a
    // queue's: CUPS gives a queue's subscription the events of a job only while the job
    // prints, and its printer events of every queue anyway.
    struct Events {
        enum class Sub { None, Asking, Active, NotOffered };
        Sub sub = Sub::None;
        int id = 0;
        int next = 1; // the first event not yet seen
        std::optional<Clock::time_point> renewBy;
        cups::Client::Ticket ticket = 0;
        std::vector<std::function<void()>> waiting; // prepare() callers
    };

    struct Abandoned {
        QString queue;
        QString mark;
        std::optional<Clock::time_point> answeredSince; // the first answer that lacked it
    };

    Private(JobFollower &q, cups::Client &client)
        : q(q)
        , client(client) {}

    Clock::time_point clockNow() const { return now ? now() : Clock::now(); }
    Followed *find(int id);
    bool subscribed() const { return events.sub == Events::Sub::Active; }
    bool hasJobsOn(const QString &queue) const;

    void arm(milliseconds wait);
    void poll();
    void askNotifications();
    void notified(const cups::NotificationsAnswer &answer);
    void heard(const cups::Event &event);
    void askDetails();
    void answered(const cups::JobsAnswer &answer);
    void take(const cups::JobsAnswer &answer, const cups::QueuesAnswer *queues);
    void read(Followed &job, const cups::JobStatus &status, const cups::QueueState *queue,
              Clock::time_point now);
    void gone(Followed &job, const cups::QueuesAnswer *queues);
    void silence(Followed &job, Clock::time_point now);
    void askOwnJobs();
    void ownJobsAnswered(const cups::OwnJobsAnswer &answer);
    void cancelNext();
    void endPoll();
    void scheduleAfterAnswer(Clock::time_point now);
    void subscribe(const QString &queue);
    void subscribed(const cups::Subscription &answer);
    void report(const Followed &job, PrintReason reason, const QStringList &printerReasons = {},
                const QString &printerMessage = {});
    // False where the reporter ended this object.
    bool deliverReports();

    JobFollower &q;
    cups::Client &client;
    Reporter reporter;
    std::function<void()> idleHandler;
    milliseconds followLimit = FollowLimit;
    milliseconds firstInterval = FirstInterval;
    milliseconds longestInterval = LongestInterval;
    milliseconds lateLimit = LateLimit;
    std::function<Clock::time_point()> now;

    std::vector<Followed> jobs; // in the order they were followed
    Events events;
    QHash<QString, QString> printerReasons; // by queue, as its events last said
    std::vector<Abandoned> abandoned;
    struct Found {
        QString queue;
        int id = 0;
        QString mark;
    };
    QList<Found> toCancel; // found in this poll
    QTimer timer;
    milliseconds interval = FirstInterval;
    bool asking = false; // a poll is under way: never two at once
    cups::Client::Ticket ticket = 0;
    QList<int> asked;           // the jobs of this poll's question about jobs
    bool askAll = false;        // the events went unanswered: every job is asked
    bool changed = false;       // something changed in this poll
    bool newSinceAsked = false; // a job was followed while it was under way
    bool pollFailed = false;
    int unansweredPolls = 0; // in a row, for all jobs
    std::vector<PrintReport> reports;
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
    if (d->events.sub == Private::Events::Sub::Asking)
        d->client.abandon(d->events.ticket);
    delete d;
}

void JobFollower::setReporter(Reporter reporter) {
    d->reporter = std::move(reporter);
}

void JobFollower::setIdleHandler(std::function<void()> handler) {
    d->idleHandler = std::move(handler);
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

void JobFollower::prepare(const QString &queue, std::function<void()> ready) {
    using Sub = Private::Events::Sub;
    Private::Events &state = d->events;
    if (state.sub == Sub::Active && state.renewBy && d->clockNow() >= *state.renewBy)
        state.sub = Sub::None; // made anew before it lapses
    if (state.sub == Sub::Active || state.sub == Sub::NotOffered) {
        if (ready)
            ready();
        return;
    }
    if (ready)
        state.waiting.push_back(std::move(ready));
    if (state.sub == Sub::None)
        d->subscribe(queueName(queue));
}

void JobFollower::abandoned(const QString &queue, const QString &mark) {
    if (mark.isEmpty())
        return;
    d->abandoned.push_back({queueName(queue), mark, std::nullopt});
    d->interval = d->firstInterval;
    if (!d->asking &&
        (!d->timer.isActive() || d->timer.remainingTimeAsDuration() > d->firstInterval))
        d->arm(d->firstInterval);
}

int JobFollower::abandonedHandovers() const {
    return int(d->abandoned.size());
}

void JobFollower::follow(const QString &queue, int jobId, bool unconfirmed) {
    if (jobId <= 0 || d->find(jobId))
        return;
    Private::Followed job;
    job.queue = queue;
    job.id = jobId;
    job.toldUnconfirmed = unconfirmed;
    job.since = d->clockNow();
    // Its state as it stands: events tell only of what comes after.
    job.wantDetails = true;
    d->jobs.push_back(std::move(job));
    d->interval = d->firstInterval;
    if (d->events.sub == Private::Events::Sub::None)
        d->subscribe(queueName(queue));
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

bool JobFollower::polling() const {
    return d->asking || d->timer.isActive();
}

std::chrono::milliseconds JobFollower::pollInterval() const {
    return d->interval;
}

JobFollower::Private::Followed *JobFollower::Private::find(int id) {
    const auto found =
        std::find_if(jobs.begin(), jobs.end(), [id](const Followed &job) { return job.id == id; });
    return found == jobs.end() ? nullptr : &*found;
}

bool JobFollower::Private::hasJobsOn(const QString &queue) const {
    return std::any_of(jobs.begin(), jobs.end(), [&](const Followed &job) {
        return !job.ended && queueName(job.queue) == queue;
    });
}

void JobFollower::Private::arm(milliseconds wait) {
    timer.start(std::max(wait, milliseconds(0)));
}

// `queue` is the one a job is about to be handed to; the subscription covers them all.
void JobFollower::Private::subscribe(const QString &queue) {
    Q_UNUSED(queue);
    events.sub = Events::Sub::Asking;
    events.ticket = client.subscribe(
        {}, SubscriptionLease, [this](const cups::Subscription &answer) { subscribed(answer); });
}

void JobFollower::Private::subscribed(const cups::Subscription &answer) {
    Events &state = events;
    state.ticket = 0;
    if (answer.failure != cups::Failure::None) {
        state.sub = Events::Sub::None; // asked again at the end of a poll
    } else if (answer.id <= 0) {
        state.sub = Events::Sub::NotOffered;
    } else {
        state.sub = Events::Sub::Active;
        state.id = answer.id;
        state.next = 1;
        state.renewBy.reset();
        if (answer.lease.count() > 0)
            state.renewBy = clockNow() + std::max(answer.lease - LeaseMargin, answer.lease / 2);
        // What happened before it is asked once.
        for (Followed &job : jobs)
            job.wantDetails = true;
    }
    // Whatever the answer, the handover may go on: without events it is polled.
    const std::vector<std::function<void()>> waiting = std::exchange(state.waiting, {});
    const QPointer<JobFollower> alive(&q);
    for (const auto &ready : waiting) {
        if (!alive)
            return;
        ready();
    }
}

void JobFollower::Private::poll() {
    if ((jobs.empty() && abandoned.empty()) || asking)
        return;
    const Clock::time_point at = clockNow();
    if (subscribed() && events.renewBy && at >= *events.renewBy)
        events.sub = Events::Sub::None;
    asking = true;
    askAll = false;
    changed = false;
    pollFailed = false;
    newSinceAsked = false;
    askNotifications();
}

void JobFollower::Private::askNotifications() {
    const bool any =
        std::any_of(jobs.begin(), jobs.end(), [](const Followed &job) { return !job.ended; });
    if (!subscribed() || !any) {
        askDetails();
        return;
    }
    ticket =
        client.notifications({events.id}, {events.next},
                             [this](const cups::NotificationsAnswer &answer) { notified(answer); });
}

void JobFollower::Private::notified(const cups::NotificationsAnswer &answer) {
    if (answer.failure != cups::Failure::None) {
        askAll = true; // counted as silent with the question about the jobs
        askDetails();
        return;
    }
    if (answer.unknownSubscription) {
        // The scheduler restarted, the lease ran out or the queue was removed: made
        // anew, and what happened meanwhile asked.
        events.sub = Events::Sub::None;
        askAll = true;
    }
    // The scheduler keeps only so many events (MaxEvents): where the first one given is
    // past the one asked for, some were lost, and every job is asked where it stands.
    const int expected = events.next;
    int first = 0;
    for (const cups::Event &event : answer.events) {
        if (!subscribed() || event.subscriptionId != events.id)
            continue;
        first = first ? std::min(first, event.sequence) : event.sequence;
        heard(event);
    }
    if (first > expected)
        askAll = true;
    askDetails();
}

void JobFollower::Private::heard(const cups::Event &event) {
    events.next = std::max(events.next, event.sequence + 1);
    if (event.jobId > 0) {
        Followed *job = find(event.jobId);
        if (!job || job->ended)
            return;
        changed = true;
        job->seen = true;
        if (event.jobState == State::Printing)
            job->wasPrinting = true;
        if (!isEnd(event.jobState)) {
            job->wantDetails = true; // with its printer's words
            return;
        }
        // Its end as the scheduler recorded it, even where it forgets the job next.
        cups::JobStatus status{event.jobState, event.jobReasons, event.printerReasons,
                               job->printerMessage};
        if (status.printerReasons.isEmpty())
            status.printerReasons = job->printerReasons;
        status.printerReasons.removeAll(u"none"_s);
        if (status.state == State::Aborted || status.state == State::Stopped) {
            // Not printed: the printer's words are asked for first, in this poll.
            job->failedEnd = status;
            job->wantDetails = true;
            return;
        }
        read(*job, status, nullptr, clockNow());
        return;
    }
    // A queue's jobs are asked again where its reasons changed. What they were is kept
    // for the queue whether jobs are followed on it or not: a queue started while none
    // was, and stopped again under the next job, is a change.
    if (event.kind != cups::Event::Kind::PrinterStateChanged)
        return;
    const QString key =
        event.printerReasons.join(u',') + (event.printerStopped ? u"|stopped"_s : QString());
    QString &last = printerReasons[event.queue];
    if (key == last)
        return;
    last = key;
    if (!hasJobsOn(event.queue))
        return;
    for (Followed &job : jobs) {
        if (!job.ended && queueName(job.queue) == event.queue) {
            job.wantDetails = true;
            changed = true;
        }
    }
}

void JobFollower::Private::askDetails() {
    const Clock::time_point at = clockNow();
    asked.clear();
    for (Followed &job : jobs) {
        const bool dueLimit = at - job.since >= followLimit && !job.told();
        if (!job.ended && (askAll || job.wantDetails || !subscribed() || dueLimit))
            asked.append(job.id);
    }
    if (asked.isEmpty()) {
        askOwnJobs();
        return;
    }
    ticket = client.jobs(asked, [this](const cups::JobsAnswer &answer) { answered(answer); });
}

void JobFollower::Private::answered(const cups::JobsAnswer &answer) {
    // A job handed to a queue that was paused before it came carries no sign of it,
    // and a job that the scheduler no longer knows may have gone with its queue: the
    // queues are asked as well then, in the same poll.
    const bool askQueues =
        answer.failure == cups::Failure::None &&
        std::any_of(jobs.begin(), jobs.end(), [&](const Followed &job) {
            const auto listed = answer.jobs.constFind(job.id);
            if (!asked.contains(job.id) || listed == answer.jobs.cend())
                return false;
            if (listed->state == State::Gone)
                return job.seen || job.goneOnce;
            return !job.toldStopped && isWaiting(listed->state) && !stoppedQueueOf(*listed);
        });
    if (!askQueues) {
        take(answer, nullptr);
        return;
    }
    ticket = client.queues([this, answer](const cups::QueuesAnswer &queueStates) {
        take(answer, queueStates.failure == cups::Failure::None ? &queueStates : nullptr);
    });
}

void JobFollower::Private::take(const cups::JobsAnswer &answer, const cups::QueuesAnswer *states) {
    const Clock::time_point at = clockNow();
    const bool failed = answer.failure != cups::Failure::None;
    pollFailed = failed;
    for (Followed &job : jobs) {
        if (!asked.contains(job.id) || job.ended)
            continue;
        if (failed && job.failedEnd) {
            read(job, *job.failedEnd, nullptr, at);
            continue;
        }
        if (failed) {
            ++job.unanswered;
            silence(job, at);
            continue;
        }
        job.unanswered = 0;
        const auto listed = answer.jobs.constFind(job.id);
        if (listed == answer.jobs.cend())
            continue; // left out of this answer: asked about again in the next
        job.wantDetails = false;
        const cups::JobStatus &status = *listed;
        if (job.failedEnd && !isEnd(status.state)) {
            read(job, *job.failedEnd, nullptr, at); // forgotten, or not ended as it says yet
            continue;
        }
        if (status.state == State::Gone) {
            gone(job, states);
            continue;
        }
        changed = changed || status.state != job.last;
        const auto queue = states ? states->queues.constFind(queueName(job.queue))
                                  : QHash<QString, cups::QueueState>::const_iterator();
        read(job, status, states && queue != states->queues.cend() ? &*queue : nullptr, at);
        job.last = status.state;
    }
    askOwnJobs();
}

void JobFollower::Private::gone(Followed &job, const cups::QueuesAnswer *states) {
    // Its queue removed: the scheduler cancelled it with the queue.
    if (states && !states->queues.contains(queueName(job.queue))) {
        if (job.seen)
            report(job, PrintReason::JobCancelled);
        job.ended = true;
        return;
    }
    // Its end event may still be on its way: the next poll asks for it once more.
    if (subscribed() && !job.goneOnce) {
        job.goneOnce = true;
        job.wantDetails = true;
        return;
    }
    // Forgotten without an end that the scheduler recorded: it may well have printed,
    // and nothing is said that it did not.
    job.ended = true;
}

void JobFollower::Private::read(Followed &job, const cups::JobStatus &status,
                                const cups::QueueState *queue, Clock::time_point at) {
    job.printerReasons = status.printerReasons;
    job.printerMessage = status.printerMessage;
    switch (status.state) {
    case State::Printed:
        if (job.told())
            report(job, PrintReason::JobPrintedAfterAll);
        job.ended = true;
        return;
    case State::Stopped:
    case State::Aborted:
        report(job, PrintReason::JobNotPrinted, status.printerReasons, status.printerMessage);
        job.ended = true;
        return;
    case State::Cancelled:
        report(job, PrintReason::JobCancelled);
        job.ended = true;
        return;
    case State::Gone:
        return;
    case State::Waiting:
    case State::Held:
    case State::Printing:
        break;
    }
    job.seen = true;
    if (status.state == State::Printing)
        job.wasPrinting = true;
    // A job waits in a stopped queue, as its own reasons or its queue say; the queue's
    // reasons and message are the printer's where the job carries none.
    if (isWaiting(status.state) && !job.toldStopped &&
        (stoppedQueueOf(status) || (queue && queue->stopped))) {
        QStringList reasons = status.printerReasons;
        QString message = status.printerMessage;
        if (queue && reasons.isEmpty() && message.isEmpty()) {
            reasons = queue->reasons;
            message = queue->message;
        }
        report(job, PrintReason::JobWaitsInStoppedQueue, reasons, message);
        job.toldStopped = true;
        return;
    }
    // The printer's trouble, told at once and again as it changes.
    const QString trouble = job.toldStopped ? QString() : troubleOf(status, job.wasPrinting);
    if (!trouble.isEmpty() && trouble != job.toldTrouble) {
        report(job,
               isWaiting(status.state) ? PrintReason::JobStillWaiting
                                       : PrintReason::JobStillPrinting,
               status.printerReasons, status.printerMessage);
        job.toldTrouble = trouble;
        job.toldLate = true;
        return;
    }
    if (at - job.since >= followLimit && !job.told()) {
        report(job,
               isWaiting(status.state) ? PrintReason::JobStillWaiting
                                       : PrintReason::JobStillPrinting,
               status.printerReasons, status.printerMessage);
        job.toldLate = true;
    }
}

void JobFollower::Private::silence(Followed &job, Clock::time_point at) {
    if (job.toldNotFollowed)
        return;
    // At its follow limit without an answer, a job that nothing was said of yet is one
    // that cannot be followed.
    if (job.unanswered >= UnansweredPolls || (at - job.since >= followLimit && !job.told())) {
        report(job, PrintReason::JobNotFollowed);
        job.toldNotFollowed = true;
    }
}

void JobFollower::Private::askOwnJobs() {
    if (abandoned.empty() || pollFailed) {
        endPoll();
        return;
    }
    ticket = client.ownJobs([this](const cups::OwnJobsAnswer &answer) { ownJobsAnswered(answer); });
}

void JobFollower::Private::ownJobsAnswered(const cups::OwnJobsAnswer &answer) {
    if (answer.failure != cups::Failure::None) {
        pollFailed = true;
        endPoll();
        return;
    }
    const Clock::time_point at = clockNow();
    toCancel.clear();
    for (Abandoned &handover : abandoned) {
        // Only the job that carries this handover's own mark: never another receipt's.
        const auto found =
            std::find_if(answer.jobs.cbegin(), answer.jobs.cend(), [&](const cups::OwnJob &job) {
                return job.mark == handover.mark && queueName(job.queue) == handover.queue;
            });
        if (found != answer.jobs.cend())
            toCancel.append({handover.queue, found->id, handover.mark});
        else if (!handover.answeredSince)
            handover.answeredSince = at;
    }
    // Not found for long after the scheduler answered again: the job was never made.
    abandoned.erase(std::remove_if(abandoned.begin(), abandoned.end(),
                                   [&](const Abandoned &handover) {
                                       return handover.answeredSince &&
                                              at - *handover.answeredSince >= AbandonLimit;
                                   }),
                    abandoned.end());
    if (!toCancel.isEmpty())
        changed = true;
    cancelNext();
}

void JobFollower::Private::cancelNext() {
    if (toCancel.isEmpty()) {
        endPoll();
        return;
    }
    const Found found = toCancel.takeFirst();
    ticket =
        client.cancelJob(found.queue, found.id, [this, found](const cups::CancelAnswer &answer) {
            // Cancelled, or ended already: that handover is settled.
            if (answer.failure == cups::Failure::None && answer.ended)
                abandoned.erase(std::remove_if(abandoned.begin(), abandoned.end(),
                                               [&](const Abandoned &handover) {
                                                   return handover.mark == found.mark;
                                               }),
                                abandoned.end());
            cancelNext();
        });
}

void JobFollower::Private::endPoll() {
    asking = false;
    const Clock::time_point at = clockNow();
    unansweredPolls = pollFailed ? unansweredPolls + 1 : 0;
    changed = changed || newSinceAsked;
    jobs.erase(std::remove_if(
                   jobs.begin(), jobs.end(),
                   [&](const Followed &job) { return job.ended || at - job.since >= lateLimit; }),
               jobs.end());
    // A table far below the most it held gives the rest back: hundreds of jobs followed at
    // once (a slow queue on a busy day) would otherwise stay in memory to the end.
    if (jobs.capacity() > MinimumKept && jobs.size() < jobs.capacity() / 4)
        jobs.shrink_to_fit();
    asked = {};
    scheduleAfterAnswer(at);
    if (events.sub == Events::Sub::None && !jobs.empty())
        subscribe(jobs.front().queue);
    if (!deliverReports())
        return;
    // Once the reports are out: the reporter may have followed another job.
    if (jobs.empty() && abandoned.empty() && idleHandler)
        idleHandler();
}

void JobFollower::Private::report(const Followed &job, PrintReason reason,
                                  const QStringList &printerReasons,
                                  const QString &printerMessage) {
    PrintReport one{reason, job.queue, {}, printerReasons, printerMessage, false, {}};
    one.jobId = job.id;
    reports.push_back(std::move(one));
}

bool JobFollower::Private::deliverReports() {
    // The reporter may show something, follow another job or end this object.
    const std::vector<PrintReport> ready = std::exchange(reports, {});
    const Reporter tell = reporter;
    const QPointer<JobFollower> alive(&q);
    for (const PrintReport &one : ready) {
        if (!alive)
            return false;
        if (tell)
            tell(one);
    }
    return bool(alive);
}

void JobFollower::Private::scheduleAfterAnswer(Clock::time_point at) {
    if (jobs.empty() && abandoned.empty()) {
        interval = firstInterval;
        unansweredPolls = 0;
        return; // nothing runs until a job is followed
    }
    interval = changed ? firstInterval : std::min(interval * 2, longestInterval);
    const bool allLate =
        !jobs.empty() && std::all_of(jobs.begin(), jobs.end(), [&](const Followed &job) {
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
