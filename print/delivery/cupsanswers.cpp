/*
 * Turns the scheduler's IPP answers into the result structures that the rest of the print code
 * reads. Each translation looks at the status code first and at the attributes after it. The
 * answers that carry jobs, queues or events go on through eachGroup, where one lambda fills a
 * record from the attributes and another stores it and empties it at the group's end.
 * handoverAfter stands a step higher and judges a whole exchange by the answers that its Progress
 * collected. Nothing is sent from here and no state survives a call; libcups is reached through
 * the Lib passed in.
 */
#include "cupsanswers.h"

#include <QUrl>

#include <algorithm>
#include <optional>
#include <string_view>

using namespace Qt::StringLiterals;

namespace zelvur::cups::detail {

namespace {

// A missing attribute gives a null string, so the result of ippFindAttribute can be passed in
// unchecked. Only the first value is read.
QString stringOf(const Lib &lib, ipp_attribute_t *attribute) {
    return attribute ? QString::fromUtf8(lib.ippGetString(attribute, 0, nullptr)) : QString();
}

// Reads every value of a multi-valued attribute, such as a list of state reasons, in the answer's
// order. A null attribute ends the loop before ippGetCount is called and gives an empty list.
QStringList stringsOf(const Lib &lib, ipp_attribute_t *attribute) {
    QStringList strings;
    for (int i = 0; attribute && i < lib.ippGetCount(attribute); ++i)
        strings.append(QString::fromUtf8(lib.ippGetString(attribute, i, nullptr)));
    return strings;
}

// Why the scheduler did not take a job, by its IPP status.
PrintReason refusalOf(ipp_status_t status) {
    struct Refusal {
        ipp_status_t status;
        PrintReason reason;
    };
    static constexpr Refusal refusals[] = {
        {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, PrintReason::NotAccepting},
        {IPP_STATUS_ERROR_NOT_FOUND, PrintReason::QueueGone},
        {IPP_STATUS_ERROR_GONE, PrintReason::QueueGone},
        {IPP_STATUS_ERROR_BUSY, PrintReason::Busy},
        {IPP_STATUS_ERROR_TEMPORARY, PrintReason::Busy},
        {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, PrintReason::Busy},
        {IPP_STATUS_ERROR_TOO_MANY_JOBS, PrintReason::TooManyJobs},
        {IPP_STATUS_ERROR_TOO_MANY_SUBSCRIPTIONS, PrintReason::TooManyJobs},
        {IPP_STATUS_ERROR_NOT_POSSIBLE, PrintReason::NotPossible},
        {IPP_STATUS_ERROR_FORBIDDEN, PrintReason::NotAuthorized},
        {IPP_STATUS_ERROR_NOT_AUTHENTICATED, PrintReason::NotAuthorized},
        {IPP_STATUS_ERROR_NOT_AUTHORIZED, PrintReason::NotAuthorized},
        {IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED, PrintReason::NotAuthorized},
    };
    // A status that the table lacks falls through to Refused. handoverOf relies on that: for
    // Refused it adds the bare code when the scheduler sent no text.
    for (const Refusal &refusal : refusals) {
        if (refusal.status == status)
            return refusal.reason;
    }
    return PrintReason::Refused;
}

// Numbers outside the seven IPP job states give nothing, among them the 0 that jobsOf starts each
// job with, so a job listed without a state is noticed. The callers treat that differently: jobsOf
// fails the answer if the job was asked about, while notificationsOf and ownJobsOf record Gone.
std::optional<JobStatus::State> stateOf(int state) {
    switch (state) {
    case IPP_JSTATE_PENDING:
        return JobStatus::State::Waiting;
    case IPP_JSTATE_HELD:
        return JobStatus::State::Held;
    case IPP_JSTATE_PROCESSING:
        return JobStatus::State::Printing;
    case IPP_JSTATE_STOPPED:
        return JobStatus::State::Stopped;
    case IPP_JSTATE_CANCELED:
        return JobStatus::State::Cancelled;
    case IPP_JSTATE_ABORTED:
        return JobStatus::State::Aborted;
    case IPP_JSTATE_COMPLETED:
        return JobStatus::State::Printed;
    default:
        return std::nullopt;
    }
}

// Walks the answer group by group: `take(key, attribute)` for each named attribute of
// a group tagged `tag` (a job, a queue, an event), and `end()` wherever one ends: at a
// separator, at a group of another kind and at the end of the answer.
template <typename Take, typename End>
void eachGroup(const Lib &lib, ipp_t *answer, ipp_tag_t tag, Take take, End end) {
    // The end callback can run several times in a row, for instance once for each operation
    // attribute ahead of the first job. It must therefore ignore an empty record and leave an
    // empty one behind.
    for (ipp_attribute_t *attribute = lib.ippFirstAttribute(answer); attribute;
         attribute = lib.ippNextAttribute(answer)) {
        const char *name = lib.ippGetName(attribute);
        // libcups returns the separator between two groups as an attribute without a name. Without
        // the name check, two neighbouring jobs would run together, as both carry the same group
        // tag.
        if (lib.ippGetGroupTag(attribute) != tag || !name) {
            end();
            continue;
        }
        take(std::string_view(name), attribute);
    }
    // No separator need follow the last group, so its record would be lost without this call.
    end();
}

// How a list of jobs or queues was answered: none found is an answer too.
Failure listFailure(const Lib &lib, ipp_t *answer) {
    // Not-found passes as Failure::None, and the caller goes on to read a list with no entries. In
    // jobsOf that makes the jobs asked about count as gone instead of failing the request.
    const ipp_status_t status = lib.ippGetStatusCode(answer);
    if (unauthorized(status))
        return Failure::NotAuthorized;
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        return Failure::Absent;
    if (!succeeded(status) && status != IPP_STATUS_ERROR_NOT_FOUND)
        return Failure::Wrong;
    return Failure::None;
}

// An unknown or empty name gives Other; the event is still kept by notificationsOf.
Event::Kind eventKindOf(std::string_view name) {
    if (name == "job-state-changed")
        return Event::Kind::JobStateChanged;
    if (name == "job-completed")
        return Event::Kind::JobCompleted;
    if (name == "job-stopped")
        return Event::Kind::JobStopped;
    // A subscription to printer-state-changed gets the printer's stop, restart and
    // shutdown under their own names (RFC 3995): each of them is a change of its state.
    if (name == "printer-state-changed" || name == "printer-stopped" ||
        name == "printer-restarted" || name == "printer-shutdown")
        return Event::Kind::PrinterStateChanged;
    return Event::Kind::Other;
}

} // namespace

// The pointer is borrowed: the message stays owned by progress.answers and must not be used after
// that list lets go of it. Null means that there is no answer to read, either because the exchange
// failed or because nothing arrived.
ipp_t *answerOf(Failure failure, const Progress &progress) {
    return failure == Failure::None && !progress.answers.isEmpty()
               ? progress.answers.constLast().get()
               : nullptr;
}

bool succeeded(ipp_status_t status) {
    return status <= 0x00ff; // successful-ok and its kin
}

// refusalOf maps the same four statuses to NotAuthorized, so a status added in one place belongs
// in the other too.
bool unauthorized(ipp_status_t status) {
    return status == IPP_STATUS_ERROR_FORBIDDEN || status == IPP_STATUS_ERROR_NOT_AUTHENTICATED ||
           status == IPP_STATUS_ERROR_NOT_AUTHORIZED ||
           status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
}

// Reads one answer to a job request. Success counts only with a positive job-id; without one the
// answer is Wrong. A refusal is told through its reason and the scheduler's own text, not through
// failure.
Handover handoverOf(const Lib &lib, ipp_t *answer) {
    Handover handover;
    const ipp_status_t status = lib.ippGetStatusCode(answer);
    if (succeeded(status)) {
        ipp_attribute_t *id = lib.ippFindAttribute(answer, "job-id", IPP_TAG_INTEGER);
        handover.jobId = id ? lib.ippGetInteger(id, 0) : 0;
        if (handover.jobId <= 0)
            handover.failure = Failure::Wrong;
        return handover;
    }
    handover.detail = stringOf(lib, lib.ippFindAttribute(answer, "status-message", IPP_TAG_TEXT));
    handover.reason = refusalOf(status);
    // CUPS refuses a job past its MaxJobs, MaxJobsPerPrinter or MaxJobsPerUser as "not
    // possible", which says nothing of why; its own text does (in the language asked).
    if (handover.reason == PrintReason::NotPossible &&
        handover.detail.startsWith(u"Too many"_s, Qt::CaseInsensitive))
        handover.reason = PrintReason::TooManyJobs;
    // Runs after the reason has been settled, so that an unlisted status without text still leaves
    // a trace: status 1024 becomes "0x0400", padded to four hex digits.
    if (handover.reason == PrintReason::Refused && handover.detail.isEmpty())
        handover.detail = u"0x%1"_s.arg(uint(status), 4, 16, QChar(u'0'));
    return handover;
}

// Not-found leaves the failure unset here, since a scheduler that answers so is evidently there
// and talking.
Reach reachOf(const Lib &lib, ipp_t *answer) {
    Reach reach;
    const ipp_status_t status = lib.ippGetStatusCode(answer);
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        reach.failure = Failure::Absent;
    else if (unauthorized(status))
        reach.failure = Failure::NotAuthorized;
    else if (!succeeded(status) && status != IPP_STATUS_ERROR_NOT_FOUND)
        reach.failure = Failure::Wrong;
    return reach;
}

// Works out the state of each job in ids from a list that was asked for from job id `first` on,
// with at most `limit` entries. Besides the jobs found, it enters those whose absence proves them
// gone; a job it can't judge is left out of the result. That proof needs the list to be in
// ascending order of job id.
JobsAnswer jobsOf(const Lib &lib, ipp_t *answer, const QList<int> &ids, int first, int limit) {
    JobsAnswer result;
    result.failure = listFailure(lib, answer);
    if (result.failure != Failure::None)
        return result;
    int listed = 0;
    int lastListed = 0;
    int id = 0;
    int state = 0;
    JobStatus job;
    bool wrong = false;
    // Jobs that were not asked about are counted as well, because they use up the limit too. An
    // unknown state matters only for a job in ids.
    const auto endJob = [&] {
        if (id > 0) {
            ++listed;
            lastListed = std::max(lastListed, id);
            const std::optional<JobStatus::State> mapped = stateOf(state);
            if (!mapped)
                wrong = wrong || ids.contains(id);
            else if (ids.contains(id))
                result.jobs.insert(
                    id, JobStatus{*mapped, job.reasons, job.printerReasons, job.printerMessage});
        }
        // Cleared at each end, or a job that lacks an attribute would inherit the value of the job
        // before it.
        id = 0;
        state = 0;
        job = JobStatus();
    };
    const auto take = [&](std::string_view key, ipp_attribute_t *attribute) {
        if (key == "job-id")
            id = lib.ippGetInteger(attribute, 0);
        else if (key == "job-state")
            state = lib.ippGetInteger(attribute, 0);
        else if (key == "job-state-reasons")
            job.reasons = stringsOf(lib, attribute);
        else if (key == "job-printer-state-reasons")
            job.printerReasons = stringsOf(lib, attribute);
        else if (key == "job-printer-state-message")
            job.printerMessage = stringOf(lib, attribute);
    };
    eachGroup(lib, answer, IPP_TAG_JOB, take, endJob);
    // Must come before the search for missing jobs: the job with the unknown state is not in the
    // result and would otherwise be entered as gone.
    if (wrong) {
        result.failure = Failure::Wrong;
        result.jobs.clear();
        return result;
    }
    // A full answer leaves the jobs past its last one unseen; the others are gone.
    const bool full = listed >= limit;
    // With first 10, limit 3 and ids 10, 12 and 15, a list of 10, 11, 13 is full: 12 lies below 13
    // and is gone, while 15 may lie past the cut and stays out. A list of only 10 and 11 is not
    // full, so 12 and 15 are both gone. Ids below `first` were outside the request, so their
    // absence says nothing.
    for (const int asked : ids) {
        if (asked >= first && !result.jobs.contains(asked) && (!full || asked < lastListed))
            result.jobs.insert(asked, JobStatus());
    }
    return result;
}

// Collects the queues by name. A group without a printer-name is dropped, and a not-found status
// gives an empty list without a failure.
QueuesAnswer queuesOf(const Lib &lib, ipp_t *answer) {
    QueuesAnswer result;
    result.failure = listFailure(lib, answer);
    if (result.failure != Failure::None)
        return result;
    QString name;
    QueueState queue;
    const auto endQueue = [&] {
        if (!name.isEmpty())
            result.queues.insert(name, queue);
        name.clear();
        queue = QueueState();
    };
    const auto take = [&](std::string_view key, ipp_attribute_t *attribute) {
        if (key == "printer-name")
            name = stringOf(lib, attribute);
        else if (key == "printer-state")
            queue.stopped = lib.ippGetInteger(attribute, 0) == IPP_PSTATE_STOPPED;
        else if (key == "printer-state-reasons")
            queue.reasons = stringsOf(lib, attribute);
        else if (key == "printer-state-message")
            queue.message = stringOf(lib, attribute);
    };
    eachGroup(lib, answer, IPP_TAG_PRINTER, take, endQueue);
    return result;
}

// Any refusal of a subscription leaves the queue's jobs to be asked about instead.
Subscription subscriptionOf(const Lib &lib, ipp_t *answer) {
    Subscription result;
    const ipp_status_t status = lib.ippGetStatusCode(answer);
    if (!succeeded(status)) {
        result.queueGone = status == IPP_STATUS_ERROR_NOT_FOUND;
        return result;
    }
    ipp_attribute_t *id = lib.ippFindAttribute(answer, "notify-subscription-id", IPP_TAG_INTEGER);
    // Id 0 stands for no subscription: a missing or negative id in a successful answer ends there,
    // as does a refusal that returned earlier.
    result.id = id ? std::max(0, lib.ippGetInteger(id, 0)) : 0;
    if (ipp_attribute_t *lease =
            lib.ippFindAttribute(answer, "notify-lease-duration", IPP_TAG_INTEGER))
        result.lease = std::chrono::seconds(std::max(0, lib.ippGetInteger(lease, 0)));
    return result;
}

NotificationsAnswer notificationsOf(const Lib &lib, ipp_t *answer) {
    NotificationsAnswer result;
    const ipp_status_t status = lib.ippGetStatusCode(answer);
    // Tested before listFailure, which would take not-found for an empty list and hide that the
    // subscription no longer exists.
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        result.unknownSubscription = true;
        return result;
    }
    result.failure = listFailure(lib, answer);
    if (result.failure != Failure::None)
        return result;
    ipp_attribute_t *interval =
        lib.ippFindAttribute(answer, "notify-get-interval", IPP_TAG_INTEGER);
    // ippFindAttribute searches the whole message, so the group is checked to accept only the
    // value that applies to the answer itself. The search also moves libcups' position in the
    // message, which does no harm because eachGroup starts again from the first attribute.
    if (interval && lib.ippGetGroupTag(interval) == IPP_TAG_OPERATION)
        result.interval = std::chrono::seconds(std::max(0, lib.ippGetInteger(interval, 0)));
    Event event;
    bool any = false;
    // An event without a positive subscription id and sequence number is dropped, as it could be
    // neither assigned nor ordered.
    const auto endEvent = [&] {
        if (any && event.subscriptionId > 0 && event.sequence > 0)
            result.events.append(event);
        event = Event();
        any = false;
    };
    const auto take = [&](std::string_view key, ipp_attribute_t *attribute) {
        any = true;
        if (key == "notify-subscription-id")
            event.subscriptionId = lib.ippGetInteger(attribute, 0);
        else if (key == "notify-sequence-number")
            event.sequence = lib.ippGetInteger(attribute, 0);
        else if (key == "notify-subscribed-event")
            event.kind = eventKindOf(lib.ippGetString(attribute, 0, nullptr)
                                         ? std::string_view(lib.ippGetString(attribute, 0, nullptr))
                                         : std::string_view());
        else if (key == "printer-name")
            event.queue = stringOf(lib, attribute);
        else if (key == "printer-state")
            event.printerStopped = lib.ippGetInteger(attribute, 0) == IPP_PSTATE_STOPPED;
        else if (key == "printer-state-reasons")
            event.printerReasons = stringsOf(lib, attribute);
        else if (key == "notify-job-id")
            event.jobId = lib.ippGetInteger(attribute, 0);
        else if (key == "job-state")
            event.jobState =
                stateOf(lib.ippGetInteger(attribute, 0)).value_or(JobStatus::State::Gone);
        else if (key == "job-state-reasons")
            event.jobReasons = stringsOf(lib, attribute);
    };
    eachGroup(lib, answer, IPP_TAG_EVENT_NOTIFICATION, take, endEvent);
    return result;
}

// Lists jobs with the name, queue and mark they carry. Unlike in jobsOf, an unknown state does not
// spoil the list: that job is kept with the state Gone.
OwnJobsAnswer ownJobsOf(const Lib &lib, ipp_t *answer) {
    OwnJobsAnswer result;
    result.failure = listFailure(lib, answer);
    if (result.failure != Failure::None)
        return result;
    OwnJob job;
    const auto endJob = [&] {
        if (job.id > 0)
            result.jobs.append(job);
        job = OwnJob();
    };
    // The queue is the last part of the printer's URI, cut out before decoding so that an encoded
    // slash in a name does not split it: "/printers/Plan%202" gives "Plan 2".
    const auto take = [&](std::string_view key, ipp_attribute_t *attribute) {
        if (key == "job-id")
            job.id = lib.ippGetInteger(attribute, 0);
        else if (key == "job-name")
            job.name = stringOf(lib, attribute);
        else if (key == "job-state")
            job.state = stateOf(lib.ippGetInteger(attribute, 0)).value_or(JobStatus::State::Gone);
        else if (key == "job-state-reasons")
            job.reasons = stringsOf(lib, attribute);
        else if (key == "job-printer-uri")
            job.queue =
                QUrl::fromPercentEncoding(stringOf(lib, attribute).section(u'/', -1).toUtf8());
        else if (key == JobMark)
            job.mark = stringOf(lib, attribute);
    };
    eachGroup(lib, answer, IPP_TAG_JOB, take, endJob);
    return result;
}

// `ended` says that the job is over, whether this request or something earlier ended it, so
// cancelling the same job twice is no failure.
CancelAnswer cancelOf(const Lib &lib, ipp_t *answer) {
    const ipp_status_t status = lib.ippGetStatusCode(answer);
    CancelAnswer result;
    // Not found: gone already; not possible: ended already (completed, cancelled).
    result.ended = succeeded(status) || status == IPP_STATUS_ERROR_NOT_FOUND ||
                   status == IPP_STATUS_ERROR_NOT_POSSIBLE || status == IPP_STATUS_ERROR_GONE;
    if (!result.ended)
        result.failure = unauthorized(status) ? Failure::NotAuthorized : Failure::Wrong;
    return result;
}

// Judges a handover made in two requests, with the answer to Create-Job first and the one to
// Send-Document second. `lib` may be null when libcups could not be loaded; it is used only once
// an answer exists.
Handover handoverAfter(const Lib *lib, Failure failure, const Progress &progress) {
    if (progress.answers.isEmpty()) {
        Handover unanswered;
        unanswered.failure = failure;
        // Once something has been sent, the scheduler may have acted on the request although no
        // answer came back, and the caller is told so.
        unanswered.jobRequestUnanswered = failure != Failure::NoLibrary && progress.sent > 0;
        return unanswered;
    }
    Handover made = handoverOf(*lib, progress.answers.constFirst().get());
    // Without a created job there is no document to judge; the id is set to 0 so that a negative
    // one never gets out.
    if (made.failure != Failure::None || made.jobId <= 0) {
        made.jobId = 0;
        return made;
    }
    // The job exists but its document was not confirmed. The id is returned along with the failure
    // so that the caller still knows which job it is, and an exchange that reported no failure
    // counts as Wrong here. The reason only fills its place.
    if (progress.answers.size() < 2)
        return Handover{made.jobId,
                        failure == Failure::None ? Failure::Wrong : failure,
                        PrintReason::Refused,
                        {}};
    ipp_t *sent = progress.answers.at(1).get();
    // The job's id came with Create-Job; Send-Document need not repeat it.
    if (succeeded(lib->ippGetStatusCode(sent)))
        return Handover{made.jobId, Failure::None, PrintReason::Refused, {}};
    return handoverOf(*lib, sent);
}

} // namespace zelvur::cups::detail
