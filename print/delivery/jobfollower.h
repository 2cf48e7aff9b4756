#pragma once

#include "cupsclient.h"
#include "printreason.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace zelvur {

// Follows the jobs that queues have taken until they are printed, without holding the
// window and at almost no cost: one timer on this object's thread, and per poll one
// request for the events of every queue followed, and one more only where it is needed.
//
// Where the scheduler offers it, one subscription to the events of all its queues and
// jobs (pull delivery, Client::subscribe) is made before the first job is handed over
// (prepare), so that no event of that job is missed, and asked with
// Client::notifications. (A queue's own subscription would not do: CUPS gives it the
// events of a job only while the job prints.) A job's end is taken from its event, so a job that
// the scheduler forgets at once (PreserveJobHistory No) still ends as it ended. A job's other
// events and a change of its printer's reasons have its state, its printer's reasons and message
// asked (Client::jobs) in the same poll. Where the scheduler offers no subscription, the jobs
// themselves are asked in every poll (Client::jobs). The interval starts at FirstInterval and
// doubles while no job changes, up to LongestInterval; a change starts it again from the first.
// With nothing to follow nothing runs.
//
// A job that is printed says nothing, unless the person was told before that it had
// not been printed yet. Otherwise each job gives reports, on this object's thread, each
// naming its job (PrintReport::jobId):
//  - its queue is paused or its printer stopped: the receipt waits in the queue
//    (JobWaitsInStoppedQueue);
//  - while it waits or prints, its printer reports an error (a printer-state-reasons
//    keyword ending in -error) or, held back or waiting again after printing, the
//    printer's own message: told at once, with the printer's words (JobStillWaiting,
//    JobStillPrinting), and again when they change;
//  - the printer stopped or aborted it (JobNotPrinted), or it was cancelled from
//    outside (JobCancelled), with the printer's reasons and message where it gives any;
//  - still waiting or still printing, without any reason, when FollowLimit has passed
//    (JobStillWaiting, JobStillPrinting); such a job is followed on, for up to
//    LateLimit, and reports JobPrintedAfterAll once it has printed, or its failure;
//  - the scheduler stopped answering (JobNotFollowed): for three polls in a row, or
//    when the follow limit passes; the job is asked about on, at LongestInterval, and
//    its end is still reported if it comes.
// A job that the scheduler no longer knows without an event of its end was forgotten
// (its end not recorded): it is never reported as failed or cancelled, and only a job
// whose queue was removed counts as cancelled. A job that has ended, or is past
// LateLimit, is no longer followed.
//
// A job whose handover was given up before its id was known (abandoned) is looked for
// by its mark (cups::JobMark) among this user's jobs once the scheduler answers again,
// and cancelled: nothing prints after the person was told that it could not be.
class JobFollower final : public QObject {
public:
    using Reporter = std::function<void(const PrintReport &)>;

    explicit JobFollower(cups::Client &client, QObject *parent = nullptr);
    ~JobFollower() override;

    void setReporter(Reporter reporter);
    // Called when a poll leaves nothing to follow: the last job followed has ended and no
    // abandoned handover is looked for. Not called while any is left.
    void setIdleHandler(std::function<void()> handler);
    void setLimits(std::chrono::milliseconds followLimit, std::chrono::milliseconds firstInterval,
                   std::chrono::milliseconds longestInterval);

    // How long a job that is still waiting or printing past the follow limit is
    // followed on for its end (LateLimit unless set). For tests.
    void setLateLimit(std::chrono::milliseconds lateLimit);
    // The clock that the limits are measured on (the steady clock unless set). For
    // tests, which move time on by the answer.
    void setClock(std::function<std::chrono::steady_clock::time_point()> now);

    // Makes ready to follow the jobs of `queue`: subscribes to its events where the
    // scheduler offers that and no subscription stands yet. `ready` is called once that
    // is answered, or at once when nothing needs asking. Not called when this object
    // ends first.
    void prepare(const QString &queue, std::function<void()> ready);
    // The job that a handover to `queue`, marked `mark` (cups::JobMark), may have made
    // although it was given up without its id: cancelled when found.
    void abandoned(const QString &queue, const QString &mark);
    // Abandoned handovers still looked for.
    int abandonedHandovers() const;

    // `unconfirmed`: the person was told that the job may not print (its document was
    // not confirmed); its printing is then reported too (JobPrintedAfterAll).
    void follow(const QString &queue, int jobId, bool unconfirmed = false);
    // Jobs still being followed.
    int following() const;
    // Whether a poll is under way or waits on the timer: false once nothing is left.
    bool polling() const;
    // The wait before the next poll, as it stands after the last answer (or the last
    // job followed).
    std::chrono::milliseconds pollInterval() const;

    static constexpr std::chrono::milliseconds FollowLimit{60000};
    static constexpr std::chrono::milliseconds LateLimit{30 * 60000};
    static constexpr std::chrono::milliseconds FirstInterval{500};
    static constexpr std::chrono::milliseconds LongestInterval{8000};
    // How long a subscription is asked for; it is made anew before it lapses.
    static constexpr std::chrono::seconds SubscriptionLease{3600};
    // How long an abandoned handover is looked for once the scheduler answers again.
    static constexpr std::chrono::milliseconds AbandonLimit{120000};

private:
    struct Private;
    Private *d;
};

} // namespace zelvur
