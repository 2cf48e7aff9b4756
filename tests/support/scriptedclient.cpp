/*
 * Plays the print system's client with timers. Each request counts or records itself, copies the
 * answer scripted at that moment and passes it to later(), which delivers it from the event loop.
 * Changing a script therefore does not affect requests already under way. A ticket stays in the
 * pending map until its answer is delivered or abandon() takes it out.
 */
#include "scriptedclient.h"

namespace zelvur::testsupport {

// Even with a delay of zero the answer waits for the event loop, so the caller holds its ticket
// before `answer` runs.
ScriptedClient::Ticket ScriptedClient::later(std::function<void()> answer, bool never,
                                             std::chrono::milliseconds after) {
    const Ticket ticket = m_next++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    m_pending.insert(ticket, timer);
    connect(timer, &QTimer::timeout, this, [this, ticket, timer, answer = std::move(answer)] {
        // The ticket goes before the answer runs, so a callback that abandons it finds nothing and
        // is not counted.
        m_pending.remove(ticket);
        // Deleting the timer at once would destroy this lambda, which its connection owns, while
        // it is still running.
        timer->deleteLater();
        answer();
    });
    // An unanswered request keeps its idle timer in the map, so it can still be abandoned and
    // counted.
    if (!never)
        timer->start(after);
    return ticket;
}

ScriptedClient::Ticket ScriptedClient::reach(std::function<void(const cups::Reach &)> done) {
    ++reaches;
    const std::optional<cups::Reach> answer = reachAnswer;
    // Dereferencing is sound because an empty answer makes the request one that never fires.
    return later([done, answer] { done(*answer); }, !answer, delay);
}

ScriptedClient::Ticket ScriptedClient::submit(const cups::Job &job,
                                              std::function<void(const cups::Handover &)> done) {
    submitted.append(job);
    const std::optional<cups::Handover> answer = handoverAnswer;
    return later([done, answer] { done(*answer); }, !answer, delay);
}

ScriptedClient::Ticket ScriptedClient::jobs(const QList<int> &ids,
                                            std::function<void(const cups::JobsAnswer &)> done) {
    ++polls;
    const auto answer = jobsAnswer;
    // The function is copied now but called at delivery, so whatever state it reads is that of the
    // later moment. jobsDelay, when set, replaces the general delay.
    return later([done, answer, ids] { done(answer(ids)); }, !answer, jobsDelay.value_or(delay));
}

ScriptedClient::Ticket
ScriptedClient::queues(std::function<void(const cups::QueuesAnswer &)> done) {
    const cups::QueuesAnswer answer = queuesAnswer;
    // Unlike the other requests, this one cannot be left unanswered.
    return later([done, answer] { done(answer); }, false, jobsDelay.value_or(delay));
}

ScriptedClient::Ticket
ScriptedClient::subscribe(const QString &queue, std::chrono::seconds,
                          std::function<void(const cups::Subscription &)> done) {
    subscribed.append(queue);
    const std::optional<cups::Subscription> answer = subscriptionAnswer;
    return later([done, answer] { done(*answer); }, !answer, delay);
}

ScriptedClient::Ticket
ScriptedClient::notifications(const QList<int> &ids, const QList<int> &next,
                              std::function<void(const cups::NotificationsAnswer &)> done) {
    ++notificationPolls;
    const auto answer = notificationsAnswer;
    return later([done, answer, ids, next] { done(answer(ids, next)); }, !answer,
                 jobsDelay.value_or(delay));
}

ScriptedClient::Ticket
ScriptedClient::ownJobs(std::function<void(const cups::OwnJobsAnswer &)> done) {
    ++ownJobsPolls;
    const auto answer = ownJobsAnswer;
    return later([done, answer] { done(answer()); }, !answer, jobsDelay.value_or(delay));
}

ScriptedClient::Ticket
ScriptedClient::cancelJob(const QString &, int id,
                          std::function<void(const cups::CancelAnswer &)> done) {
    cancelled.append(id);
    const std::optional<cups::CancelAnswer> answer = cancelAnswer;
    return later([done, answer] { done(*answer); }, !answer, delay);
}

void ScriptedClient::abandon(Ticket ticket) {
    // A ticket already answered or abandoned yields null and leaves the count alone.
    if (QTimer *timer = m_pending.take(ticket)) {
        ++abandoned;
        timer->deleteLater();
    }
}

} // namespace zelvur::testsupport
