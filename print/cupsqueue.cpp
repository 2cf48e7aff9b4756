#include "cupsqueue.h"

#include <QStringList>

#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <algorithm>
#include <initializer_list>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zelvur::cups {

namespace {

// libcups and the eighteen libraries it pulls in (GnuTLS, Kerberos, Avahi ...) are
// opened at the first question rather than at start-up: they cost the program
// about 3.5 MB and 4 ms before its window shows, and are only needed once a
// receipt is printed. The functions are looked up in the global scope, as the
// linker would bind them.
#define ZELVUR_LIBCUPS_FUNCTIONS(X)                                                                \
    X(cupsServer)                                                                                  \
    X(ippPort)                                                                                     \
    X(cupsEncryption)                                                                              \
    X(httpConnect2)                                                                                \
    X(httpClose)                                                                                   \
    X(httpSetTimeout)                                                                              \
    X(httpAssembleURIf)                                                                            \
    X(cupsLastError)                                                                               \
    X(cupsLastErrorString)                                                                         \
    X(cupsDoRequest)                                                                               \
    X(cupsCreateJob)                                                                               \
    X(cupsStartDocument)                                                                           \
    X(cupsWriteRequestData)                                                                        \
    X(cupsFinishDocument)                                                                          \
    X(cupsCancelJob2)                                                                              \
    X(ippNewRequest)                                                                               \
    X(ippAddString)                                                                                \
    X(ippAddStrings)                                                                               \
    X(ippAddInteger)                                                                               \
    X(ippFindAttribute)                                                                            \
    X(ippGetCount)                                                                                 \
    X(ippGetInteger)                                                                               \
    X(ippGetBoolean)                                                                               \
    X(ippGetString)                                                                                \
    X(ippDelete)

struct LibCups {
#define ZELVUR_LIBCUPS_POINTER(name) decltype(&::name) name = nullptr;
    ZELVUR_LIBCUPS_FUNCTIONS(ZELVUR_LIBCUPS_POINTER)
#undef ZELVUR_LIBCUPS_POINTER
};

template <typename F> bool resolve(F &function, const char *name) {
    function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
    return function != nullptr;
}

// libcups's own connection of the calling thread, the one that requests on
// CUPS_HTTP_DEFAULT use. Not in its headers, but exported by every libcups 2.
using ThreadConnection = http_t *(*)();

// Null when there is no libcups: then there is no print system either.
const LibCups *libCups() {
    static const LibCups *const lib = []() -> const LibCups * {
        // Never closed: Qt's print plugin holds it open as well.
        if (!dlopen("libcups.so.2", RTLD_NOW | RTLD_GLOBAL))
            return nullptr;
        static LibCups functions;
        bool all = true;
#define ZELVUR_LIBCUPS_RESOLVE(name) all = resolve(functions.name, #name) && all;
        ZELVUR_LIBCUPS_FUNCTIONS(ZELVUR_LIBCUPS_RESOLVE)
#undef ZELVUR_LIBCUPS_RESOLVE
        return all ? &functions : nullptr;
    }();
    return lib;
}

// libcups calls this whenever it has waited this long for the scheduler.
constexpr double PollSeconds = 0.2;
// How long the toolkit's requests wait once the scheduler has been found silent.
constexpr double TrippedSeconds = 0.1;

// One connection to the scheduler, bounded by a limit: every wait inside libcups
// comes back here each PollSeconds, and gives up once the limit is over.
class Connection {
public:
    Connection(const LibCups &lib, Limit &limit)
        : m_lib(lib)
        , m_limit(limit) {
        m_http = lib.httpConnect2(lib.cupsServer(), lib.ippPort(), nullptr, AF_UNSPEC,
                                  lib.cupsEncryption(), 1, std::max(1, limit.remainingMs()),
                                  limit.cancelFlag());
        if (m_http)
            lib.httpSetTimeout(m_http, PollSeconds, &Connection::keepWaiting, this);
        else
            m_gaveUp = limit.over();
    }
    ~Connection() {
        if (m_http)
            m_lib.httpClose(m_http);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    http_t *http() const { return m_http; }
    // Whether a wait was given up: the scheduler did not answer in time.
    bool gaveUp() const { return m_gaveUp; }

    // The reason for the status that the last request on this connection left.
    QString problem() const {
        if (m_gaveUp || m_limit.over())
            return NoAnswer;
        return reasonFor(m_lib.cupsLastError());
    }

    ipp_t *request(ipp_t *request) { return m_lib.cupsDoRequest(m_http, request, "/"); }

    QString reasonFor(ipp_status_t status) const {
        switch (status) {
        case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
            return u"Skrivaren tar inte emot jobb just nu"_s;
        case IPP_STATUS_ERROR_NOT_FOUND:
        case IPP_STATUS_ERROR_GONE:
            return u"Skrivaren finns inte längre"_s;
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
            return NoAnswer;
        case IPP_STATUS_ERROR_FORBIDDEN:
        case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
            return u"Du har inte behörighet att skriva ut på skrivaren"_s;
        case IPP_STATUS_ERROR_BUSY:
        case IPP_STATUS_ERROR_TEMPORARY:
        case IPP_STATUS_ERROR_TOO_MANY_JOBS:
            return u"Skrivaren är upptagen, försök igen om en stund"_s;
        default:
            return u"Utskriftssystemet tog inte emot kvittot (%1)"_s.arg(
                QString::fromUtf8(m_lib.cupsLastErrorString()));
        }
    }

private:
    static int keepWaiting(http_t *, void *self) {
        auto *connection = static_cast<Connection *>(self);
        if (!connection->m_limit.over())
            return 1;
        connection->m_gaveUp = true;
        return 0;
    }

    const LibCups &m_lib;
    Limit &m_limit;
    http_t *m_http = nullptr;
    bool m_gaveUp = false;
};

bool succeeded(ipp_status_t status) {
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

QByteArray uri(const LibCups &lib, const char *resource, const QByteArray &name) {
    char buffer[HTTP_MAX_URI];
    const QByteArray path = resource + name;
    if (lib.httpAssembleURIf(HTTP_URI_CODING_ALL, buffer, sizeof buffer, "ipp", nullptr,
                             "localhost", 0, "%s", path.constData()) < HTTP_URI_STATUS_OK)
        return "ipp://localhost" + path;
    return buffer;
}

QByteArray queueName(const QString &queue) {
    // The scheduler knows the queue; an instance is only a set of saved options.
    return queue.section(u'/', 0, 0).toUtf8();
}

// The printer's reasons (printer-state-reasons keywords) that a shop keeper can act
// on, in Swedish; the suffixes -error, -warning and -report are dropped first.
struct KnownReason {
    QStringView keyword;
    QStringView text;
};
constexpr KnownReason KnownReasons[] = {
    {u"media-jam", u"papperstrassel"},
    {u"media-empty", u"papperet är slut"},
    {u"media-needed", u"papperet är slut"},
    {u"media-low", u"papperet håller på att ta slut"},
    {u"toner-empty", u"tonern är slut"},
    {u"marker-supply-empty", u"färgen är slut"},
    {u"door-open", u"en lucka är öppen"},
    {u"cover-open", u"en lucka är öppen"},
    {u"input-tray-missing", u"ett pappersfack saknas"},
    {u"offline", u"skrivaren är inte ansluten"},
    {u"connecting-to-device", u"skrivaren går inte att nå"},
    {u"timed-out", u"skrivaren svarar inte"},
};

QString knownReason(const QStringList &keywords) {
    for (QString keyword : keywords) {
        for (QStringView suffix : {u"-error", u"-warning", u"-report"}) {
            if (keyword.endsWith(suffix))
                keyword.chop(suffix.size());
        }
        for (const KnownReason &known : KnownReasons) {
            if (keyword == known.keyword)
                return known.text.toString();
        }
    }
    return {};
}

// The printer's reason: a known keyword in Swedish, else the printer's own message.
QString printerReason(const QStringList &keywords, const QStringList &messages) {
    if (QString known = knownReason(keywords); !known.isEmpty())
        return known;
    for (const QString &message : messages) {
        // cupsdisable without a reason says only that it paused the queue.
        if (!message.trimmed().isEmpty() && message.compare(u"Paused"_s, Qt::CaseInsensitive))
            return message.trimmed();
    }
    return {};
}

ipp_t *printerAttributes(const LibCups &lib, Connection &connection, const QByteArray &queue,
                         std::initializer_list<const char *> names) {
    ipp_t *request = lib.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    lib.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     uri(lib, "/printers/", queue).constData());
    lib.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(names.size()), nullptr, names.begin());
    return connection.request(request);
}

// Why `queue` cannot take a job now, or an empty text when it can.
QString queueProblem(const LibCups &lib, Connection &connection, const QByteArray &queue) {
    ipp_t *response = printerAttributes(lib, connection, queue, {"printer-is-accepting-jobs"});
    QString problem;
    if (!response || !succeeded(lib.cupsLastError())) {
        problem = connection.problem();
    } else if (ipp_attribute_t *accepting =
                   lib.ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
               accepting && !lib.ippGetBoolean(accepting, 0)) {
        problem = connection.reasonFor(IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS);
    }
    lib.ippDelete(response);
    return problem;
}

} // namespace

Limit::Limit(std::chrono::milliseconds length, const Limit *outer)
    : m_end(std::chrono::steady_clock::now() + length)
    , m_outer(outer) {}

bool Limit::over() const {
    return cancelled() || std::chrono::steady_clock::now() >= m_end || (m_outer && m_outer->over());
}

int Limit::remainingMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        m_end - std::chrono::steady_clock::now());
    if (cancelled())
        return 0;
    const int own = int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    return m_outer ? std::min(own, m_outer->remainingMs()) : own;
}

Presence reach(Limit &limit) {
    const LibCups *lib = libCups();
    if (!lib)
        return Presence::Absent;
    Connection connection(*lib, limit);
    if (limit.cancelled())
        return Presence::Cancelled;
    if (!connection.http())
        return connection.gaveUp() ? Presence::Silent : Presence::Absent;
    // A question that every scheduler answers, with or without a default queue.
    ipp_t *response = connection.request(lib->ippNewRequest(IPP_OP_CUPS_GET_DEFAULT));
    lib->ippDelete(response);
    if (limit.cancelled())
        return Presence::Cancelled;
    if (connection.gaveUp())
        return Presence::Silent;
    return lib->cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ? Presence::Absent
                                                                        : Presence::Answers;
}

Submission submit(const Job &job, Limit &limit) {
    const LibCups *lib = libCups();
    if (!lib)
        return {0, NoAnswer, false};
    Connection connection(*lib, limit);
    if (!connection.http())
        return {0, NoAnswer, limit.cancelled()};

    QList<cups_option_t> options;
    for (const auto &[name, value] : job.options) {
        const cups_option_t option{const_cast<char *>(name.constData()),
                                   const_cast<char *>(value.constData())};
        options.append(option);
    }
    const QByteArray queue = queueName(job.queue);
    const QByteArray title = job.title.toUtf8();

    // libcups names a queue it cannot find an internal error; the scheduler itself
    // says plainly whether the queue is there and takes jobs.
    if (QString problem = queueProblem(*lib, connection, queue); !problem.isEmpty())
        return {0, problem, limit.cancelled()};

    const int jobId = lib->cupsCreateJob(connection.http(), queue.constData(), title.constData(),
                                         int(options.size()), options.data());
    if (jobId <= 0)
        return {0, connection.problem(), limit.cancelled()};

    bool sent =
        lib->cupsStartDocument(connection.http(), queue.constData(), jobId, title.constData(),
                               CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
    for (qsizetype at = 0; sent && at < job.pdf.size(); at += 65536) {
        const size_t length = size_t(std::min<qsizetype>(65536, job.pdf.size() - at));
        sent = lib->cupsWriteRequestData(connection.http(), job.pdf.constData() + at, length) ==
               HTTP_STATUS_CONTINUE;
    }
    const ipp_status_t finished = lib->cupsFinishDocument(connection.http(), queue.constData());
    if (sent && succeeded(finished) && !connection.gaveUp())
        return {jobId, {}, false};

    const Submission failed{0, connection.problem(), limit.cancelled()};
    // A job without its whole document must not wait in the queue: asked on a
    // connection of its own, briefly, and whatever it answers.
    Limit briefly(1s);
    Connection cancelling(*lib, briefly);
    if (cancelling.http())
        lib->cupsCancelJob2(cancelling.http(), queue.constData(), jobId, 0);
    return failed;
}

QString printerReasonText(const QStringList &keywords, const QString &message) {
    return printerReason(keywords, {message});
}

void boundToolkitRequests(std::chrono::milliseconds silence) {
    const LibCups *lib = libCups();
    static const auto threadConnection =
        reinterpret_cast<ThreadConnection>(lib ? dlsym(RTLD_DEFAULT, "_cupsConnect") : nullptr);
    if (!threadConnection)
        return;
    http_t *http = threadConnection();
    if (!http)
        return;
    // Called once the scheduler has been silent for the whole timeout: the request
    // gives up, and so does every later wait on this connection after a moment
    // only (libcups tries again on its own, and the toolkit asks more), until the
    // next print sets the full silence again.
    static const http_timeout_cb_t giveUp = [](http_t *connection, void *) {
        libCups()->httpSetTimeout(connection, TrippedSeconds, giveUp, nullptr);
        return 0;
    };
    lib->httpSetTimeout(http, std::chrono::duration<double>(silence).count(), giveUp, nullptr);
}

} // namespace zelvur::cups
