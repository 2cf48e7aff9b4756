// Temporary: the lead deletes this file when print/cupsclient.cpp lands.
//
// Lets cups::Client link until then. It speaks to no print system: every exchange
// ends, through a queued call on the client's thread, as one that got no answer
// (Failure::Silent).
#include "cupsclient.h"

#include <QMetaObject>
#include <QSet>

namespace zelvur::cups {

struct Client::Private {
    std::chrono::milliseconds limit = AnswerLimit;
    Ticket last = 0;
    QSet<Ticket> open;
};

namespace {

template <typename Answer>
Client::Ticket answerLater(Client &client, QSet<Client::Ticket> &open, Client::Ticket &last,
                           std::function<void(const Answer &)> done, Answer answer) {
    const Client::Ticket ticket = ++last;
    open.insert(ticket);
    QMetaObject::invokeMethod(
        &client,
        [&open, ticket, done = std::move(done), answer] {
            if (open.remove(ticket) && done)
                done(answer);
        },
        Qt::QueuedConnection);
    return ticket;
}

} // namespace

Client::Client(QObject *parent)
    : QObject(parent)
    , d(new Private) {}

Client::~Client() {
    delete d;
}

void Client::setLimit(std::chrono::milliseconds limit) {
    d->limit = limit;
}

std::chrono::milliseconds Client::limit() const {
    return d->limit;
}

Client::Ticket Client::reach(std::function<void(const Reach &)> done) {
    return answerLater(*this, d->open, d->last, std::move(done), Reach{Failure::Silent});
}

Client::Ticket Client::submit(const Job &, std::function<void(const Handover &)> done) {
    Handover handover;
    handover.failure = Failure::Silent;
    return answerLater(*this, d->open, d->last, std::move(done), handover);
}

Client::Ticket Client::jobs(const QList<int> &ids, std::function<void(const JobsAnswer &)> done) {
    Q_UNUSED(ids);
    return answerLater(*this, d->open, d->last, std::move(done), JobsAnswer{Failure::Silent, {}});
}

void Client::abandon(Ticket ticket) {
    d->open.remove(ticket);
}

} // namespace zelvur::cups
