#include "cupsclient.h"

#include <QFile>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

using namespace Qt::StringLiterals;

namespace zelvur::cups {

namespace {

// libcups makes and speaks every connection here; this file only says what to ask and
// reads the answers. It is opened at the first exchange, not at start-up, and never
// closed (Qt's print plugin holds it open as well). Its functions are looked up in the
// library that was opened, so that a library of the wrong kind cannot borrow them from
// one that the process holds already.
#define ZELVUR_CUPS_FUNCTIONS(X)                                                                   \
    X(cupsServer)                                                                                  \
    X(ippPort)                                                                                     \
    X(cupsEncryption)                                                                              \
    X(cupsUser)                                                                                    \
    X(cupsEncodeOptions2)                                                                          \
    X(cupsSetPasswordCB2)                                                                          \
    X(cupsDoAuthentication)                                                                        \
    X(httpConnect2)                                                                                \
    X(httpReconnect2)                                                                              \
    X(httpClose)                                                                                   \
    X(httpFlush)                                                                                   \
    X(httpShutdown)                                                                                \
    X(httpSetTimeout)                                                                              \
    X(httpEncryption)                                                                              \
    X(httpIsEncrypted)                                                                             \
    X(httpError)                                                                                   \
    X(httpClearFields)                                                                             \
    X(httpSetField)                                                                                \
    X(httpGetField)                                                                                \
    X(httpSetLength)                                                                               \
    X(httpGetAuthString)                                                                           \
    X(httpPost)                                                                                    \
    X(httpWrite2)                                                                                  \
    X(httpUpdate)                                                                                  \
    X(httpGetState)                                                                                \
    X(httpGetLength2)                                                                              \
    X(httpRead2)                                                                                   \
    X(httpAddrGetList)                                                                             \
    X(httpAddrFreeList)                                                                            \
    X(ippNewRequest)                                                                               \
    X(ippAddString)                                                                                \
    X(ippAddStrings)                                                                               \
    X(ippAddInteger)                                                                               \
    X(ippAddIntegers)                                                                              \
    X(ippAddBoolean)                                                                               \
    X(ippLength)                                                                                   \
    X(ippSetState)                                                                                 \
    X(ippWriteIO)                                                                                  \
    X(ippNew)                                                                                      \
    X(ippReadIO)                                                                                   \
    X(ippDelete)                                                                                   \
    X(ippFindAttribute)                                                                            \
    X(ippFirstAttribute)                                                                           \
    X(ippNextAttribute)                                                                            \
    X(ippGetName)                                                                                  \
    X(ippGetGroupTag)                                                                              \
    X(ippGetCount)                                                                                 \
    X(ippGetInteger)                                                                               \
    X(ippGetString)                                                                                \
    X(ippGetStatusCode)

struct Lib {
#define ZELVUR_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    ZELVUR_CUPS_FUNCTIONS(ZELVUR_CUPS_POINTER)
#undef ZELVUR_CUPS_POINTER
};

std::mutex libMutex;
std::string libFile = "libcups.so.2";

// Null when the library is missing or lacks a function.
const Lib *lib() {
    // Owned here for the life of the process; a library file is opened once.
    static std::map<std::string, std::unique_ptr<const Lib>> opened;
    const std::lock_guard lock(libMutex);
    const auto found = opened.find(libFile);
    if (found != opened.end())
        return found->second.get();
    std::unique_ptr<Lib> functions;
    if (void *handle = dlopen(libFile.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
        functions = std::make_unique<Lib>();
        bool all = true;
#define ZELVUR_CUPS_RESOLVE(name)                                                                  \
    functions->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                   \
    all = all && functions->name;
        ZELVUR_CUPS_FUNCTIONS(ZELVUR_CUPS_RESOLVE)
#undef ZELVUR_CUPS_RESOLVE
        if (!all)
            functions.reset();
    }
    return opened.emplace(libFile, std::move(functions)).first->second.get();
}

struct PasswordCallback {
    cups_password_cb2_t callback = nullptr;
    void *data = nullptr;
};
std::mutex passwordMutex;
PasswordCallback passwordCallback;
// Set by passwordTypedHere() while the callback runs on this thread.
thread_local bool passwordTyped = false;

// Where the settings point. The user's settings are CUPS_SERVER and CUPS_ENCRYPTION
// first, as libcups itself takes them, and read afresh for every exchange on the
// client's thread; without them, what libcups read from client.conf on this thread (it
// keeps that for the thread's life, as it does for the toolkit's own requests on the
// window's thread). cupsSetServer() is never called: on the window's thread it would
// close the toolkit's own connection.
struct Server {
    QString socketPath; // a local socket, or empty for host and port
    QString host;       // a name or a literal address, without brackets
    quint16 port = 0;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;

    // The host as libcups takes it: a socket's path, an IPv6 address in brackets.
    QByteArray hostForLibrary() const {
        if (!socketPath.isEmpty())
            return QFile::encodeName(socketPath);
        return host.contains(u':') ? '[' + host.toUtf8() + ']' : host.toUtf8();
    }
};

Server serverOf(const Lib &lib) {
    Server server;
    QString name = qEnvironmentVariable("CUPS_SERVER");
    if (name.isEmpty())
        name = QString::fromUtf8(lib.cupsServer());
    // "host:port/version=1.1", as libcups accepts it: the version is not ours to keep.
    if (const qsizetype version = name.lastIndexOf(u"/version="_s); version > 0)
        name.truncate(version);

    const QByteArray encryption = qgetenv("CUPS_ENCRYPTION").toLower();
    if (encryption == "never")
        server.encryption = HTTP_ENCRYPTION_NEVER;
    else if (encryption == "ifrequested")
        server.encryption = HTTP_ENCRYPTION_IF_REQUESTED;
    else if (encryption == "required")
        server.encryption = HTTP_ENCRYPTION_REQUIRED;
    else if (encryption == "always")
        server.encryption = HTTP_ENCRYPTION_ALWAYS;
    else
        server.encryption = lib.cupsEncryption();

    if (name.startsWith(u'/')) {
        server.socketPath = name;
        server.port = quint16(lib.ippPort());
        return server;
    }
    QString port;
    if (name.startsWith(u'[')) {
        const qsizetype close = name.indexOf(u']');
        server.host = name.mid(1, close > 0 ? close - 1 : -1);
        if (close > 0 && name.mid(close + 1).startsWith(u':'))
            port = name.mid(close + 2);
    } else if (name.count(u':') == 1) {
        server.host = name.section(u':', 0, 0);
        port = name.section(u':', 1);
    } else {
        server.host = name;
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    server.port = ok && number > 0 && number < 65536 ? quint16(number) : quint16(lib.ippPort());
    return server;
}

bool succeeded(ipp_status_t status) {
    return status <= 0x00ff; // successful-ok and its kin
}

bool unauthorized(ipp_status_t status) {
    return status == IPP_STATUS_ERROR_FORBIDDEN || status == IPP_STATUS_ERROR_NOT_AUTHENTICATED ||
           status == IPP_STATUS_ERROR_NOT_AUTHORIZED ||
           status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
}

using Answer = std::shared_ptr<ipp_t>;

Answer own(const Lib &lib, ipp_t *ipp) {
    return Answer(ipp, lib.ippDelete);
}

QString stringOf(const Lib &lib, ipp_attribute_t *attribute) {
    return attribute ? QString::fromUtf8(lib.ippGetString(attribute, 0, nullptr)) : QString();
}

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
    for (const Refusal &refusal : refusals) {
        if (refusal.status == status)
            return refusal.reason;
    }
    return PrintReason::Refused;
}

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
    if (handover.reason == PrintReason::Refused && handover.detail.isEmpty())
        handover.detail = u"0x%1"_s.arg(uint(status), 4, 16, QChar(u'0'));
    return handover;
}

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

// How a list of jobs or queues was answered: none found is an answer too.
Failure listFailure(const Lib &lib, ipp_t *answer) {
    const ipp_status_t status = lib.ippGetStatusCode(answer);
    if (unauthorized(status))
        return Failure::NotAuthorized;
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        return Failure::Absent;
    if (!succeeded(status) && status != IPP_STATUS_ERROR_NOT_FOUND)
        return Failure::Wrong;
    return Failure::None;
}

// `first` and `limit` as the request asked.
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
        id = 0;
        state = 0;
        job = JobStatus();
    };
    for (ipp_attribute_t *attribute = lib.ippFirstAttribute(answer); attribute;
         attribute = lib.ippNextAttribute(answer)) {
        const char *name = lib.ippGetName(attribute);
        if (lib.ippGetGroupTag(attribute) != IPP_TAG_JOB || !name) {
            endJob();
            continue;
        }
        const std::string_view key(name);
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
    }
    endJob();
    if (wrong) {
        result.failure = Failure::Wrong;
        result.jobs.clear();
        return result;
    }
    // A full answer leaves the jobs past its last one unseen; the others are gone.
    const bool full = listed >= limit;
    for (const int asked : ids) {
        if (asked >= first && !result.jobs.contains(asked) && (!full || asked < lastListed))
            result.jobs.insert(asked, JobStatus());
    }
    return result;
}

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
    for (ipp_attribute_t *attribute = lib.ippFirstAttribute(answer); attribute;
         attribute = lib.ippNextAttribute(answer)) {
        const char *key = lib.ippGetName(attribute);
        if (lib.ippGetGroupTag(attribute) != IPP_TAG_PRINTER || !key) {
            endQueue();
            continue;
        }
        const std::string_view attributeName(key);
        if (attributeName == "printer-name")
            name = stringOf(lib, attribute);
        else if (attributeName == "printer-state")
            queue.stopped = lib.ippGetInteger(attribute, 0) == IPP_PSTATE_STOPPED;
        else if (attributeName == "printer-state-reasons")
            queue.reasons = stringsOf(lib, attribute);
        else if (attributeName == "printer-state-message")
            queue.message = stringOf(lib, attribute);
    }
    endQueue();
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
    result.id = id ? std::max(0, lib.ippGetInteger(id, 0)) : 0;
    if (ipp_attribute_t *lease =
            lib.ippFindAttribute(answer, "notify-lease-duration", IPP_TAG_INTEGER))
        result.lease = std::chrono::seconds(std::max(0, lib.ippGetInteger(lease, 0)));
    return result;
}

Event::Kind eventKindOf(std::string_view name) {
    if (name == "job-state-changed")
        return Event::Kind::JobStateChanged;
    if (name == "job-completed")
        return Event::Kind::JobCompleted;
    if (name == "job-stopped")
        return Event::Kind::JobStopped;
    if (name == "printer-state-changed")
        return Event::Kind::PrinterStateChanged;
    return Event::Kind::Other;
}

NotificationsAnswer notificationsOf(const Lib &lib, ipp_t *answer) {
    NotificationsAnswer result;
    const ipp_status_t status = lib.ippGetStatusCode(answer);
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        result.unknownSubscription = true;
        return result;
    }
    result.failure = listFailure(lib, answer);
    if (result.failure != Failure::None)
        return result;
    Event event;
    bool any = false;
    const auto endEvent = [&] {
        if (any && event.subscriptionId > 0 && event.sequence > 0)
            result.events.append(event);
        event = Event();
        any = false;
    };
    for (ipp_attribute_t *attribute = lib.ippFirstAttribute(answer); attribute;
         attribute = lib.ippNextAttribute(answer)) {
        const char *name = lib.ippGetName(attribute);
        const ipp_tag_t group = lib.ippGetGroupTag(attribute);
        if (group == IPP_TAG_OPERATION && name && std::string_view(name) == "notify-get-interval") {
            result.interval = std::chrono::seconds(std::max(0, lib.ippGetInteger(attribute, 0)));
            continue;
        }
        if (group != IPP_TAG_EVENT_NOTIFICATION || !name) {
            endEvent();
            continue;
        }
        any = true;
        const std::string_view key(name);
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
    }
    endEvent();
    return result;
}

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
    for (ipp_attribute_t *attribute = lib.ippFirstAttribute(answer); attribute;
         attribute = lib.ippNextAttribute(answer)) {
        const char *name = lib.ippGetName(attribute);
        if (lib.ippGetGroupTag(attribute) != IPP_TAG_JOB || !name) {
            endJob();
            continue;
        }
        const std::string_view key(name);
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
    }
    endJob();
    return result;
}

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

// One request of an exchange: the IPP request, the resource it is posted to, and the
// document that follows it.
struct Request {
    Answer ipp;
    QByteArray resource;
    QByteArray document;
};

// What an exchange has got so far: the answers to its requests, in order, and how many
// requests it has begun to send.
struct Progress {
    QList<Answer> answers;
    int sent = 0;
};

// What the requests of an exchange are made with, taken on the client's thread.
struct Context {
    QByteArray user; // requesting-user-name
};

// An exchange's requests: the next one, given the answers so far, or none when the
// exchange is over. Called on the exchange's worker thread, it uses only what it holds.
using Requests =
    std::function<std::optional<Request>(const Lib &, const Context &, const QList<Answer> &)>;
// Turns how an exchange ended into the caller's answer, on the client's thread. The
// failure is None when every request was answered.
using Conclude = std::function<void(const Lib *, Failure, const Progress &)>;

// Workers whose client has let go of their exchange but that are still inside libcups
// (a server that never stops sending header lines keeps one there).
std::atomic<int> lingering{0};

// What an exchange's worker and its client share. The worker posts its result to
// `receiver` while it holds the mutex, and the client clears `receiver` under the same
// mutex once nobody waits any more. The worker holds its own share, so nothing that it
// touches is destroyed under it.
struct Shared {
    std::mutex mutex;
    QObject *receiver = nullptr;
    bool running = true;                            // the worker has not ended yet
    bool released = false;                          // the client has let go of the exchange
    std::function<void(Failure, Progress)> arrived; // called on the receiver's thread
    std::function<void()> resumed;                  // the password callback has returned
    Progress progress;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::milliseconds limit{};
    bool typedGiven = false; // the person typed a password for this exchange
    bool prompting = false;
    std::chrono::steady_clock::time_point promptSince;
    PasswordCallback password;
    // libcups reads it as a plain int (httpAddrConnect2); written here atomically.
    int cancel = 0;

    bool cancelled() { return std::atomic_ref<int>(cancel).load() != 0; }

    // The client lets go: the worker is to end, and nothing it posts arrives.
    void release() {
        const std::lock_guard lock(mutex);
        receiver = nullptr;
        std::atomic_ref<int>(cancel).store(1);
        if (running && !std::exchange(released, true))
            ++lingering;
    }

    // The worker ends.
    void ended() {
        const std::lock_guard lock(mutex);
        running = false;
        if (released)
            --lingering;
    }

    // Runs `call` on the receiver's thread, if anyone still waits.
    void post(std::function<void()> call) {
        const std::lock_guard lock(mutex);
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
    }

    // The scheduler refused a password: once the person has typed one, its verdict on
    // each request that carries it is waited for afresh (libcups sends a refused
    // password once more before it asks again, and PAM pauses after each refusal).
    void refused() {
        const std::lock_guard lock(mutex);
        if (typedGiven)
            deadline = std::chrono::steady_clock::now() + limit;
    }

    int remainingMs() {
        const std::lock_guard lock(mutex);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return int(std::clamp<qint64>(left.count(), 1, 24 * 3600 * 1000));
    }
};

// libcups asks, on a worker thread, for the password of the user it names: the one set
// with setPasswordCallback answers, and the exchange's limit waits meanwhile. A password
// the person typed starts the limit afresh: what follows is the scheduler's check of it.
const char *askPassword(const char *prompt, http_t *http, const char *method, const char *resource,
                        void *data) {
    auto *shared = static_cast<Shared *>(data);
    if (!shared->password.callback || shared->cancelled())
        return nullptr;
    {
        const std::lock_guard lock(shared->mutex);
        shared->prompting = true;
        shared->promptSince = std::chrono::steady_clock::now();
    }
    passwordTyped = false;
    const char *password =
        shared->password.callback(prompt, http, method, resource, shared->password.data);
    const bool typed = std::exchange(passwordTyped, false) && password;
    {
        const std::lock_guard lock(shared->mutex);
        shared->prompting = false;
        const auto now = std::chrono::steady_clock::now();
        if (typed) {
            shared->deadline = now + shared->limit;
            shared->typedGiven = true;
        } else
            shared->deadline += now - shared->promptSince;
    }
    shared->post(shared->resumed);
    return shared->cancelled() ? nullptr : password;
}

// Whether the exchange is still wanted: libcups asks each PollInterval while it waits.
int stillWanted(http_t *, void *data) {
    return static_cast<Shared *>(data)->cancelled() ? 0 : 1;
}

// Name lookups in flight, one for each name and port. A lookup's thread is left behind
// when nobody waits for it any more; it ends when the name service answers.
struct Lookup {
    const Lib *lib = nullptr;
    bool finished = false;
    bool noAnswer = false;            // the name service did not answer (EAI_AGAIN)
    http_addrlist_t *found = nullptr; // freed with the lookup
    std::condition_variable done;
    ~Lookup() {
        if (found)
            lib->httpAddrFreeList(found);
    }
};
std::mutex lookupsMutex;
std::map<std::string, std::shared_ptr<Lookup>> lookups;

// getaddrinfo's answer as libcups lists addresses.
http_addrlist_t *addressList(const addrinfo *found) {
    http_addrlist_t *first = nullptr;
    http_addrlist_t **next = &first;
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_addrlen > sizeof(http_addr_t))
            continue;
        // Allocated as libcups allocates its lists, so that httpAddrFreeList frees it.
        auto *address = static_cast<http_addrlist_t *>(std::calloc(1, sizeof(http_addrlist_t)));
        if (!address)
            break;
        std::memcpy(&address->addr, entry->ai_addr, entry->ai_addrlen);
        *next = address;
        next = &address->next;
    }
    return first;
}

void lookUpOnItsOwn(std::shared_ptr<Lookup> lookup, std::string key, QByteArray host,
                    QByteArray port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int status = getaddrinfo(host.constData(), port.constData(), &hints, &found);
    http_addrlist_t *list = status == 0 ? addressList(found) : nullptr;
    if (found)
        freeaddrinfo(found);
    const std::lock_guard lock(lookupsMutex);
    lookup->finished = true;
    lookup->noAnswer = status == EAI_AGAIN;
    lookup->found = list;
    const auto entry = lookups.find(key);
    if (entry != lookups.end() && entry->second == lookup)
        lookups.erase(entry);
    lookup->done.notify_all();
}

bool numeric(const QString &host) {
    const QByteArray text = host.toLatin1();
    in6_addr address{};
    return ::inet_pton(AF_INET, text.constData(), &address) == 1 ||
           ::inet_pton(AF_INET6, text.constData(), &address) == 1;
}

// One exchange, on a thread of its own: its connection, its requests, their answers.
class Worker {
public:
    Worker(const Lib &lib, std::shared_ptr<Shared> shared, Server server, Context context,
           Requests requests)
        : m_lib(lib)
        , m_shared(std::move(shared))
        , m_server(std::move(server))
        , m_context(std::move(context))
        , m_requests(std::move(requests)) {}

    void run() {
        m_lib.cupsSetPasswordCB2(askPassword, m_shared.get());
        const Failure failure = exchange();
        if (m_http) {
            // An answer given up in its middle leaves libcups' decoder of a compressed
            // body open, which only reading to its end closes: the connection is shut
            // first, so that what is left is only what libcups holds already.
            m_lib.httpShutdown(m_http);
            m_lib.httpFlush(m_http);
            m_lib.httpClose(m_http); // the connection is this thread's alone
        }
        m_http = nullptr;
        Progress progress;
        {
            const std::lock_guard lock(m_shared->mutex);
            progress = m_shared->progress;
        }
        m_shared->post([shared = m_shared, failure, progress] {
            if (shared->arrived)
                shared->arrived(failure, progress);
        });
        m_shared->ended();
    }

private:
    Failure exchange() {
        http_addrlist_t *addresses = nullptr;
        if (const Failure failure = lookUp(addresses); failure != Failure::None)
            return failure;
        // Made unconnected, so that the connection is made under this exchange's wait.
        m_http = m_lib.httpConnect2(m_server.hostForLibrary().constData(), m_server.port, addresses,
                                    AF_UNSPEC, encryption(), 1, 0, nullptr);
        m_lib.httpAddrFreeList(addresses);
        if (!m_http)
            return Failure::Absent;
        m_lib.httpSetTimeout(m_http, std::chrono::duration<double>(PollInterval).count(),
                             stillWanted, m_shared.get());
        QList<Answer> answers;
        while (const std::optional<Request> request = m_requests(m_lib, m_context, answers)) {
            Answer answer;
            if (const Failure failure = ask(*request, answer); failure != Failure::None)
                return failure;
            answers.append(answer);
            const std::lock_guard lock(m_shared->mutex);
            m_shared->progress.answers.append(answer);
        }
        return Failure::None;
    }

    // As the settings ask, over a local socket too (as `lp` does).
    http_encryption_t encryption() const { return m_server.encryption; }

    Failure lookUp(http_addrlist_t *&addresses) {
        const QByteArray port = QByteArray::number(m_server.port);
        if (!m_server.socketPath.isEmpty() ||
            m_server.host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 ||
            numeric(m_server.host)) {
            // No name service is asked for these.
            addresses = m_lib.httpAddrGetList(m_server.hostForLibrary().constData(), AF_UNSPEC,
                                              port.constData());
            return addresses ? Failure::None : Failure::Absent;
        }
        const QByteArray host = m_server.host.toUtf8();
        const std::string key = host.toStdString() + ':' + port.toStdString();
        std::unique_lock lock(lookupsMutex);
        std::shared_ptr<Lookup> &slot = lookups[key];
        if (!slot) {
            if (lookups.size() > std::size_t(LookupsAtOnce)) {
                lookups.erase(key);
                return Failure::Silent; // the name service has not answered the others
            }
            slot = std::make_shared<Lookup>();
            slot->lib = &m_lib;
            std::thread(lookUpOnItsOwn, slot, key, host, port).detach();
        }
        const std::shared_ptr<Lookup> lookup = slot;
        while (!lookup->finished) {
            if (m_shared->cancelled())
                return Failure::Silent;
            lookup->done.wait_for(lock, PollInterval);
        }
        if (lookup->noAnswer)
            return Failure::Silent;
        addresses = copyOf(lookup->found);
        return addresses ? Failure::None : Failure::Absent;
    }

    static http_addrlist_t *copyOf(const http_addrlist_t *list) {
        http_addrlist_t *first = nullptr;
        http_addrlist_t **next = &first;
        for (; list; list = list->next) {
            auto *address = static_cast<http_addrlist_t *>(std::calloc(1, sizeof(http_addrlist_t)));
            if (!address)
                break;
            address->addr = list->addr;
            *next = address;
            next = &address->next;
        }
        return first;
    }

    // A new connection for each request: no request goes over a connection that an
    // earlier answer may have left closing.
    Failure connect(bool upgrade) {
        if (m_lib.httpReconnect2(m_http, m_shared->remainingMs(), &m_shared->cancel) != 0)
            return connectFailure();
        if (upgrade && !m_lib.httpIsEncrypted(m_http) &&
            m_lib.httpEncryption(m_http, HTTP_ENCRYPTION_REQUIRED) != 0)
            return m_shared->cancelled() ? Failure::Silent : Failure::NeedsEncryption;
        return Failure::None;
    }

    Failure connectFailure() {
        if (m_shared->cancelled())
            return Failure::Silent;
        switch (m_lib.httpError(m_http)) {
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ECONNREFUSED:
        case ENOENT:
        case EADDRNOTAVAIL:
            return Failure::Absent;
        case ETIMEDOUT:
            return Failure::Silent;
        default:
            // Connected, and the TLS that was asked for did not come about over it.
            return encryption() == HTTP_ENCRYPTION_REQUIRED ||
                           encryption() == HTTP_ENCRYPTION_ALWAYS
                       ? Failure::NeedsEncryption
                       : Failure::Wrong;
        }
    }

    Failure ask(const Request &request, Answer &answer) {
        int authentications = 0;
        bool upgrade = false;
        for (;;) {
            if (const Failure failure = connect(upgrade); failure != Failure::None)
                return failure;
            const http_status_t status = send(request);
            switch (status) {
            case HTTP_STATUS_OK:
                return readAnswer(answer);
            case HTTP_STATUS_UNAUTHORIZED:
                // libcups answers the scheduler's challenge, asking the password callback
                // where it needs a password; the request then goes once more.
                m_shared->refused();
                if (++authentications > AuthenticationRounds ||
                    m_lib.cupsDoAuthentication(m_http, "POST", request.resource.constData()) != 0)
                    return m_shared->cancelled() ? Failure::Silent : Failure::NotAuthorized;
                break;
            case HTTP_STATUS_UPGRADE_REQUIRED:
                if (upgrade || m_lib.httpIsEncrypted(m_http))
                    return Failure::NeedsEncryption;
                upgrade = true;
                break;
            case HTTP_STATUS_FORBIDDEN:
                return Failure::NotAuthorized;
            case HTTP_STATUS_ERROR:
                return m_shared->cancelled() ? Failure::Silent : Failure::Wrong;
            default: // a redirect, and every other status, is no answer
                return Failure::Wrong;
            }
        }
    }

    // Posts the request and its document; the status of the answer.
    http_status_t send(const Request &request) {
        const size_t length = m_lib.ippLength(request.ipp.get()) + size_t(request.document.size());
        m_lib.httpClearFields(m_http);
        m_lib.httpSetField(m_http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
        m_lib.httpSetLength(m_http, length);
        if (const char *authorization = m_lib.httpGetAuthString(m_http);
            authorization && *authorization)
            m_lib.httpSetField(m_http, HTTP_FIELD_AUTHORIZATION, authorization);
        if (m_lib.httpPost(m_http, request.resource.constData()) != 0)
            return HTTP_STATUS_ERROR;
        {
            const std::lock_guard lock(m_shared->mutex);
            ++m_shared->progress.sent;
        }
        m_lib.ippSetState(request.ipp.get(), IPP_STATE_IDLE);
        bool written =
            m_lib.ippWriteIO(this, writeTo, 1, nullptr, request.ipp.get()) == IPP_STATE_DATA;
        for (qsizetype at = 0; written && at < request.document.size(); at += WriteChunk) {
            const qsizetype size = std::min(WriteChunk, request.document.size() - at);
            written = !m_shared->cancelled() &&
                      m_lib.httpWrite2(m_http, request.document.constData() + at, size_t(size)) ==
                          ssize_t(size);
        }
        // A scheduler may answer before it has read everything (a 401 at once): its
        // status is read either way.
        if (m_shared->cancelled())
            return HTTP_STATUS_ERROR;
        http_status_t status = HTTP_STATUS_CONTINUE;
        do {
            status = m_lib.httpUpdate(m_http);
        } while (status == HTTP_STATUS_CONTINUE &&
                 m_lib.httpGetState(m_http) != HTTP_STATE_WAITING && !m_shared->cancelled());
        if (status == HTTP_STATUS_CONTINUE || (!written && status == HTTP_STATUS_OK))
            return HTTP_STATUS_ERROR;
        return status;
    }

    static ssize_t writeTo(void *context, ipp_uchar_t *buffer, size_t bytes) {
        auto *worker = static_cast<Worker *>(context);
        if (worker->m_shared->cancelled())
            return -1;
        return worker->m_lib.httpWrite2(worker->m_http, reinterpret_cast<const char *>(buffer),
                                        bytes);
    }

    // The IPP answer, never more than AnswerSizeLimit bytes of it.
    Failure readAnswer(Answer &answer) {
        const char *length = m_lib.httpGetField(m_http, HTTP_FIELD_CONTENT_LENGTH);
        if (length && *length && m_lib.httpGetLength2(m_http) > AnswerSizeLimit)
            return Failure::Wrong;
        m_read = 0;
        answer = own(m_lib, m_lib.ippNew());
        if (m_lib.ippReadIO(this, readFrom, 1, nullptr, answer.get()) != IPP_STATE_DATA) {
            answer.reset();
            return m_shared->cancelled() ? Failure::Silent : Failure::Wrong;
        }
        return Failure::None;
    }

    // As much as ippReadIO asks for, unless the answer ends first: it takes a short read
    // for the end.
    static ssize_t readFrom(void *context, ipp_uchar_t *buffer, size_t bytes) {
        auto *worker = static_cast<Worker *>(context);
        size_t got = 0;
        while (got < bytes) {
            if (worker->m_shared->cancelled())
                return -1;
            const size_t room = size_t(AnswerSizeLimit - worker->m_read) + 1;
            const ssize_t read =
                worker->m_lib.httpRead2(worker->m_http, reinterpret_cast<char *>(buffer) + got,
                                        std::min(bytes - got, room));
            if (read < 0)
                return -1;
            if (read == 0)
                break;
            worker->m_read += read;
            if (worker->m_read > AnswerSizeLimit)
                return -1;
            got += size_t(read);
        }
        return ssize_t(got);
    }

    static constexpr qsizetype WriteChunk = 64 * 1024;

    const Lib &m_lib;
    std::shared_ptr<Shared> m_shared;
    Server m_server;
    Context m_context;
    Requests m_requests;
    http_t *m_http = nullptr;
    qsizetype m_read = 0;
};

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
    std::chrono::milliseconds limit = AnswerLimit;
    Ticket lastTicket = 0;
    std::map<Ticket, std::unique_ptr<Exchange>> exchanges;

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
        if (lingering.load() >= LingeringAtOnce) {
            finish(ticket, Failure::Silent, {});
            return ticket;
        }
        const Server server = serverOf(*library);
        const Context context{QByteArray(library->cupsUser())};

        auto shared = std::make_shared<Shared>();
        shared->receiver = q;
        shared->deadline = std::chrono::steady_clock::now() + limit;
        shared->limit = limit;
        {
            const std::lock_guard lock(passwordMutex);
            shared->password = passwordCallback;
        }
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

        std::thread([library, shared, server, context, requests = std::move(requests)] {
            Worker(*library, shared, server, context, requests).run();
        }).detach();
        return ticket;
    }
};

namespace {

void addUser(const Lib &lib, ipp_t *request, const Context &context) {
    lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     context.user.constData());
}

// Every operation below is a pair handed to Private::start: its requests (the IPP
// request, the resource it is posted to and any document after it, built from what the
// call was given and, where one request follows another, from the answers so far) and how
// the answers become the caller's answer. An operation of one request builds it with
// once(); Cancel-Job, Create-Job-Subscriptions or Get-Notifications take the same shape.

// The requests of an operation that asks once.
Requests once(std::function<Request(const Lib &, const Context &)> request) {
    return [request = std::move(request)](const Lib &lib, const Context &context,
                                          const QList<Answer> &answers) -> std::optional<Request> {
        if (!answers.isEmpty())
            return std::nullopt;
        return request(lib, context);
    };
}

ipp_t *answerOf(Failure failure, const Progress &progress) {
    return failure == Failure::None && !progress.answers.isEmpty()
               ? progress.answers.constLast().get()
               : nullptr;
}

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

Client::Client(QObject *parent)
    : QObject(parent)
    , d(new Private(this)) {}

Client::~Client() {
    for (auto &[ticket, exchange] : d->exchanges)
        d->release(*exchange);
    delete d;
}

void Client::setLimit(std::chrono::milliseconds limit) {
    d->limit = limit;
}

std::chrono::milliseconds Client::limit() const {
    return d->limit;
}

Client::Ticket Client::reach(std::function<void(const Reach &)> done) {
    return d->start(
        [done = std::move(done)](const Lib *lib, Failure failure, const Progress &progress) {
            Reach reach{failure};
            if (ipp_t *answer = answerOf(failure, progress)) {
                const ipp_status_t status = lib->ippGetStatusCode(answer);
                if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
                    reach.failure = Failure::Absent;
                else if (unauthorized(status))
                    reach.failure = Failure::NotAuthorized;
                else if (!succeeded(status) && status != IPP_STATUS_ERROR_NOT_FOUND)
                    reach.failure = Failure::Wrong;
            }
            done(reach);
        },
        once([](const Lib &lib, const Context &context) {
            ipp_t *request = lib.ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
            addUser(lib, request, context);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                             nullptr, "printer-name");
            return Request{own(lib, request), "/", {}};
        }));
}

namespace {

// How a handover ended: a job that Create-Job made is given back with its id unless the
// scheduler refused its document.
Handover handoverAfter(const Lib *lib, Failure failure, const Progress &progress) {
    if (progress.answers.isEmpty()) {
        Handover unanswered;
        unanswered.failure = failure;
        unanswered.jobRequestUnanswered = failure != Failure::NoLibrary && progress.sent > 0;
        return unanswered;
    }
    Handover made = handoverOf(*lib, progress.answers.constFirst().get());
    if (made.failure != Failure::None || made.jobId <= 0) {
        made.jobId = 0;
        return made;
    }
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

} // namespace

// In two requests: Create-Job with the options, then Send-Document with the page, each
// on a connection of its own, both within one limit. A job whose Create-Job never got
// through has no document and never prints; one whose document was not confirmed is
// given back with its id, so that it can be followed.
Client::Ticket Client::submit(const Job &job, std::function<void(const Handover &)> done) {
    // The scheduler knows the queue; an instance is only a set of saved options.
    const QString queue = job.queue.section(u'/', 0, 0);
    // libcups encodes the resource of the request line itself.
    const QByteArray resource = "/printers/" + queue.toUtf8();
    const QByteArray uri = "ipp://localhost/printers/" + QUrl::toPercentEncoding(queue);
    return d->start(
        [done = std::move(done)](const Lib *lib, Failure failure, const Progress &progress) {
            done(handoverAfter(lib, failure, progress));
        },
        [job, resource, uri](const Lib &lib, const Context &context,
                             const QList<Answer> &answers) -> std::optional<Request> {
            if (answers.isEmpty()) {
                ipp_t *request = lib.ippNewRequest(IPP_OP_CREATE_JOB);
                lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                                 uri.constData());
                addUser(lib, request, context);
                lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                                 job.title.toUtf8().constData());
                QList<cups_option_t> options;
                for (const auto &[name, value] : job.options)
                    options.append(cups_option_t{const_cast<char *>(name.constData()),
                                                 const_cast<char *>(value.constData())});
                lib.cupsEncodeOptions2(request, int(options.size()), options.data(), IPP_TAG_JOB);
                return Request{own(lib, request), resource, {}};
            }
            const Handover made = handoverOf(lib, answers.constFirst().get());
            if (answers.size() > 1 || made.failure != Failure::None || made.jobId <= 0)
                return std::nullopt;
            ipp_t *request = lib.ippNewRequest(IPP_OP_SEND_DOCUMENT);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                             uri.constData());
            lib.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", made.jobId);
            addUser(lib, request, context);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format",
                             nullptr, "application/pdf");
            lib.ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
            return Request{own(lib, request), resource, job.pdf};
        });
}

Client::Ticket Client::jobs(const QList<int> &ids, std::function<void(const JobsAnswer &)> done) {
    const int first = ids.isEmpty() ? 1 : std::max(1, *std::min_element(ids.begin(), ids.end()));
    const int last = ids.isEmpty() ? 1 : *std::max_element(ids.begin(), ids.end());
    const int limit = std::clamp(last - first + 1, 1, JobsSpan);
    Requests requests;
    if (!ids.isEmpty())
        requests = once([first, limit](const Lib &lib, const Context &context) {
            static const char *const wanted[] = {"job-id", "job-state", "job-state-reasons",
                                                 "job-printer-state-reasons",
                                                 "job-printer-state-message"};
            ipp_t *request = lib.ippNewRequest(IPP_OP_GET_JOBS);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                             "ipp://localhost/");
            addUser(lib, request, context);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                             "all");
            lib.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-job-id", first);
            lib.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", limit);
            lib.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                              int(std::size(wanted)), nullptr, wanted);
            return Request{own(lib, request), "/", {}};
        });
    return d->start(concluding<JobsAnswer>(std::move(done),
                                           [ids, first, limit](const Lib &lib, ipp_t *answer) {
                                               return jobsOf(lib, answer, ids, first, limit);
                                           }),
                    requests);
}

Client::Ticket Client::queues(std::function<void(const QueuesAnswer &)> done) {
    return d->start(
        concluding<QueuesAnswer>(std::move(done), queuesOf),
        once([](const Lib &lib, const Context &context) {
            static const char *const wanted[] = {"printer-name", "printer-state",
                                                 "printer-state-reasons", "printer-state-message"};
            ipp_t *request = lib.ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
            addUser(lib, request, context);
            lib.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                              int(std::size(wanted)), nullptr, wanted);
            return Request{own(lib, request), "/", {}};
        }));
}

namespace {

// The queue's URI, or the scheduler's for no queue.
QByteArray queueUri(const QString &queue) {
    if (queue.isEmpty())
        return "ipp://localhost/";
    return "ipp://localhost/printers/" + QUrl::toPercentEncoding(queue.section(u'/', 0, 0));
}

} // namespace

Client::Ticket Client::subscribe(const QString &queue, std::chrono::seconds lease,
                                 std::function<void(const Subscription &)> done) {
    const QByteArray uri = queueUri(queue);
    return d->start(concluding<Subscription>(std::move(done), subscriptionOf),
                    once([uri, lease](const Lib &lib, const Context &context) {
                        static const char *const events[] = {"job-state-changed", "job-completed",
                                                             "job-stopped",
                                                             "printer-state-changed"};
                        ipp_t *request = lib.ippNewRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
                        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri",
                                         nullptr, uri.constData());
                        addUser(lib, request, context);
                        lib.ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD,
                                         "notify-pull-method", nullptr, "ippget");
                        lib.ippAddStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD,
                                          "notify-events", int(std::size(events)), nullptr, events);
                        lib.ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER,
                                          "notify-lease-duration", int(lease.count()));
                        return Request{own(lib, request), "/", {}};
                    }));
}

Client::Ticket Client::notifications(const QList<int> &ids, const QList<int> &next,
                                     std::function<void(const NotificationsAnswer &)> done) {
    Requests requests;
    if (!ids.isEmpty() && ids.size() == next.size())
        requests = once([ids, next](const Lib &lib, const Context &context) {
            ipp_t *request = lib.ippNewRequest(IPP_OP_GET_NOTIFICATIONS);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                             "ipp://localhost/");
            addUser(lib, request, context);
            lib.ippAddIntegers(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER,
                               "notify-subscription-ids", int(ids.size()), ids.constData());
            lib.ippAddIntegers(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER,
                               "notify-sequence-numbers", int(next.size()), next.constData());
            return Request{own(lib, request), "/", {}};
        });
    return d->start(concluding<NotificationsAnswer>(std::move(done), notificationsOf), requests);
}

Client::Ticket Client::ownJobs(std::function<void(const OwnJobsAnswer &)> done) {
    return d->start(concluding<OwnJobsAnswer>(std::move(done), ownJobsOf),
                    once([](const Lib &lib, const Context &context) {
                        static const char *const wanted[] = {"job-id",          "job-name",
                                                             "job-state",       "job-state-reasons",
                                                             "job-printer-uri", JobMark};
                        ipp_t *request = lib.ippNewRequest(IPP_OP_GET_JOBS);
                        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri",
                                         nullptr, "ipp://localhost/");
                        addUser(lib, request, context);
                        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs",
                                         nullptr, "not-completed");
                        lib.ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
                        lib.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD,
                                          "requested-attributes", int(std::size(wanted)), nullptr,
                                          wanted);
                        return Request{own(lib, request), "/", {}};
                    }));
}

Client::Ticket Client::cancelJob(const QString &queue, int id,
                                 std::function<void(const CancelAnswer &)> done) {
    const QByteArray uri = queueUri(queue);
    return d->start(concluding<CancelAnswer>(std::move(done), cancelOf),
                    once([uri, id](const Lib &lib, const Context &context) {
                        ipp_t *request = lib.ippNewRequest(IPP_OP_CANCEL_JOB);
                        lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri",
                                         nullptr, uri.constData());
                        lib.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id",
                                          id);
                        addUser(lib, request, context);
                        return Request{own(lib, request), "/jobs/", {}};
                    }));
}

void Client::abandon(Ticket ticket) {
    const auto found = d->exchanges.find(ticket);
    if (found == d->exchanges.end())
        return;
    d->release(*found->second);
    d->exchanges.erase(found);
}

void setPasswordCallback(cups_password_cb2_t callback, void *data) {
    const std::lock_guard lock(passwordMutex);
    passwordCallback = PasswordCallback{callback, data};
}

void passwordTypedHere() {
    passwordTyped = true;
}

void useLibraryFile(const char *file) {
    const std::lock_guard lock(libMutex);
    libFile = file;
}

} // namespace zelvur::cups
