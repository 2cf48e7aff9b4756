/*
 * Builds the IPP requests of each operation as a function that the exchange calls with the answers
 * so far; it sends the Request it gets and calls again, until it gets nullopt. Submitting a job
 * takes two requests, the second made from the answer to the first; the other operations ask once.
 * The functions run later, on the exchange's worker thread, so they hold their parameters by
 * value. Messages are built through the Lib passed in and end up in own(), which frees them. The
 * URIs name localhost whichever server the connection goes to.
 */
#include "cupsrequests.h"

#include "cupsanswers.h"

#include <QUrl>

#include <iterator>

namespace zelvur::cups::detail {

namespace {

// Called after the attributes that name the target (printer-uri, job-id) where a request has them,
// which is the order IPP gives for the operation group.
void addUser(const Lib &lib, ipp_t *request, const Context &context) {
    lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     context.user.constData());
}

// The requests of an operation that asks once.
Requests once(std::function<Request(const Lib &, const Context &)> request) {
    return [request = std::move(request)](const Lib &lib, const Context &context,
                                          const QList<Answer> &answers) -> std::optional<Request> {
        // The second call, with one answer in the list, ends the exchange. What that answer says
        // is not looked at: an IPP error status counts as an answer too and is left to whoever
        // reads it.
        if (!answers.isEmpty())
            return std::nullopt;
        return request(lib, context);
    };
}

// The queue's URI, or the scheduler's for no queue.
QByteArray queueUri(const QString &queue) {
    if (queue.isEmpty())
        return "ipp://localhost/";
    return "ipp://localhost/printers/" + QUrl::toPercentEncoding(queue.section(u'/', 0, 0));
}

} // namespace

Requests reachRequests() {
    return once([](const Lib &lib, const Context &context) {
        ipp_t *request = lib.ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
        addUser(lib, request, context);
        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                         nullptr, "printer-name");
        return Request{own(lib, request), "/", {}};
    });
}

// Each request on a connection of its own; the document goes only once Create-Job has
// made the job.
Requests submitRequests(const Job &job) {
    // The scheduler knows the queue; an instance is only a set of saved options.
    const QString queue = job.queue.section(u'/', 0, 0);
    // libcups encodes the resource of the request line itself.
    const QByteArray resource = "/printers/" + queue.toUtf8();
    // Encoded here, unlike the resource, because the URI travels inside the message as it stands.
    const QByteArray uri = "ipp://localhost/printers/" + QUrl::toPercentEncoding(queue);
    return [job, resource, uri](const Lib &lib, const Context &context,
                                const QList<Answer> &answers) -> std::optional<Request> {
        // The number of answers tells the step: none makes Create-Job, one makes Send-Document,
        // two end the exchange.
        if (answers.isEmpty()) {
            ipp_t *request = lib.ippNewRequest(IPP_OP_CREATE_JOB);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                             uri.constData());
            addUser(lib, request, context);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                             job.title.toUtf8().constData());
            // The options only borrow the bytes of job.options, so those must stay unchanged until
            // cupsEncodeOptions2 has returned. The casts are there because cups_option_t has
            // non-const pointers.
            QList<cups_option_t> options;
            for (const auto &[name, value] : job.options)
                options.append(cups_option_t{const_cast<char *>(name.constData()),
                                             const_cast<char *>(value.constData())});
            lib.cupsEncodeOptions2(request, int(options.size()), options.data(), IPP_TAG_JOB);
            return Request{own(lib, request), resource, {}};
        }
        const Handover made = handoverOf(lib, answers.constFirst().get());
        // If no job was made, the exchange still ends with Failure::None; the refusal has to be
        // read from the stored answer.
        if (answers.size() > 1 || made.failure != Failure::None || made.jobId <= 0)
            return std::nullopt;
        ipp_t *request = lib.ippNewRequest(IPP_OP_SEND_DOCUMENT);
        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                         uri.constData());
        lib.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", made.jobId);
        addUser(lib, request, context);
        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                         "application/pdf");
        // Tells the scheduler that no further document follows, so the job need not be held open
        // for one.
        lib.ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
        // The PDF is no part of the IPP message: send() writes it after the message and counts
        // both in the length.
        return Request{own(lib, request), resource, job.pdf};
    };
}

Requests jobsRequests(int first, int limit) {
    return once([first, limit](const Lib &lib, const Context &context) {
        static const char *const wanted[] = {"job-id", "job-state", "job-state-reasons",
                                             "job-printer-state-reasons",
                                             "job-printer-state-message"};
        ipp_t *request = lib.ippNewRequest(IPP_OP_GET_JOBS);
        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                         "ipp://localhost/");
        addUser(lib, request, context);
        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
        // Together these make a window: first 40 and limit 10 ask for at most ten jobs with ids
        // from 40 upward, finished ones included. As ids may have gaps, the last can lie beyond
        // 49.
        lib.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-job-id", first);
        lib.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", limit);
        lib.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                          int(std::size(wanted)), nullptr, wanted);
        return Request{own(lib, request), "/", {}};
    });
}

Requests queuesRequests() {
    return once([](const Lib &lib, const Context &context) {
        static const char *const wanted[] = {"printer-name", "printer-state",
                                             "printer-state-reasons", "printer-state-message"};
        ipp_t *request = lib.ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        addUser(lib, request, context);
        lib.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                          int(std::size(wanted)), nullptr, wanted);
        return Request{own(lib, request), "/", {}};
    });
}

// An empty queue subscribes at the scheduler's own URI instead of a printer's. The events are kept
// by the scheduler and fetched with notificationsRequests, as the pull method ippget says.
Requests subscribeRequests(const QString &queue, std::chrono::seconds lease) {
    return once([uri = queueUri(queue), lease](const Lib &lib, const Context &context) {
        static const char *const events[] = {"job-state-changed", "job-completed", "job-stopped",
                                             "printer-state-changed"};
        ipp_t *request = lib.ippNewRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                         uri.constData());
        addUser(lib, request, context);
        lib.ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method",
                         nullptr, "ippget");
        lib.ippAddStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events",
                          int(std::size(events)), nullptr, events);
        // In seconds: a lease given as ten minutes converts to 600. The subscription lapses after
        // that unless it is renewed.
        lib.ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration",
                          int(lease.count()));
        return Request{own(lib, request), "/", {}};
    });
}

// The two lists go in pairs and must match in length and order: ids 7 and 9 with next 15 and 1 ask
// for the events of 7 from number 15 on, and those of 9 from the first.
Requests notificationsRequests(const QList<int> &ids, const QList<int> &next) {
    return once([ids, next](const Lib &lib, const Context &context) {
        ipp_t *request = lib.ippNewRequest(IPP_OP_GET_NOTIFICATIONS);
        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                         "ipp://localhost/");
        addUser(lib, request, context);
        lib.ippAddIntegers(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids",
                           int(ids.size()), ids.constData());
        lib.ippAddIntegers(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers",
                           int(next.size()), next.constData());
        return Request{own(lib, request), "/", {}};
    });
}

Requests ownJobsRequests() {
    return once([](const Lib &lib, const Context &context) {
        static const char *const wanted[] = {
            "job-id", "job-name", "job-state", "job-state-reasons", "job-printer-uri", JobMark};
        ipp_t *request = lib.ippNewRequest(IPP_OP_GET_JOBS);
        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                         "ipp://localhost/");
        addUser(lib, request, context);
        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                         "not-completed");
        // Selects by the requesting user, so the name that addUser put in decides which jobs come
        // back.
        lib.ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
        lib.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                          int(std::size(wanted)), nullptr, wanted);
        return Request{own(lib, request), "/", {}};
    });
}

// With an empty queue the URI is the scheduler's, and the job is told by its id alone.
Requests cancelRequests(const QString &queue, int id) {
    return once([uri = queueUri(queue), id](const Lib &lib, const Context &context) {
        ipp_t *request = lib.ippNewRequest(IPP_OP_CANCEL_JOB);
        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                         uri.constData());
        lib.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
        addUser(lib, request, context);
        return Request{own(lib, request), "/jobs/", {}};
    });
}

} // namespace zelvur::cups::detail
