#pragma once

#include "cupsclient.h"

#include <QHash>
#include <QList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace zelvur::testsupport {

// A print system played by the test: every call is answered with what the test
// scripted, after `delay`, on the event loop; an answer left empty is never given, as
// by a print system (or a worker) that does not keep to its limit.
class ScriptedClient final : public cups::Client {
public:
    ScriptedClient() = default;

    std::chrono::milliseconds delay{0};
    // For the polls of followed jobs, where it differs from `delay`.
    std::optional<std::chrono::milliseconds> jobsDelay;
    std::optional<cups::Reach> reachAnswer = cups::Reach{};
    std::optional<cups::Handover> handoverAnswer = cups::Handover{1, {}, {}, {}};
    // Where followed jobs stand; empty: the scheduler never answers.
    std::function<cups::JobsAnswer(const QList<int> &)> jobsAnswer;
    // Where the queues stand; none unless the test says.
    cups::QueuesAnswer queuesAnswer;
    // A subscription to a queue's events: by default none is offered, and jobs are
    // polled. Empty: never answered.
    std::optional<cups::Subscription> subscriptionAnswer = cups::Subscription{};
    // The events since the sequence numbers asked; empty: never answered.
    std::function<cups::NotificationsAnswer(const QList<int> &ids, const QList<int> &next)>
        notificationsAnswer =
            [](const QList<int> &, const QList<int> &) { return cups::NotificationsAnswer{}; };
    // This user's jobs that are not completed; empty: never answered.
    std::function<cups::OwnJobsAnswer()> ownJobsAnswer = [] { return cups::OwnJobsAnswer{}; };
    std::optional<cups::CancelAnswer> cancelAnswer = cups::CancelAnswer{cups::Failure::None, true};

    int reaches = 0;
    QList<cups::Job> submitted;
    int polls = 0;
    int abandoned = 0;
    QStringList subscribed; // queues, as asked
    int notificationPolls = 0;
    int ownJobsPolls = 0;
    QList<int> cancelled; // job ids, as asked
    // Exchanges begun and neither answered nor abandoned yet.
    int open() const { return int(m_pending.size()); }

    Ticket reach(std::function<void(const cups::Reach &)> done) override;
    Ticket submit(const cups::Job &job, std::function<void(const cups::Handover &)> done) override;
    Ticket jobs(const QList<int> &ids, std::function<void(const cups::JobsAnswer &)> done) override;
    Ticket queues(std::function<void(const cups::QueuesAnswer &)> done) override;
    Ticket subscribe(const QString &queue, std::chrono::seconds lease,
                     std::function<void(const cups::Subscription &)> done) override;
    Ticket notifications(const QList<int> &ids, const QList<int> &next,
                         std::function<void(const cups::NotificationsAnswer &)> done) override;
    Ticket ownJobs(std::function<void(const cups::OwnJobsAnswer &)> done) override;
    Ticket cancelJob(const QString &queue, int id,
                     std::function<void(const cups::CancelAnswer &)> done) override;
    void abandon(Ticket ticket) override;

private:
    Ticket later(std::function<void()> answer, bool never, std::chrono::milliseconds after);

    Ticket m_next = 1;
    QHash<Ticket, QTimer *> m_pending;
};

} // namespace zelvur::testsupport
