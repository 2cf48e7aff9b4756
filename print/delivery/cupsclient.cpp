#include "cupsclient.h"

#include "cupsanswers.h"
#include "cupsexchange.h"
#include "cupsrequests.h"
#include "cupsserver.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>

namespace zelvur::cups {

using namespace detail;

namespace {

// Turns how an exchange ended into the caller's answer, on the client's thread. The
// failure is None when every request was answered.
using Conclude = std::function<void(const Lib *, Failure, const Progress &)>;

// The end of a one-answer operation: its failure, and what `decode` reads of the
// scheduler's answer where there is one, given to `done`.
template <typename Result, typename Decode>
Conclude concluding(std::function<void(const Result &)> done, Decode decode) {
    return [done = std::move(done), decode = std::move(decode)](const Lib *lib, Failure failure,
                                                                const Progress &progress) {
        Result result;
        result.failure = failure;
        if (ipp_t *answer = answerOf(failure, progress))
            result = decode(*lib, answer);
        done(result);
    };
}

} // namespace

struct Client::Private {
    explicit Private(Client *client)
        : q(client) {}

    // One exchange, as the client keeps it.
    struct Exchange {
        std::shared_ptr<Shared> shared; // none once it has ended
        QTimer *timer = nullptr;
        const Lib *lib = nullptr;
        Conclude conclude;
        std::function<void()> delivery; // once it has ended, until it is delivered
    };

    Client *q;
    // The time for a whole call, lookup and connecting included, not for a single step.
    std::chrono::milliseconds limit = AnswerLimit;
    Ticket lastTicket = 0;
    // An entry stays from start() until deliver() or abandon(). The exchanges are held by pointer,
    // so a reference to one stays valid while others are added and removed.
    std::map<Ticket, std::unique_ptr<Exchange>> exchanges;

    // Finds an exchange that is still running. One that has ended but waits for its delivery
    // counts as absent, which keeps a late timeout or stream event from ending it a second time.
    Exchange *find(Ticket ticket) {
        const auto found = exchanges.find(ticket);
        return found == exchanges.end() || found->second->delivery ? nullptr : found->second.get();
    }

    // Lets go of the exchange: its worker is told to end, and nothing it posts arrives.
    void release(Exchange &exchange) {
        if (exchange.shared)
            exchange.shared->release();
        exchange.shared.reset();
        if (exchange.timer) {
            exchange.timer->disconnect(q);
            exchange.timer->stop();
            exchange.timer->deleteLater();
            exchange.timer = nullptr;
        }
    }

    // Ends the exchange; its answer is delivered from the event loop.
    void finish(Ticket ticket, Failure failure, const Progress &progress) {
        Exchange *exchange = find(ticket);
        if (!exchange)
            return;
        release(*exchange);
        exchange->delivery = [conclude = std::move(exchange->conclude), lib = exchange->lib,
                              failure, progress] { conclude(lib, failure, progress); };
        QMetaObject::invokeMethod(
            q, [this, ticket] { deliver(ticket); }, Qt::QueuedConnection);
    }

    void deliver(Ticket ticket) {
        const auto found = exchanges.find(ticket);
        if (found == exchanges.end())
            return;
        // Moved out of the map so that it outlives the entry erased next. The ticket is free again
        // when the callback runs, which lets submit() start its second request under the same one.
        const std::function<void()> delivery = std::move(found->second->delivery);
        exchanges.erase(found);
        delivery(); // last: the caller may destroy the client in it
    }

    // The limit may have passed: the exchange ends Silent, unless the person is being
    // asked for a password (the limit waits for them) or time was given back meanwhile.
    void check(Ticket ticket) {
        Exchange *exchange = find(ticket);
        if (!exchange)
            return;
        bool prompting = false;
        std::chrono::steady_clock::duration left;
        Progress progress;
        {
            const std::lock_guard lock(exchange->shared->mutex);
            prompting = exchange->shared->prompting;
            left = exchange->shared->deadline - std::chrono::steady_clock::now();
            progress = exchange->shared->progress;
        }
        if (prompting)
            return; // checked again once the callback returns
        if (left > std::chrono::steady_clock::duration::zero()) {
            exchange->timer->start(std::chrono::ceil<std::chrono::milliseconds>(left));
            return;
        }
        finish(ticket, Failure::Silent, progress);
    }

    // An exchange of `requests` on a worker thread of its own; none when they are empty.
    Ticket start(Conclude conclude, Requests requests) {
        const Ticket ticket = ++lastTicket;
        auto owned = std::make_unique<Exchange>();
        Exchange &exchange = *owned;
        exchange.conclude = std::move(conclude);
        exchanges.emplace(ticket, std::move(owned));

        const Lib *library = lib();
        exchange.lib = library;
        if (!library || !requests) {
            finish(ticket, library ? Failure::None : Failure::NoLibrary, {});
            return ticket;
        }
        // Workers that libcups still holds after their exchanges ended are not joined by
        // more: the print system is as good as silent.
        if (lingeringWorkers() >= LingeringAtOnce) {
            finish(ticket, Failure::Silent, {});
            return ticket;
        }
        const Server server = serverOf(*library);
        const Context context{QByteArray(library->cupsUser())};

        auto shared = std::make_shared<Shared>();
        shared->receiver = q;
        shared->deadline = std::chrono::steady_clock::now() + limit;
        shared->limit = limit;
        shared->password = currentPasswordCallback();
        shared->arrived = [this, ticket](Failure failure, const Progress &progress) {
            finish(ticket, failure, progress);
        };
        shared->resumed = [this, ticket] { check(ticket); };
        exchange.shared = shared;

        exchange.timer = new QTimer(q);
        exchange.timer->setSingleShot(true);
        exchange.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(exchange.timer, &QTimer::timeout, q, [this, ticket] { check(ticket); });
        exchange.timer->start(limit);

        startWorker(*library, shared, server, context, std::move(requests));
        return ticket;
    }
};

// Every operation below is a pair handed to Private::start: its requests (cupsrequests.h)
// and how the answers become the caller's answer (cupsanswers.h).

Client::Client(QObject *parent)
    : QObject(parent)
    , d(new Private(this)) {}

Client::~Client() {
    // Timers and streams are children of the client and outlive `d` by a moment, with callbacks
    // that point into it. They are stopped, and the lookup threads lose their receiver, before `d`
    // is deleted. Callbacks still due are not made.
    for (auto &[ticket, exchange] : d->exchanges)
        d->release(*exchange);
    delete d;
}

void Client::setLimit(std::chrono::milliseconds limit) {
    // Holds for requests started from now on; a running timer keeps its length. The second request
    // of a submit() in progress reads the new value.
    d->limit = limit;
}

std::chrono::milliseconds Client::limit() const {
    return d->limit;
}

Client::Ticket Client::reach(std::function<void(const Reach &)> done) {
    return d->start(concluding<Reach>(std::move(done), reachOf), reachRequests());
}

// In two requests: Create-Job with the options, then Send-Document with the page, each
// on a connection of its own, both within one limit. A job whose Create-Job never got
// through has no document and never prints; one whose document was not confirmed is
// given back with its id, so that it can be followed.
Client::Ticket Client::submit(const Job &job, std::function<void(const Handover &)> done) {
    return d->start(
        [done = std::move(done)](const Lib *lib, Failure failure, const Progress &progress) {
            done(handoverAfter(lib, failure, progress));
        },
        submitRequests(job));
}

Client::Ticket Client::jobs(const QList<int> &ids, std::function<void(const JobsAnswer &)> done) {
    const int first = ids.isEmpty() ? 1 : std::max(1, *std::min_element(ids.begin(), ids.end()));
    const int last = ids.isEmpty() ? 1 : *std::max_element(ids.begin(), ids.end());
    const int limit = std::clamp(last - first + 1, 1, JobsSpan);
    return d->start(concluding<JobsAnswer>(std::move(done),
                                           [ids, first, limit](const Lib &lib, ipp_t *answer) {
                                               return jobsOf(lib, answer, ids, first, limit);
                                           }),
                    ids.isEmpty() ? Requests() : jobsRequests(first, limit));
}

Client::Ticket Client::queues(std::function<void(const QueuesAnswer &)> done) {
    return d->start(concluding<QueuesAnswer>(std::move(done), queuesOf), queuesRequests());
}

Client::Ticket Client::subscribe(const QString &queue, std::chrono::seconds lease,
                                 std::function<void(const Subscription &)> done) {
    return d->start(concluding<Subscription>(std::move(done), subscriptionOf),
                    subscribeRequests(queue, lease));
}

Client::Ticket Client::notifications(const QList<int> &ids, const QList<int> &next,
                                     std::function<void(const NotificationsAnswer &)> done) {
    const bool asks = !ids.isEmpty() && ids.size() == next.size();
    return d->start(concluding<NotificationsAnswer>(std::move(done), notificationsOf),
                    asks ? notificationsRequests(ids, next) : Requests());
}

Client::Ticket Client::ownJobs(std::function<void(const OwnJobsAnswer &)> done) {
    return d->start(concluding<OwnJobsAnswer>(std::move(done), ownJobsOf), ownJobsRequests());
}

Client::Ticket Client::cancelJob(const QString &queue, int id,
                                 std::function<void(const CancelAnswer &)> done) {
    return d->start(concluding<CancelAnswer>(std::move(done), cancelOf), cancelRequests(queue, id));
}

// Ends a request without calling its callback. The map is searched directly and not through
// find(), so an exchange that has ended and waits for delivery is caught too; deliver() then finds
// nothing. An unknown or delivered ticket is ignored.
void Client::abandon(Ticket ticket) {
    const auto found = d->exchanges.find(ticket);
    if (found == d->exchanges.end())
        return;
    d->release(*found->second);
    d->exchanges.erase(found);
}

} // namespace zelvur::cups
