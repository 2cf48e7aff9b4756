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
// window and at almost no cost: one timer on this object's thread and one request to
// the scheduler per poll for all jobs together (Client::jobs). The interval starts at
// FirstInterval and doubles while no job changes, up to LongestInterval; a change
// starts it again from the first. With no job to follow nothing runs.
//
// A job that is printed says nothing, unless the person was told before that it had
// not been printed yet. Otherwise each job gives reports, on this object's thread:
//  - its queue is paused or its printer stopped: the receipt waits in the queue
//    (JobWaitsInStoppedQueue), once;
//  - the printer stopped or aborted it (JobNotPrinted), or it was cancelled from
//    outside (JobCancelled), with the printer's reasons and message where it gives any;
//  - still waiting or still printing when FollowLimit has passed (JobStillWaiting,
//    JobStillPrinting); such a job is followed on, for up to LateLimit, and reports
//    JobPrintedAfterAll once it has printed, or its failure;
//  - the scheduler stopped answering (JobNotFollowed): for three polls in a row, or
//    when the follow limit passes; the job is asked about on, at LongestInterval, and
//    its end is still reported if it comes. A job that the scheduler does not know from
//    its first answer on is not followed either; one that it knew and then forgot was
//    cancelled (the queue was removed).
// A job that has ended, or is past LateLimit, is no longer followed.
class JobFollower final : public QObject {
public:
    using Reporter = std::function<void(const PrintReport &)>;

    explicit JobFollower(cups::Client &client, QObject *parent = nullptr);
    ~JobFollower() override;

    void setReporter(Reporter reporter);
    void setLimits(std::chrono::milliseconds followLimit, std::chrono::milliseconds firstInterval,
                   std::chrono::milliseconds longestInterval);

    // How long a job that is still waiting or printing past the follow limit is
    // followed on for its end (LateLimit unless set). For tests.
    void setLateLimit(std::chrono::milliseconds lateLimit);
    // The clock that the limits are measured on (the steady clock unless set). For
    // tests, which move time on by the answer.
    void setClock(std::function<std::chrono::steady_clock::time_point()> now);

    // `unconfirmed`: the person was told that the job may not print (its document was
    // not confirmed); its printing is then reported too (JobPrintedAfterAll).
    void follow(const QString &queue, int jobId, bool unconfirmed = false);
    // Jobs still being followed.
    int following() const;
    // The wait before the next poll, as it stands after the last answer (or the last
    // job followed).
    std::chrono::milliseconds pollInterval() const;

    static constexpr std::chrono::milliseconds FollowLimit{60000};
    static constexpr std::chrono::milliseconds LateLimit{30 * 60000};
    static constexpr std::chrono::milliseconds FirstInterval{500};
    static constexpr std::chrono::milliseconds LongestInterval{8000};

private:
    struct Private;
    Private *d;
};

} // namespace zelvur
