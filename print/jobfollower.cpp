/*
 * Polls the state of print jobs, each on a thread of its own, and turns the outcome into at most
 * one Swedish message per job. follow() stores a Follow and starts run() on its thread; the result
 * is queued back to the object's thread, where finished() joins the thread, drops the Follow and
 * calls the reporter. The worker threads do not touch the list of follows, so it needs no lock as
 * long as follow() is called on the object's thread.
 */
#include "jobfollower.h"

#include <QMetaObject>

#include <algorithm>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zelvur {

namespace {

using State = cups::JobStatus::State;

JobFollower::Report notPrinted(const QString &queue, const QString &reason) {
    // An empty reason gets a sentence of its own; the general text would end in a colon with
    // nothing after it.
    if (reason.isEmpty()) {
        return {
            u"Kvittot skrevs inte ut på skrivaren %1. Skrivaren avbröt utskriften!!!"_s.arg(queue),
            JobFollower::NotPrintedTitle};
    }
    // Both values go in with one arg() call, so a "%1" inside the queue name or reason stays as it
    // is.
    return {u"Kvittot skrevs inte ut på skrivaren %1: %2!!!"_s.arg(queue, reason),
            JobFollower::NotPrintedTitle};
}

JobFollower::Report waitsInStoppedQueue(const QString &queue, const QString &reason) {
    // Without a reason %2 becomes nothing and the sentence reads on; with one it becomes a space
    // and the reason in parentheses.
    const QString why = reason.isEmpty() ? QString() : u" (%1)"_s.arg(reason);
    return {u"Kvittot väntar i kön på skrivaren %1, som är stoppad%2. Det skrivs ut först när "
            u"skrivaren startas igen!!!"_s.arg(queue, why),
            JobFollower::WaitingTitle};
}

JobFollower::Report stillWaiting(const QString &queue) {
    return {
        u"Kvittot har ännu inte skrivits ut på skrivaren %1 utan väntar kvar i kön!!!"_s.arg(queue),
        JobFollower::WaitingTitle};
}

JobFollower::Report noAnswer(const QString &queue) {
    return {u"Det gick inte att få veta om kvittot skrevs ut på skrivaren %1. %2!!!"_s.arg(
                queue, cups::NoAnswer),
            JobFollower::UnknownTitle};
}

} // namespace

struct JobFollower::Follow {
    Follow(const QString &queue, int jobId, std::chrono::milliseconds limit)
        : queue(queue)
        , jobId(jobId)
        , whole(limit) {}

    const QString queue;
    const int jobId;
    // Shared between two threads: run() reads it on the worker while the destructor may cancel it.
    cups::Limit whole;
    std::thread thread;
};

JobFollower::JobFollower(QObject *parent)
    : QObject(parent) {}

JobFollower::~JobFollower() {
    // All are cancelled before any is joined, so the threads wind down side by side. The joins
    // must come before the members go, because run() still reads them.
    for (const std::unique_ptr<Follow> &follow : m_follows)
        follow->whole.cancel();
    for (const std::unique_ptr<Follow> &follow : m_follows)
        follow->thread.join();
}

void JobFollower::setLimits(std::chrono::milliseconds followLimit,
                            std::chrono::milliseconds answerLimit,
                            std::chrono::milliseconds pollInterval) {
    m_followLimit = followLimit;
    m_answerLimit = answerLimit;
    m_pollInterval = pollInterval;
}

void JobFollower::follow(const QString &queue, int jobId) {
    auto follow = std::make_unique<Follow>(queue, jobId, m_followLimit);
    // The plain pointer stays good when the list grows, since the Follow itself is on the heap and
    // only its owner moves.
    Follow *started = follow.get();
    m_follows.push_back(std::move(follow));
    started->thread = std::thread([this, started] {
        const std::optional<Report> report = run(*started);
        // Queued to this object's thread; dropped with the object if it is gone.
        QMetaObject::invokeMethod(
            this, [this, started, report] { finished(started, report); }, Qt::QueuedConnection);
    });
}

int JobFollower::following() const {
    return int(m_follows.size());
}

// On the follow's own thread.
std::optional<JobFollower::Report> JobFollower::run(Follow &follow) const {
    bool lastAnswered = false;
    while (!follow.whole.over()) {
        cups::Limit request(m_answerLimit, &follow.whole);
        const cups::JobStatus status = cups::jobStatus(follow.queue, follow.jobId, request);
        if (follow.whole.cancelled())
            return std::nullopt;
        // Only the latest poll counts: Waiting, Waiting, Unknown at the limit ends in noAnswer(),
        // not stillWaiting().
        lastAnswered = status.state != State::Unknown;
        switch (status.state) {
        case State::Printed:
            return std::nullopt;
        case State::NotPrinted:
            return notPrinted(follow.queue, status.reason);
        case State::Waiting:
        case State::Printing:
            if (status.queueStopped)
                return waitsInStoppedQueue(follow.queue, status.reason);
            break;
        case State::Unknown:
            break;
        }
        const auto next = std::chrono::steady_clock::now() + m_pollInterval;
        // Sleeps in slices of at most 50 ms, so that a cancel is noticed soon even when the
        // interval is long; an interval of 500 ms takes about ten slices.
        while (!follow.whole.over() && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(m_pollInterval, 50ms));
    }
    if (follow.whole.cancelled())
        return std::nullopt;
    return lastAnswered ? stillWaiting(follow.queue) : noAnswer(follow.queue);
}

void JobFollower::finished(Follow *follow, const std::optional<Report> &report) {
    const auto at = std::find_if(m_follows.begin(), m_follows.end(),
                                 [follow](const auto &f) { return f.get() == follow; });
    if (at == m_follows.end())
        return;
    (*at)->thread.join();
    // Erased before the reporter runs, so following() no longer counts this job and the reporter
    // may itself call follow().
    m_follows.erase(at);
    if (report && m_reporter)
        m_reporter(*report);
}

} // namespace zelvur
