#include "cupsclient.h"

#include "stream.h"

#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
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

// libcups is used here only to write requests and read answers (IPP); the
// conversation itself is ours. It is opened at the first exchange, not at start-up,
// and never closed (Qt's print plugin holds it open as well). Its functions are
// looked up in the library that was opened, so that a library of the wrong kind
// cannot borrow them from one that the process holds already.
#define ZELVUR_IPP_FUNCTIONS(X)                                                                    \
    X(cupsServer)                                                                                  \
    X(ippPort)                                                                                     \
    X(cupsEncryption)                                                                              \
    X(cupsUser)                                                                                    \
    X(cupsEncodeOptions2)                                                                          \
    X(ippNewRequest)                                                                               \
    X(ippAddString)                                                                                \
    X(ippAddStrings)                                                                               \
    X(ippAddInteger)                                                                               \
    X(ippAddIntegers)                                                                              \
    X(ippAddBoolean)                                                                               \
    X(ippLength)                                                                                   \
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
#define ZELVUR_IPP_POINTER(name) decltype(&::name) name = nullptr;
    ZELVUR_IPP_FUNCTIONS(ZELVUR_IPP_POINTER)
#undef ZELVUR_IPP_POINTER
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
#define ZELVUR_IPP_RESOLVE(name)                                                                   \
    functions->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                   \
    all = all && functions->name;
        ZELVUR_IPP_FUNCTIONS(ZELVUR_IPP_RESOLVE)
#undef ZELVUR_IPP_RESOLVE
        if (!all)
            functions.reset();
    }
    return opened.emplace(libFile, std::move(functions)).first->second.get();
}

// Where the settings point. The user's settings are CUPS_SERVER and CUPS_ENCRYPTION
// first, as libcups itself takes them, and read afresh for every exchange; without
// them, what libcups read from client.conf on this thread (it keeps that for the
// thread's life, as it does for the toolkit's own requests on the window's thread).
// cupsSetServer() is never called: on the window's thread it would close the
// toolkit's own connection.
struct Server {
    QString socketPath; // a local socket, or empty for host and port
    QString host;       // a name or a literal address, without brackets
    quint16 port = 0;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
};

Server serverOf(const Lib &lib) {
    Server server;
    QString name = qEnvironmentVariable("CUPS_SERVER");
    if (name.isEmpty())
        name = QString::fromUtf8(lib.cupsServer());
    // "host:port/version=1.1", as libcups accepts it: the version is not ours to keep.
    if (const qsizetype version = name.lastIndexOf(u"/version="_s); version > 0)
        name.truncate(version);
    if (name.startsWith(u'/')) {
        server.socketPath = name;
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

// The HTTP answer as it arrives: its status line, its headers and its body, whole
// (with Content-Length, chunks, or up to the end of the connection), never more than
// AnswerSizeLimit bytes in all.
class AnswerReader {
public:
    enum class Step { More, Done, Failed };

    Step feed(const QByteArray &bytes) {
        if (m_step != Step::More)
            return m_step;
        m_total += bytes.size();
        if (m_total > AnswerSizeLimit)
            return fail(Failure::Wrong);
        m_buffer += bytes;
        parse();
        if (m_step == Step::More && m_at > 0) {
            m_buffer.remove(0, m_at);
            m_at = 0;
        }
        return m_step;
    }

    // The connection has ended.
    Step closed() {
        if (m_step == Step::More) {
            if (m_part == Part::Body && m_length < 0)
                m_step = Step::Done;
            else
                return fail(Failure::Wrong);
        }
        return m_step;
    }

    Failure failure() const { return m_failure; }
    const QByteArray &body() const { return m_body; }

private:
    enum class Part { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };

    Step fail(Failure failure) {
        m_failure = failure;
        m_step = Step::Failed;
        m_buffer = {};
        m_body = {};
        return m_step;
    }

    // A line ending in CRLF from the buffer, or nothing while it is incomplete.
    bool takeLine(QByteArray &line) {
        const qsizetype end = m_buffer.indexOf("\r\n", m_at);
        if (end < 0)
            return false;
        line = m_buffer.mid(m_at, end - m_at);
        m_at = end + 2;
        return true;
    }

    void parse() {
        while (m_step == Step::More) {
            switch (m_part) {
            case Part::Head:
                if (!parseHead())
                    return;
                break;
            case Part::Body: {
                const qsizetype available = m_buffer.size() - m_at;
                const qsizetype wanted =
                    m_length < 0 ? available : std::min(available, m_length - m_body.size());
                m_body += QByteArrayView(m_buffer).sliced(m_at, wanted);
                m_at += wanted;
                if (m_length >= 0 && m_body.size() == m_length)
                    m_step = Step::Done;
                return;
            }
            case Part::ChunkSize: {
                QByteArray line;
                if (!takeLine(line))
                    return;
                bool ok = false;
                const qlonglong size = line.split(';').constFirst().trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0 || size > AnswerSizeLimit) {
                    fail(Failure::Wrong);
                    return;
                }
                m_chunkLeft = size;
                m_part = size == 0 ? Part::Trailer : Part::ChunkData;
                break;
            }
            case Part::ChunkData: {
                const qsizetype wanted = std::min(m_buffer.size() - m_at, m_chunkLeft);
                m_body += QByteArrayView(m_buffer).sliced(m_at, wanted);
                m_at += wanted;
                m_chunkLeft -= wanted;
                if (m_chunkLeft > 0)
                    return;
                m_part = Part::ChunkEnd;
                break;
            }
            case Part::ChunkEnd: {
                QByteArray line;
                if (!takeLine(line))
                    return;
                if (!line.isEmpty()) {
                    fail(Failure::Wrong);
                    return;
                }
                m_part = Part::ChunkSize;
                break;
            }
            case Part::Trailer: {
                QByteArray line;
                if (!takeLine(line))
                    return;
                if (line.isEmpty())
                    m_step = Step::Done;
                break;
            }
            }
        }
    }

    // The status line and the headers, once all of them are here.
    bool parseHead() {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n", m_at);
        if (end < 0)
            return false;
        const QList<QByteArray> lines = m_buffer.mid(m_at, end - m_at).split('\n');
        m_at = end + 4;
        const QList<QByteArray> status = lines.constFirst().trimmed().split(' ');
        bool ok = false;
        const int code = status.size() >= 2 ? status.at(1).toInt(&ok) : 0;
        if (!status.constFirst().startsWith("HTTP/1.") || !ok || status.at(1).size() != 3) {
            fail(Failure::Wrong);
            return false;
        }
        if (code >= 100 && code < 200 && code != 101)
            return true; // an interim answer; the real one follows
        m_length = -1;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i);
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed().toLower();
            if (name == "content-length") {
                const qlonglong length = value.toLongLong(&ok);
                if (!ok || length < 0 || (m_length >= 0 && m_length != length)) {
                    fail(Failure::Wrong);
                    return false;
                }
                m_length = length;
            } else if (name == "transfer-encoding") {
                chunked = value.endsWith("chunked");
                if (!chunked && value != "identity") {
                    fail(Failure::Wrong);
                    return false;
                }
            }
        }
        if (code == 401 || code == 403) {
            fail(Failure::NotAuthorized);
            return false;
        }
        if (code == 426) {
            fail(Failure::NeedsEncryption);
            return false;
        }
        // A redirect is not followed, and nothing else but 200 carries an answer.
        if (code != 200 || m_length > AnswerSizeLimit) {
            fail(Failure::Wrong);
            return false;
        }
        if (chunked) {
            m_length = -1;
            m_part = Part::ChunkSize;
        } else {
            m_part = Part::Body;
            if (m_length == 0)
                m_step = Step::Done;
        }
        return true;
    }

    Step m_step = Step::More;
    Failure m_failure = Failure::None;
    Part m_part = Part::Head;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    QByteArray m_body;
    qsizetype m_total = 0;
    qsizetype m_length = -1; // -1: up to the end of the connection
    qsizetype m_chunkLeft = 0;
};

// What a lookup thread and the client share: the thread posts its result to
// `receiver` while it holds the mutex, and the client clears `receiver` under the same
// mutex once nobody waits any more. The thread holds its own share, so nothing that
// it touches is destroyed under it.
struct LookupState {
    std::mutex mutex;
    QObject *receiver = nullptr;
};

ssize_t appendTo(void *context, ipp_uchar_t *buffer, size_t bytes) {
    static_cast<QByteArray *>(context)->append(reinterpret_cast<const char *>(buffer),
                                               qsizetype(bytes));
    return ssize_t(bytes);
}

struct ReadCursor {
    const QByteArray &bytes;
    qsizetype at = 0;
};

ssize_t readFrom(void *context, ipp_uchar_t *buffer, size_t bytes) {
    auto *cursor = static_cast<ReadCursor *>(context);
    const qsizetype count = std::min(qsizetype(bytes), cursor->bytes.size() - cursor->at);
    std::copy_n(cursor->bytes.constData() + cursor->at, count, reinterpret_cast<char *>(buffer));
    cursor->at += count;
    return ssize_t(count);
}

using Answer = std::shared_ptr<ipp_t>;

QString stringOf(const Lib &lib, ipp_attribute_t *attribute) {
    return attribute ? QString::fromUtf8(lib.ippGetString(attribute, 0, nullptr)) : QString();
}

QStringList stringsOf(const Lib &lib, ipp_attribute_t *attribute) {
    QStringList strings;
    for (int i = 0; attribute && i < lib.ippGetCount(attribute); ++i)
        strings.append(QString::fromUtf8(lib.ippGetString(attribute, i, nullptr)));
    return strings;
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
    switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        handover.reason = PrintReason::NotAccepting;
        break;
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
        handover.reason = PrintReason::QueueGone;
        break;
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TEMPORARY:
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        handover.reason = PrintReason::Busy;
        break;
    default:
        if (unauthorized(status)) {
            handover.reason = PrintReason::NotAuthorized;
        } else {
            handover.reason = PrintReason::Refused;
            handover.detail =
                stringOf(lib, lib.ippFindAttribute(answer, "status-message", IPP_TAG_TEXT));
            if (handover.detail.isEmpty())
                handover.detail = u"0x%1"_s.arg(uint(status), 4, 16, QChar(u'0'));
        }
    }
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

// The port of an address that a lookup gave without one.
void setPort(Address &address, quint16 port) {
    if (address.storage.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in *>(&address.storage)->sin_port = htons(port);
    else if (address.storage.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6 *>(&address.storage)->sin6_port = htons(port);
}

// `host` as an address where it is one ("127.0.0.1", "::1"): no lookup is needed then.
std::optional<Address> literalAddress(const QString &host, quint16 port) {
    const QByteArray text = host.toLatin1();
    Address address;
    if (auto *v4 = reinterpret_cast<sockaddr_in *>(&address.storage);
        ::inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        address.length = sizeof(sockaddr_in);
    } else if (auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address.storage);
               ::inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        address.length = sizeof(sockaddr_in6);
    } else {
        return std::nullopt;
    }
    setPort(address, port);
    return address;
}

} // namespace

struct Client::Private {
    explicit Private(Client *client)
        : q(client) {}

    // One question and its answer.
    struct Exchange {
        QByteArray request; // the whole HTTP request
        QString host;
        quint16 port = 0;
        QList<Address> addresses;
        qsizetype nextAddress = 0;
        QTimer *timer = nullptr;
        Stream *stream = nullptr;
        bool connected = false;
        std::shared_ptr<LookupState> lookup;
        std::unique_ptr<AnswerReader> reader = std::make_unique<AnswerReader>();
        const Lib *lib = nullptr;
        // Turns how it ended into the caller's answer; the answer is null unless the
        // failure is None.
        std::function<void(const Lib *, Failure, ipp_t *)> conclude;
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

    // Lets go of everything the exchange holds that talks to the outside world.
    void release(Exchange &exchange) {
        if (exchange.lookup) {
            const std::lock_guard lock(exchange.lookup->mutex);
            exchange.lookup->receiver = nullptr;
        }
        exchange.lookup.reset();
        if (exchange.timer) {
            exchange.timer->disconnect(q);
            exchange.timer->stop();
            exchange.timer->deleteLater();
            exchange.timer = nullptr;
        }
        dropStream(exchange);
        exchange.request = {};
        exchange.reader.reset();
    }

    void dropStream(Exchange &exchange) {
        if (!exchange.stream)
            return;
        exchange.stream->abort();
        exchange.stream->deleteLater();
        exchange.stream = nullptr;
        exchange.connected = false;
    }

    // A stream for the exchange, wired to it; `refused` says what a connection that
    // does not come about means.
    Stream *newStream(Ticket ticket, std::function<void()> refused) {
        auto *stream = new Stream(q);
        stream->connected = [this, ticket] { send(ticket); };
        stream->received = [this, ticket](const QByteArray &bytes) { read(ticket, bytes); };
        stream->closed = [this, ticket] { closed(ticket); };
        stream->failed = [this, ticket, refused = std::move(refused)](Stream::Error error) {
            if (!find(ticket))
                return;
            if (error == Stream::Error::Refused)
                refused();
            else
                finish(ticket, Failure::Wrong);
        };
        return stream;
    }

    // Ends the exchange; its answer is delivered from the event loop.
    void finish(Ticket ticket, Failure failure, Answer answer = {}) {
        Exchange *exchange = find(ticket);
        if (!exchange)
            return;
        release(*exchange);
        exchange->delivery = [conclude = std::move(exchange->conclude), lib = exchange->lib,
                              failure, answer] { conclude(lib, failure, answer.get()); };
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

    // An exchange of the request that `encode` writes; none when it is empty. `as` goes
    // on under the ticket of an exchange that has just ended, within what is left of it.
    Ticket start(std::function<void(const Lib *, Failure, ipp_t *)> conclude,
                 const std::function<QByteArray(const Lib &, const Server &)> &encode,
                 Ticket as = 0, std::optional<std::chrono::milliseconds> within = {}) {
        const Ticket ticket = as ? as : ++lastTicket;
        auto owned = std::make_unique<Exchange>();
        Exchange &exchange = *owned;
        exchange.conclude = std::move(conclude);
        exchanges.emplace(ticket, std::move(owned));

        const Lib *library = lib();
        exchange.lib = library;
        if (!library) {
            finish(ticket, Failure::NoLibrary);
            return ticket;
        }
        if (!encode) {
            finish(ticket, Failure::None);
            return ticket;
        }
        const Server server = serverOf(*library);
        // No TLS here; a local socket is never encrypted.
        if (server.socketPath.isEmpty() && (server.encryption == HTTP_ENCRYPTION_REQUIRED ||
                                            server.encryption == HTTP_ENCRYPTION_ALWAYS)) {
            finish(ticket, Failure::NeedsEncryption);
            return ticket;
        }
        exchange.request = encode(*library, server);
        if (exchange.request.isEmpty()) {
            finish(ticket, Failure::NoLibrary);
            return ticket;
        }

        exchange.timer = new QTimer(q);
        exchange.timer->setSingleShot(true);
        exchange.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(exchange.timer, &QTimer::timeout, q,
                         [this, ticket] { finish(ticket, Failure::Silent); });
        exchange.timer->start(within.value_or(limit));

        if (!server.socketPath.isEmpty()) {
            connectLocal(ticket, server.socketPath);
        } else {
            exchange.host = server.host;
            exchange.port = server.port;
            if (const std::optional<Address> address = literalAddress(server.host, server.port)) {
                exchange.addresses = {*address};
                connectNext(ticket);
            } else {
                lookUp(ticket, server.host.toUtf8());
            }
        }
        return ticket;
    }

    void connectLocal(Ticket ticket, const QString &path) {
        Exchange &exchange = *find(ticket);
        exchange.stream = newStream(ticket, [this, ticket] { finish(ticket, Failure::Absent); });
        exchange.stream->connectLocal(path);
    }

    // The host's next address, or Absent when none is left.
    void connectNext(Ticket ticket) {
        Exchange *exchange = find(ticket);
        if (!exchange)
            return;
        dropStream(*exchange);
        if (exchange->nextAddress >= exchange->addresses.size()) {
            finish(ticket, Failure::Absent);
            return;
        }
        const Address address = exchange->addresses.at(exchange->nextAddress++);
        exchange->stream = newStream(ticket, [this, ticket] { connectNext(ticket); });
        exchange->stream->connectTo(address);
    }

    // Looks the host up on a thread of its own, which is left behind if the limit
    // passes first.
    void lookUp(Ticket ticket, const QByteArray &host) {
        auto state = std::make_shared<LookupState>();
        state->receiver = q;
        find(ticket)->lookup = state;
        std::thread([state, host, ticket, this] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *found = nullptr;
            const int status = getaddrinfo(host.constData(), nullptr, &hints, &found);
            QList<Address> addresses;
            for (const addrinfo *entry = found; status == 0 && entry; entry = entry->ai_next) {
                Address address;
                if (entry->ai_addrlen > sizeof address.storage)
                    continue;
                std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
                address.length = entry->ai_addrlen;
                if (!addresses.contains(address))
                    addresses.append(address);
            }
            if (found)
                freeaddrinfo(found);
            const std::lock_guard lock(state->mutex);
            // `this` is used only from the receiver's event loop, while it lives.
            if (state->receiver)
                QMetaObject::invokeMethod(
                    state->receiver,
                    [this, ticket, status, addresses] { lookedUp(ticket, status, addresses); },
                    Qt::QueuedConnection);
        }).detach();
    }

    void lookedUp(Ticket ticket, int status, QList<Address> addresses) {
        Exchange *exchange = find(ticket);
        if (!exchange)
            return;
        exchange->lookup.reset();
        if (status == EAI_AGAIN) {
            finish(ticket, Failure::Silent); // the name service did not answer
            return;
        }
        for (Address &address : addresses)
            setPort(address, exchange->port);
        exchange->addresses = std::move(addresses);
        connectNext(ticket);
    }

    void send(Ticket ticket) {
        Exchange *exchange = find(ticket);
        if (!exchange || !exchange->stream)
            return;
        exchange->connected = true;
        exchange->stream->write(exchange->request);
    }

    // Takes what has arrived; false once the exchange has ended.
    bool read(Ticket ticket, const QByteArray &bytes) {
        Exchange *exchange = find(ticket);
        if (!exchange)
            return false;
        const AnswerReader::Step step = exchange->reader->feed(bytes);
        if (step != AnswerReader::Step::More) {
            ended(ticket, step);
            return false;
        }
        return true;
    }

    void closed(Ticket ticket) {
        if (Exchange *exchange = find(ticket))
            ended(ticket, exchange->reader->closed());
    }

    void ended(Ticket ticket, AnswerReader::Step step) {
        Exchange &exchange = *find(ticket);
        if (step == AnswerReader::Step::Failed) {
            finish(ticket, exchange.reader->failure());
            return;
        }
        const Lib &library = *exchange.lib;
        Answer answer(library.ippNew(), library.ippDelete);
        ReadCursor cursor{exchange.reader->body()};
        if (library.ippReadIO(&cursor, readFrom, 1, nullptr, answer.get()) != IPP_STATE_DATA)
            finish(ticket, Failure::Wrong);
        else
            finish(ticket, Failure::None, std::move(answer));
    }
};

namespace {

// The IPP request with its document after it, in an HTTP POST to `resource`.
QByteArray post(const Lib &lib, const Server &server, ipp_t *request, const QByteArray &resource,
                const QByteArray &document = {}) {
    QByteArray body;
    body.reserve(qsizetype(lib.ippLength(request)) + document.size());
    const bool written = lib.ippWriteIO(&body, appendTo, 1, nullptr, request) == IPP_STATE_DATA;
    lib.ippDelete(request);
    if (!written)
        return {};
    body += document;
    QByteArray host = "localhost";
    if (server.socketPath.isEmpty()) {
        host = server.host.toUtf8();
        if (host.contains(':'))
            host = '[' + host + ']';
        host += ':' + QByteArray::number(server.port);
    }
    QByteArray http =
        "POST " + resource + " HTTP/1.1\r\nHost: " + host +
        "\r\nContent-Type: application/ipp\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\n\r\n";
    return http + body;
}

void addUser(const Lib &lib, ipp_t *request) {
    lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     lib.cupsUser());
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
        [done = std::move(done)](const Lib *lib, Failure failure, ipp_t *answer) {
            Reach reach{failure};
            if (answer) {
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
        [](const Lib &lib, const Server &server) {
            ipp_t *request = lib.ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
            addUser(lib, request);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                             nullptr, "printer-name");
            return post(lib, server, request, "/");
        });
}

// In two requests: Create-Job with the options, then Send-Document with the page. A
// job whose Create-Job never got through has no document and never prints; one whose
// document was not confirmed is given back with its id, so that it can be followed.
Client::Ticket Client::submit(const Job &job, std::function<void(const Handover &)> done) {
    // The scheduler knows the queue; an instance is only a set of saved options.
    const QByteArray queue = QUrl::toPercentEncoding(job.queue.section(u'/', 0, 0));
    const QByteArray uri = "ipp://localhost/printers/" + queue;
    const auto began = std::chrono::steady_clock::now();
    auto sendDocument = [this, job, queue, uri, began, done](Ticket ticket, int jobId) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - began);
        d->start(
            [done, jobId](const Lib *lib, Failure failure, ipp_t *answer) {
                Handover handover{jobId, failure, PrintReason::Refused, {}};
                if (answer) {
                    handover = handoverOf(*lib, answer);
                    // The job's id came with Create-Job; Send-Document need not repeat it.
                    if (handover.failure == Failure::Wrong && handover.jobId <= 0 &&
                        succeeded(lib->ippGetStatusCode(answer)))
                        handover = Handover{jobId, Failure::None, PrintReason::Refused, {}};
                }
                done(handover);
            },
            [job, queue, uri, jobId](const Lib &lib, const Server &server) {
                ipp_t *request = lib.ippNewRequest(IPP_OP_SEND_DOCUMENT);
                lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                                 uri.constData());
                lib.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
                addUser(lib, request);
                lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format",
                                 nullptr, "application/pdf");
                lib.ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
                return post(lib, server, request, "/printers/" + queue, job.pdf);
            },
            ticket, std::max(std::chrono::milliseconds(1), d->limit - spent));
    };
    auto ticket = std::make_shared<Ticket>(0);
    *ticket = d->start(
        [done, sendDocument, ticket](const Lib *lib, Failure failure, ipp_t *answer) {
            Handover handover;
            handover.failure = failure;
            if (answer)
                handover = handoverOf(*lib, answer);
            if (handover.failure != Failure::None || handover.jobId <= 0) {
                handover.jobId = 0;
                done(handover);
                return;
            }
            sendDocument(*ticket, handover.jobId);
        },
        [job, uri](const Lib &lib, const Server &server) {
            ipp_t *request = lib.ippNewRequest(IPP_OP_CREATE_JOB);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                             uri.constData());
            addUser(lib, request);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                             job.title.toUtf8().constData());
            QList<cups_option_t> options;
            for (const auto &[name, value] : job.options)
                options.append(cups_option_t{const_cast<char *>(name.constData()),
                                             const_cast<char *>(value.constData())});
            lib.cupsEncodeOptions2(request, int(options.size()), options.data(), IPP_TAG_JOB);
            return post(lib, server, request, uri.mid(int(qstrlen("ipp://localhost"))));
        });
    return *ticket;
}

Client::Ticket Client::jobs(const QList<int> &ids, std::function<void(const JobsAnswer &)> done) {
    const int first = ids.isEmpty() ? 1 : std::max(1, *std::min_element(ids.begin(), ids.end()));
    const int last = ids.isEmpty() ? 1 : *std::max_element(ids.begin(), ids.end());
    const int limit = std::clamp(last - first + 1, 1, JobsSpan);
    std::function<QByteArray(const Lib &, const Server &)> encode;
    if (!ids.isEmpty())
        encode = [first, limit](const Lib &lib, const Server &server) {
            static const char *const wanted[] = {"job-id", "job-state", "job-state-reasons",
                                                 "job-printer-state-reasons",
                                                 "job-printer-state-message"};
            ipp_t *request = lib.ippNewRequest(IPP_OP_GET_JOBS);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                             "ipp://localhost/");
            addUser(lib, request);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                             "all");
            lib.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-job-id", first);
            lib.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", limit);
            lib.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                              int(std::size(wanted)), nullptr, wanted);
            return post(lib, server, request, "/");
        };
    return d->start(
        [done = std::move(done), ids, first, limit](const Lib *lib, Failure failure,
                                                    ipp_t *answer) {
            JobsAnswer result;
            result.failure = failure;
            if (answer)
                result = jobsOf(*lib, answer, ids, first, limit);
            done(result);
        },
        encode);
}

Client::Ticket Client::queues(std::function<void(const QueuesAnswer &)> done) {
    return d->start(
        [done = std::move(done)](const Lib *lib, Failure failure, ipp_t *answer) {
            QueuesAnswer result;
            result.failure = failure;
            if (answer)
                result = queuesOf(*lib, answer);
            done(result);
        },
        [](const Lib &lib, const Server &server) {
            static const char *const wanted[] = {"printer-name", "printer-state",
                                                 "printer-state-reasons", "printer-state-message"};
            ipp_t *request = lib.ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
            addUser(lib, request);
            lib.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                              int(std::size(wanted)), nullptr, wanted);
            return post(lib, server, request, "/");
        });
}

namespace {

QByteArray queueUri(const QString &queue) {
    return "ipp://localhost/printers/" + QUrl::toPercentEncoding(queue.section(u'/', 0, 0));
}

} // namespace

Client::Ticket Client::subscribe(const QString &queue, std::chrono::seconds lease,
                                 std::function<void(const Subscription &)> done) {
    const QByteArray uri = queueUri(queue);
    return d->start(
        [done = std::move(done)](const Lib *lib, Failure failure, ipp_t *answer) {
            Subscription result;
            result.failure = failure;
            if (answer)
                result = subscriptionOf(*lib, answer);
            done(result);
        },
        [uri, lease](const Lib &lib, const Server &server) {
            static const char *const events[] = {"job-state-changed", "job-completed",
                                                 "job-stopped", "printer-state-changed"};
            ipp_t *request = lib.ippNewRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                             uri.constData());
            addUser(lib, request);
            lib.ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method",
                             nullptr, "ippget");
            lib.ippAddStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events",
                              int(std::size(events)), nullptr, events);
            lib.ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER,
                              "notify-lease-duration", int(lease.count()));
            return post(lib, server, request, "/");
        });
}

Client::Ticket Client::notifications(const QList<int> &ids, const QList<int> &next,
                                     std::function<void(const NotificationsAnswer &)> done) {
    std::function<QByteArray(const Lib &, const Server &)> encode;
    if (!ids.isEmpty() && ids.size() == next.size())
        encode = [ids, next](const Lib &lib, const Server &server) {
            ipp_t *request = lib.ippNewRequest(IPP_OP_GET_NOTIFICATIONS);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                             "ipp://localhost/");
            addUser(lib, request);
            lib.ippAddIntegers(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER,
                               "notify-subscription-ids", int(ids.size()), ids.constData());
            lib.ippAddIntegers(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER,
                               "notify-sequence-numbers", int(next.size()), next.constData());
            return post(lib, server, request, "/");
        };
    return d->start(
        [done = std::move(done)](const Lib *lib, Failure failure, ipp_t *answer) {
            NotificationsAnswer result;
            result.failure = failure;
            if (answer)
                result = notificationsOf(*lib, answer);
            done(result);
        },
        encode);
}

Client::Ticket Client::ownJobs(std::function<void(const OwnJobsAnswer &)> done) {
    return d->start(
        [done = std::move(done)](const Lib *lib, Failure failure, ipp_t *answer) {
            OwnJobsAnswer result;
            result.failure = failure;
            if (answer)
                result = ownJobsOf(*lib, answer);
            done(result);
        },
        [](const Lib &lib, const Server &server) {
            static const char *const wanted[] = {
                "job-id", "job-name", "job-state", "job-state-reasons", "job-printer-uri", JobMark};
            ipp_t *request = lib.ippNewRequest(IPP_OP_GET_JOBS);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                             "ipp://localhost/");
            addUser(lib, request);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                             "not-completed");
            lib.ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
            lib.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                              int(std::size(wanted)), nullptr, wanted);
            return post(lib, server, request, "/");
        });
}

Client::Ticket Client::cancelJob(const QString &queue, int id,
                                 std::function<void(const CancelAnswer &)> done) {
    const QByteArray uri = queueUri(queue);
    return d->start(
        [done = std::move(done)](const Lib *lib, Failure failure, ipp_t *answer) {
            CancelAnswer result;
            result.failure = failure;
            if (answer)
                result = cancelOf(*lib, answer);
            done(result);
        },
        [uri, id](const Lib &lib, const Server &server) {
            ipp_t *request = lib.ippNewRequest(IPP_OP_CANCEL_JOB);
            lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                             uri.constData());
            lib.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
            addUser(lib, request);
            return post(lib, server, request, "/jobs/");
        });
}

void Client::abandon(Ticket ticket) {
    const auto found = d->exchanges.find(ticket);
    if (found == d->exchanges.end())
        return;
    d->release(*found->second);
    d->exchanges.erase(found);
}

void useLibraryFile(const char *file) {
    const std::lock_guard lock(libMutex);
    libFile = file;
}

} // namespace zelvur::cups
