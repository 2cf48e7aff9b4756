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
//  - the scheduler stopped answering (JobNotFollowed).
class JobFollower final : public QObject {
public:
    using Reporter = std::function<void(const PrintReport &)>;

    explicit JobFollower(cups::Client &client, QObject *parent = nullptr);
    ~JobFollower() override;

    void setReporter(Reporter reporter);
    void setLimits(std::chrono::milliseconds followLimit, std::chrono::milliseconds firstInterval,
                   std::chrono::milliseconds longestInterval);

    void follow(const QString &queue, int jobId);
    // Jobs still being followed.
    int following() const;

    static constexpr std::chrono::milliseconds FollowLimit{60000};
    static constexpr std::chrono::milliseconds LateLimit{30 * 60000};
    static constexpr std::chrono::milliseconds FirstInterval{500};
    static constexpr std::chrono::milliseconds LongestInterval{8000};

private:
    struct Private;
    Private *d;
};

} // namespace zelvur
