#pragma once

#include "cupsclient.h"
#include "cupslibrary.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zelvur::cups::detail {

// One request of an exchange: the IPP request, the resource it is posted to, and the
// document that follows it.
struct Request {
    Answer ipp;
    QByteArray resource;
    QByteArray document;
};

// What the requests of an exchange are made with, taken on the client's thread.
struct Context {
    QByteArray user; // requesting-user-name
};

// An exchange's requests: the next one, given the answers so far, or none when the
// exchange is over. Called on the exchange's worker thread, it uses only what it holds.
using Requests =
    std::function<std::optional<Request>(const Lib &, const Context &, const QList<Answer> &)>;

// The requests of each operation of the client, built from what the call was given and,
// where one request follows another, from the answers so far. Empty Requests: the
// operation has nothing to ask.
Requests reachRequests();
// Create-Job with the options, then Send-Document with the page once the job is made.
Requests submitRequests(const Job &job);
// Get-Jobs for the `limit` ids from `first` on.
Requests jobsRequests(int first, int limit);
Requests queuesRequests();
Requests subscribeRequests(const QString &queue, std::chrono::seconds lease);
Requests notificationsRequests(const QList<int> &ids, const QList<int> &next);
Requests ownJobsRequests();
Requests cancelRequests(const QString &queue, int id);

} // namespace zelvur::cups::detail
