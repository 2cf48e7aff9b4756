#include "cupsexchange.h"

#include "cupslookup.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>
#include <utility>

namespace zelvur::cups {

namespace detail {

namespace {

std::mutex passwordMutex;
PasswordCallback passwordCallback;
// Set by passwordTypedHere() while the callback runs on this thread.
thread_local bool passwordTyped = false;

std::atomic<int> lingering{0};

} // namespace

PasswordCallback currentPasswordCallback() {
    const std::lock_guard lock(passwordMutex);
    return passwordCallback;
}

int lingeringWorkers() {
    return lingering.load();
}

bool Shared::cancelled() {
    return std::atomic_ref<int>(cancel).load() != 0;
}

void Shared::release() {
    const std::lock_guard lock(mutex);
    receiver = nullptr;
    std::atomic_ref<int>(cancel).store(1);
    if (running && !std::exchange(released, true))
        ++lingering;
}

void Shared::ended() {
    const std::lock_guard lock(mutex);
    running = false;
    if (released)
        --lingering;
}

void Shared::post(std::function<void()> call) {
    const std::lock_guard lock(mutex);
    if (receiver)
        QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
}

void Shared::refused() {
    const std::lock_guard lock(mutex);
    if (typedGiven)
        deadline = std::chrono::steady_clock::now() + limit;
}

int Shared::remainingMs() {
    const std::lock_guard lock(mutex);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return int(std::clamp<qint64>(left.count(), 1, 24 * 3600 * 1000));
}

namespace {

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
        if (const Failure failure = lookUp(
                m_lib, m_server, [this] { return m_shared->cancelled(); }, addresses);
            failure != Failure::None)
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

void startWorker(const Lib &lib, std::shared_ptr<Shared> shared, Server server, Context context,
                 Requests requests) {
    std::thread([&lib, shared = std::move(shared), server = std::move(server),
                 context = std::move(context), requests = std::move(requests)] {
        Worker(lib, shared, server, context, requests).run();
    }).detach();
}

} // namespace detail

void setPasswordCallback(cups_password_cb2_t callback, void *data) {
    const std::lock_guard lock(detail::passwordMutex);
    detail::passwordCallback = detail::PasswordCallback{callback, data};
}

void passwordTypedHere() {
    detail::passwordTyped = true;
}

} // namespace zelvur::cups
