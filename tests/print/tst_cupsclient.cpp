// The print system's client against small servers of this test: on a local socket and
// on loopback TCP, answering well, badly, slowly, endlessly or not at all; and in a
// private mount and network namespace, a name lookup that never ends.
#include "cupsclient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <ctime>
#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

using namespace zelvur;
using namespace zelvur::cups;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto Limit = 600ms;

int threadCount() {
    // Linux has one directory under /proc/self/task for each thread of the process.
    return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// CLOCK_MONOTONIC, which a child process shares with this one.
qint64 monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
// How late an exchange that runs into its limit may end.
constexpr qint64 LateMs = 300;

enum class Transport { Local, Tcp, Tcp6 };
enum class Behaviour {
    Answer,         // the answer with Content-Length
    AnswerChunked,  // the answer in chunks of 7 bytes
    AnswerAtClose,  // the answer with no length, then the connection closed
    AnswerAfter100, // an interim 100 Continue, then the answer
    Slow,           // the answer, after a third of the limit (a submit asks twice)
    AnswerOnce,     // the answer to the first request, silence after
    Silent,         // reads the request and never answers
    Trickle,        // the answer, a byte every 100 ms
    Endless,        // 200 and a body that never ends
    EndlessChunked, // 200 and chunks that never end
    TooLong,        // 200 and a Content-Length past the size limit
    Redirect,       // 302 to a server on another loopback address
    Status401,
    Status403,
    Status426,
    Status500,
    Garbage,     // bytes that are no HTTP
    NotIpp,      // 200 with a body that is no IPP
    CloseAtOnce, // closes the connection as soon as it is made
    CloseInBody, // closes it halfway through the body
    BareLf,      // the answer, its header lines ending in a bare LF
    Gzip,        // the answer gzip-compressed, though nobody asked for it
    GzipBomb,    // 200 and a small gzip body that inflates past the size limit
    Password,    // 401 asking for Basic, until a request carries user:secret
    // 401 at once to a request without a password; to one with a password, 401 after
    // most of the limit (a scheduler whose PAM pauses after a wrong password), as often
    // as setLateRefusals says, and silence after that
    PasswordRefusedLate,
    EndlessHead, // a status line and header lines that never end
};

// Takes ownership of the message and deletes it after writing, so a caller must not touch the
// pointer again. The lambda captures nothing, because libcups takes a plain function pointer; the
// byte array travels as the context instead. It reports the full size as written, which tells
// libcups to go on to the next part.
QByteArray encode(ipp_t *ipp) {
    QByteArray bytes;
    const auto write = [](void *context, ipp_uchar_t *buffer, size_t size) -> ssize_t {
        static_cast<QByteArray *>(context)->append(reinterpret_cast<const char *>(buffer),
                                                   qsizetype(size));
        return ssize_t(size);
    };
    ippWriteIO(&bytes, write, 1, nullptr, ipp);
    ippDelete(ipp);
    return bytes;
}

// An IPP answer as a scheduler gives it.
ipp_t *newAnswer(ipp_status_t status) {
    // The caller owns the new message, and passing it to encode() is what frees it. IPP wants the
    // charset and then the language as the first two operation attributes, so anything else is to
    // be added after this function returns.
    ipp_t *ipp = ippNew();
    ippSetVersion(ipp, 2, 0);
    ippSetStatusCode(ipp, status);
    ippSetRequestId(ipp, 1);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr,
                 "en");
    return ipp;
}

// A null message and a job id of 0 leave their attribute out altogether. So a successful status
// with no further arguments is an answer that claims success and names no job, a case that
// handover_data() relies on.
QByteArray plainAnswer(ipp_status_t status, const char *message = nullptr, int jobId = 0) {
    ipp_t *ipp = newAnswer(status);
    if (message)
        ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr, message);
    if (jobId)
        ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", jobId);
    return encode(ipp);
}

// One job as a scheduler lists it.
struct Listed {
    int id;
    int state;
    QByteArrayList reasons;
    QByteArrayList printerReasons;
    QByteArray printerMessage;
};

QByteArray jobsAnswer(const QList<Listed> &jobs) {
    ipp_t *ipp = newAnswer(IPP_STATUS_OK);
    for (const Listed &job : jobs) {
        // The separator starts a new job group. Without it, the attributes of two neighbouring
        // jobs have the same group tag and would run together into one group on the wire.
        ippAddSeparator(ipp);
        ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", job.id);
        ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", job.state);
        // An empty list leaves the attribute out, since IPP has no attribute with zero keywords.
        const auto keywords = [&](const char *name, const QByteArrayList &values) {
            if (values.isEmpty())
                return;
            // These pointers borrow the bytes of the caller's list and are good only as long as it
            // is. That is enough, for libcups copies the strings while adding them.
            QList<const char *> pointers;
            for (const QByteArray &value : values)
                pointers.append(value.constData());
            ippAddStrings(ipp, IPP_TAG_JOB, IPP_TAG_KEYWORD, name, int(pointers.size()), nullptr,
                          pointers.constData());
        };
        keywords("job-state-reasons", job.reasons);
        keywords("job-printer-state-reasons", job.printerReasons);
        // Tests for null and not for empty: a row with {} sends no message attribute, while an
        // empty string that is not null would be sent as an empty message.
        if (!job.printerMessage.isNull())
            ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_TEXT, "job-printer-state-message", nullptr,
                         job.printerMessage.constData());
    }
    return encode(ipp);
}

QByteArray http200(const QByteArray &body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Ten bytes of body become a chunk "7;ext=1" with seven bytes, a chunk "3;ext=1" with three, and
// the closing "0". Pieces this small cut through IPP attributes, and the extension and the trailer
// are parts of the framing that a reader has to step over without taking them for body.
QByteArray chunked(const QByteArray &body) {
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += 7) {
        const QByteArray piece = body.mid(at, 7);
        out += QByteArray::number(piece.size(), 16) + ";ext=1\r\n" + piece + "\r\n";
    }
    return out + "0\r\nX-Trailer: yes\r\n\r\n";
}

QByteArray gzip(const QByteArray &bytes) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A request as the server received it.
struct Received {
    QByteArray head;
    QByteArray body;
};

// A small HTTP server on a local socket or a loopback address that behaves as told.
class FakeServer : public QObject {
public:
    // Listening starts here, and a failure is not reported, so a test asks listening() where it
    // matters. The connections are served by the event loop of the test itself: nothing is
    // accepted or answered until the test waits with QTRY_ or qWait.
    FakeServer(Transport transport, Behaviour behaviour, QByteArray answer = {})
        : m_behaviour(behaviour)
        , m_answer(std::move(answer)) {
        if (transport == Transport::Local) {
            m_path = m_dir.filePath(u"s"_s);
            m_local.listen(m_path);
            // One signal can stand for several connections, so the loop takes what is pending. The
            // way to close is handed over as a function, because QIODevice has no common call for
            // it; both variants first send what is still waiting to be written, which lets
            // respond() write and close in one go.
            connect(&m_local, &QLocalServer::newConnection, this, [this] {
                while (QLocalSocket *socket = m_local.nextPendingConnection())
                    accepted(socket, [socket] { socket->disconnectFromServer(); });
            });
        } else {
            // No port is given, so the system picks a free one and name() reads it back. Servers
            // of several tests can thus live side by side.
            m_tcp.listen(transport == Transport::Tcp ? QHostAddress::LocalHost
                                                     : QHostAddress::LocalHostIPv6);
            connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *socket = m_tcp.nextPendingConnection())
                    accepted(socket, [socket] { socket->disconnectFromHost(); });
            });
        }
    }

    bool listening() const { return m_local.isListening() || m_tcp.isListening(); }
    // Where CUPS_SERVER points for this server.
    QByteArray name() const {
        if (m_local.isListening())
            return QFile::encodeName(m_path);
        const QByteArray port = QByteArray::number(m_tcp.serverPort());
        return m_tcp.serverAddress().protocol() == QAbstractSocket::IPv6Protocol
                   ? "[::1]:" + port
                   : "127.0.0.1:" + port;
    }
    int connections() const { return m_connections; }
    // Whether every connection that was made has ended (the client let go of it).
    bool allClosed() const { return m_open == 0; }
    int open() const { return m_open; }
    const QList<Received> &received() const { return m_received; }
    void setRedirect(const QByteArray &location) { m_location = location; }
    void setUser(const QByteArray &user) { m_user = user; }
    void setLateRefusals(int refusals) { m_lateRefusals = refusals; }
    // How long PasswordRefusedLate takes to refuse a password.
    static constexpr std::chrono::milliseconds RefusalDelay = Limit * 7 / 10;

private:
    void accepted(QIODevice *socket, std::function<void()> close) {
        ++m_connections;
        ++m_open;
        // One flag for each connection, shared by the handlers below. Closing can be announced by
        // both aboutToClose and disconnected, and without the flag m_open would be lowered twice
        // for one connection, so that allClosed() would no longer be right.
        auto ended = std::make_shared<bool>(false);
        const auto end = [this, ended] {
            if (!std::exchange(*ended, true))
                --m_open;
        };
        connect(socket, &QIODevice::aboutToClose, this, end);
        if (auto *local = qobject_cast<QLocalSocket *>(socket))
            connect(local, &QLocalSocket::disconnected, this, end);
        if (auto *tcp = qobject_cast<QTcpSocket *>(socket))
            connect(tcp, &QTcpSocket::disconnected, this, end);
        // Returns before the read handler is connected, so such a connection is counted but leaves
        // nothing in m_received.
        if (m_behaviour == Behaviour::CloseAtOnce) {
            close();
            return;
        }
        // A request may arrive in several pieces, so the bytes are collected until they are
        // complete. With the blank line at 200 and a Content-Length of 50, nothing happens before
        // 254 bytes are there: 200 of head, 4 for the blank line and 50 of body.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, this, [=, this] {
            *buffer += socket->readAll();
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const QByteArray head = buffer->left(headEnd);
            // Header names have no fixed case, hence the search in a lowered copy. The number 15
            // is the length of "content-length:"; from " 50\r\nHost..." the split at the carriage
            // return leaves " 50", and trimming gives 50. A request without the header counts as
            // having no body.
            const qsizetype lengthAt = head.toLower().indexOf("content-length:");
            const qsizetype length =
                lengthAt < 0
                    ? 0
                    : head.mid(lengthAt + 15).split('\r').constFirst().trimmed().toLongLong();
            if (buffer->size() < headEnd + 4 + length)
                return;
            // The request is recorded before it is answered: AnswerOnce looks at the size of this
            // list to tell the first request from later ones. The buffer is emptied so that
            // another request on the same connection would start afresh.
            m_received.append({head, buffer->mid(headEnd + 4, length)});
            buffer->clear();
            respond(socket, close);
        });
    }

    void respond(QIODevice *socket, const std::function<void()> &close) {
        QPointer<QIODevice> alive(socket);
        switch (m_behaviour) {
        case Behaviour::AnswerOnce:
            if (m_received.size() > 1)
                break;
            [[fallthrough]];
        case Behaviour::Answer:
            socket->write(http200(m_answer));
            close();
            break;
        case Behaviour::AnswerChunked:
            socket->write(chunked(m_answer));
            close();
            break;
        case Behaviour::AnswerAtClose:
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n\r\n" + m_answer);
            close();
            break;
        case Behaviour::AnswerAfter100:
            socket->write("HTTP/1.1 100 Continue\r\n\r\n" + http200(m_answer));
            close();
            break;
        case Behaviour::Slow:
            QTimer::singleShot(Limit / 3, this, [=, this] {
                if (alive) {
                    alive->write(http200(m_answer));
                    close();
                }
            });
            break;
        case Behaviour::Silent:
            break;
        case Behaviour::Trickle: {
            auto rest = std::make_shared<QByteArray>(http200(m_answer));
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket, rest] {
                socket->write(rest->left(1));
                rest->remove(0, 1);
            });
            timer->start(100);
            break;
        }
        case Behaviour::Endless:
        case Behaviour::EndlessChunked: {
            const bool inChunks = m_behaviour == Behaviour::EndlessChunked;
            socket->write(inChunks ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   : "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n\r\n");
            const QByteArray piece(64 * 1024, 'x');
            const QByteArray chunk = inChunks ? "10000\r\n" + piece + "\r\n" : piece;
            // Keeps a few pieces underway, however fast the client reads.
            const auto more = [socket, chunk] {
                while (socket->isOpen() && socket->bytesToWrite() < 4 * chunk.size())
                    socket->write(chunk);
            };
            connect(socket, &QIODevice::bytesWritten, socket, more);
            more();
            break;
        }
        case Behaviour::TooLong:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " +
                          QByteArray::number(AnswerSizeLimit + 1) + "\r\n\r\n" + m_answer);
            break;
        case Behaviour::Redirect:
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + m_location +
                          "\r\nContent-Length: 0\r\n\r\n");
            close();
            break;
        case Behaviour::Status401:
            socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"CUPS\"\r\n"
                          "Content-Length: 0\r\n\r\n");
            close();
            break;
        case Behaviour::Status403:
            socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
            close();
            break;
        case Behaviour::Status426:
            socket->write("HTTP/1.1 426 Upgrade Required\r\nUpgrade: TLS/1.2,HTTP/1.1\r\n"
                          "Content-Length: 0\r\n\r\n");
            close();
            break;
        case Behaviour::Status500:
            socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: " +
                          QByteArray::number(m_answer.size()) + "\r\n\r\n" + m_answer);
            close();
            break;
        case Behaviour::Garbage:
            socket->write(
                QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03garbage\r\n\r\n"));
            close();
            break;
        case Behaviour::NotIpp:
            socket->write(http200("<html><body>It works!</body></html>"));
            close();
            break;
        case Behaviour::CloseInBody: {
            const QByteArray whole = http200(m_answer);
            socket->write(whole.left(whole.size() - m_answer.size() / 2));
            close();
            break;
        }
        case Behaviour::BareLf:
            socket->write(http200(m_answer).replace("\r\n", "\n"));
            close();
            break;
        case Behaviour::Gzip:
        case Behaviour::GzipBomb: {
            const QByteArray body = gzip(
                m_behaviour == Behaviour::Gzip ? m_answer : QByteArray(2 * AnswerSizeLimit, '\0'));
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
                          "Content-Encoding: gzip\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
            close();
            break;
        }
        case Behaviour::Password: {
            const QByteArray credentials = "Basic " + (m_user + ":secret").toBase64();
            if (m_received.constLast().head.contains("\r\nAuthorization: " + credentials)) {
                socket->write(http200(m_answer));
            } else {
                socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                              "realm=\"CUPS\"\r\nContent-Length: 0\r\n\r\n");
            }
            close();
            break;
        }
        case Behaviour::PasswordRefusedLate: {
            static constexpr QByteArrayView refusal =
                "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"CUPS\"\r\n"
                "Content-Length: 0\r\n\r\n";
            if (!m_received.constLast().head.contains("\r\nAuthorization: ")) {
                socket->write(refusal.toByteArray());
                close();
            } else if (m_lateRefusals-- > 0) {
                QTimer::singleShot(RefusalDelay, this, [=, this] {
                    if (alive) {
                        alive->write(refusal.toByteArray());
                        close();
                    }
                });
            }
            break;
        }
        case Behaviour::EndlessHead: {
            socket->write("HTTP/1.1 200 OK\r\n");
            const QByteArray lines = QByteArray("X-Zelvur: more\r\n").repeated(1000);
            const auto more = [socket, lines] {
                while (socket->isOpen() && socket->bytesToWrite() < 4 * lines.size())
                    socket->write(lines);
            };
            connect(socket, &QIODevice::bytesWritten, socket, more);
            more();
            break;
        }
        case Behaviour::CloseAtOnce:
            break;
        }
    }

    Behaviour m_behaviour;
    QByteArray m_answer;
    QByteArray m_location;
    QByteArray m_user;
    int m_lateRefusals = std::numeric_limits<int>::max();
    QTemporaryDir m_dir;
    QString m_path;
    QLocalServer m_local;
    QTcpServer m_tcp;
    int m_connections = 0;
    int m_open = 0;
    QList<Received> m_received;
};

// What a call answered, when, and whether it answered inside the call.
template <typename Answer> struct Outcome {
    std::optional<Answer> answer;
    bool answeredInside = false;
    qint64 ms = -1;
    QElapsedTimer clock;

    // The clock starts when the callback is made, right before the call it is passed to, so the
    // measured time includes what the call itself takes.
    std::function<void(const Answer &)> callback() {
        clock.start();
        return [this](const Answer &value) {
            answer = value;
            ms = clock.elapsed();
        };
    }
};

template <typename Answer, typename Call> std::unique_ptr<Outcome<Answer>> run(Call call) {
    auto outcome = std::make_unique<Outcome<Answer>>();
    call(outcome->callback());
    // Read as soon as the call has returned and before the event loop runs again. A value present
    // at this moment can only have come from inside the call, which the tests do not allow: an
    // answer has to come later, even one that is known at once.
    outcome->answeredInside = outcome->answer.has_value();
    return outcome;
}

Job receiptJob(const QString &queue = u"Kvitton"_s) {
    // The bytes in the second line are not valid UTF-8. If the document were passed through a text
    // conversion on its way, they would change, and request() compares what arrives with these
    // bytes.
    return Job{queue, u"Kvitto 1"_s, QByteArray("%PDF-1.4\n%\xe5\xe4\xf6\nnot a real page\n"),
               Options{{"copies", "2"}, {"media", "iso_a4_210x297mm"}, {"sides", "one-sided"}}};
}

// The three calls of a print, made at once: whether the print system is there, a job,
// and where the job `jobId` stands.
struct EachCall {
    std::unique_ptr<Outcome<Reach>> reach;
    std::unique_ptr<Outcome<Handover>> submit;
    std::unique_ptr<Outcome<JobsAnswer>> jobs;

    bool answeredInside() const {
        return reach->answeredInside || submit->answeredInside || jobs->answeredInside;
    }
    // Has to be true before failure() is called, as that reads the three answers without checking
    // that they are there.
    bool answered() const { return reach->answer && submit->answer && jobs->answer; }
    // The one failure that all three ended with, or nothing where they differ.
    std::optional<Failure> failure() const {
        const Failure first = reach->answer->failure;
        if (submit->answer->failure != first || jobs->answer->failure != first)
            return std::nullopt;
        return first;
    }
};

// The calls are started without waiting in between, so their exchanges overlap on one client. Each
// has its own outcome and its own clock.
EachCall callEach(Client &client, int jobId) {
    EachCall calls;
    calls.reach = run<Reach>([&](auto done) { client.reach(done); });
    calls.submit = run<Handover>([&](auto done) { client.submit(receiptJob(), done); });
    calls.jobs = run<JobsAnswer>([&](auto done) { client.jobs({jobId}, done); });
    return calls;
}

// The request that a server received, read back with libcups.
struct Request {
    ipp_t *ipp = nullptr;
    QByteArray document;
    // Reading stops at the end of the IPP attributes, and the cursor then stands on the first byte
    // behind them, where the document begins. If the body is no complete IPP message, ipp is left
    // null and the test checks for that before it asks for attributes.
    explicit Request(const QByteArray &body) {
        ipp = ippNew();
        struct Cursor {
            const QByteArray &bytes;
            qsizetype at;
        } cursor{body, 0};
        const auto read = [](void *context, ipp_uchar_t *buffer, size_t size) -> ssize_t {
            auto *c = static_cast<Cursor *>(context);
            // Gives out no more than what is left, and 0 at the end, so a body that is cut short
            // makes the parse fail instead of reading past the bytes.
            const qsizetype n = std::min(qsizetype(size), c->bytes.size() - c->at);
            memcpy(buffer, c->bytes.constData() + c->at, size_t(n));
            c->at += n;
            return ssize_t(n);
        };
        if (ippReadIO(&cursor, read, 1, nullptr, ipp) != IPP_STATE_DATA) {
            ippDelete(ipp);
            ipp = nullptr;
        }
        document = body.mid(cursor.at);
    }
    // The message belongs to this object alone, hence no copying: two owners would delete it
    // twice. Deleting null does nothing, so a failed parse needs no case of its own.
    ~Request() { ippDelete(ipp); }
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    // "group/name=value,value" for the attribute, or empty when it is missing.
    QString attribute(const char *name) const {
        ipp_attribute_t *attribute = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
        if (!attribute)
            return {};
        char value[1024];
        ippAttributeString(attribute, value, sizeof value);
        // The tag's name reads like "operation-attributes-tag", of which only the part before the
        // first hyphen is kept. A charset attribute therefore comes back as "operation/utf-8",
        // without its own name, and a test sees at once when an attribute sits in the wrong group.
        const QString group = QString::fromLatin1(ippTagString(ippGetGroupTag(attribute)));
        return group.section(u'-', 0, 0) + u'/' + QString::fromUtf8(value);
    }
};

QString render(const JobsAnswer &answer) {
    // Indexed by the numeric value of the state, so the order here has to follow the enumeration
    // in the client's header. A state added there needs its name at the same place.
    static const char *const names[] = {"Waiting", "Held",    "Printing",  "Printed",
                                        "Stopped", "Aborted", "Cancelled", "Gone"};
    // Sorted, so that the text does not depend on the order in which the container gives its keys.
    QList<int> ids = answer.jobs.keys();
    std::sort(ids.begin(), ids.end());
    QStringList parts;
    for (const int id : ids) {
        const JobStatus &job = answer.jobs.value(id);
        QString part = QString::number(id) + u':' + QLatin1String(names[int(job.state)]);
        // A job with nothing to add is just "9:Printed". As soon as one of the three parts is
        // filled, all three get their colon, empty or not: a held job with one reason becomes
        // "4:Held:job-hold-until-specified::".
        if (!job.reasons.isEmpty() || !job.printerReasons.isEmpty() ||
            !job.printerMessage.isEmpty())
            part += u':' + job.reasons.join(u'|') + u':' + job.printerReasons.join(u'|') + u':' +
                    job.printerMessage;
        parts.append(part);
    }
    return parts.join(u' ');
}

// How long `server` takes to see a connection end that its client closes itself.
qint64 closeNoticed(FakeServer &server, Transport transport) {
    const int before = server.open();
    QLocalSocket local;
    QTcpSocket tcp;
    QIODevice *socket = &tcp;
    if (transport == Transport::Local) {
        local.connectToServer(QString::fromUtf8(server.name()));
        socket = &local;
    } else {
        tcp.connectToHost(QHostAddress(u"127.0.0.1"_s),
                          quint16(server.name().mid(server.name().lastIndexOf(':') + 1).toUInt()));
    }
    if (!QTest::qWaitFor([&] { return server.open() == before + 1; }, 5000))
        return -1;
    QElapsedTimer clock;
    clock.start();
    socket->close();
    if (!QTest::qWaitFor([&] { return server.open() == before; }, 5000))
        return -1;
    return clock.elapsed();
}

// A loopback port where nothing listens: bound, never listening, so that no other
// program can take it meanwhile and a connection to it is refused.
class ClosedPort {
public:
    // The address is bound with port 0, which makes the system choose a free port, and
    // getsockname() reads back which one. If either step fails the port stays 0, and absent()
    // checks for that before it uses it.
    ClosedPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~ClosedPort() { ::close(m_fd); }
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace

// Needed before these types can be columns of a test table, where values are stored and fetched as
// QVariant.
Q_DECLARE_METATYPE(Transport)
Q_DECLARE_METATYPE(Behaviour)
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(PrintReason)
Q_DECLARE_METATYPE(QList<Listed>)

class TestCupsClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void transport_data();
    void transport();
    void documentUnconfirmed();
    void redirectIsNotFollowed_data();
    void redirectIsNotFollowed();
    void handover_data();
    void handover();
    void jobStates_data();
    void jobStates();
    void request_data();
    void request();
    void absent_data();
    void absent();
    void noLibrary_data();
    void noLibrary();
    void encryptionRequired_data();
    void encryptionRequired();
    void settingsAreReadForEachExchange();
    void passwordAsked_data();
    void passwordAsked();
    void passwordTypedRestartsTheLimit_data();
    void passwordTypedRestartsTheLimit();
    void headerLinesWithoutEnd();
    void abandonAndDestroyEndTheExchange_data();
    void abandonAndDestroyEndTheExchange();
    void lookupThatNeverEnds();

private:
    // Changes the environment of the whole process. It has to be called before the exchange it is
    // meant for, and it holds until the next call of it, also across tests.
    void point(const QByteArray &server) { qputenv("CUPS_SERVER", server); }
};

// Runs before every row of every test, so an encryption setting from the user's own environment
// cannot change a result.
void TestCupsClient::init() {
    qunsetenv("CUPS_ENCRYPTION");
}

void TestCupsClient::cleanup() {
    setPasswordCallback(nullptr, nullptr);
    useLibraryFile("libcups.so.2");
    qunsetenv("CUPS_ENCRYPTION");
}

// How the transport ends for every kind of server, on each kind of socket, for each of
// the three calls.
void TestCupsClient::transport_data() {
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<Failure>("expected");

    struct Row {
        const char *name;
        Behaviour behaviour;
        Failure expected;
    };
    const Row rows[] = {
        {"answer", Behaviour::Answer, Failure::None},
        {"answer in chunks", Behaviour::AnswerChunked, Failure::None},
        {"answer to the end of the connection", Behaviour::AnswerAtClose, Failure::None},
        {"answer after 100 Continue", Behaviour::AnswerAfter100, Failure::None},
        {"slow, within the limit", Behaviour::Slow, Failure::None},
        {"silent", Behaviour::Silent, Failure::Silent},
        {"trickle past the limit", Behaviour::Trickle, Failure::Silent},
        {"endless body", Behaviour::Endless, Failure::Wrong},
        {"endless chunks", Behaviour::EndlessChunked, Failure::Wrong},
        {"length past the size limit", Behaviour::TooLong, Failure::Wrong},
        {"401", Behaviour::Status401, Failure::NotAuthorized},
        {"403", Behaviour::Status403, Failure::NotAuthorized},
        {"426", Behaviour::Status426, Failure::NeedsEncryption},
        {"500", Behaviour::Status500, Failure::Wrong},
        {"garbage", Behaviour::Garbage, Failure::Wrong},
        {"200 that is no IPP", Behaviour::NotIpp, Failure::Wrong},
        {"closed at once", Behaviour::CloseAtOnce, Failure::Wrong},
        {"closed within the body", Behaviour::CloseInBody, Failure::Wrong},
        {"header lines ending in a bare LF", Behaviour::BareLf, Failure::None},
        {"gzip that nobody asked for", Behaviour::Gzip, Failure::None},
        {"gzip inflating past the size limit", Behaviour::GzipBomb, Failure::Wrong},
    };
    const std::pair<const char *, Transport> transports[] = {
        {"local", Transport::Local}, {"tcp", Transport::Tcp}, {"tcp6", Transport::Tcp6}};
    for (const auto &[transportName, transport] : transports) {
        for (const Row &row : rows) {
            // IPv6 only where the framing differs: the address and the Host header.
            if (transport == Transport::Tcp6 && row.behaviour != Behaviour::Answer &&
                row.behaviour != Behaviour::Silent)
                continue;
            QTest::addRow("%s: %s", transportName, row.name)
                << transport << row.behaviour << row.expected;
        }
    }
}

void TestCupsClient::transport() {
    QFETCH(Transport, transport);
    QFETCH(Behaviour, behaviour);
    QFETCH(Failure, expected);

    // One answer that serves all three calls: successful, a job id, a job listed.
    ipp_t *ipp = newAnswer(IPP_STATUS_OK);
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "Kvitton");
    ippAddSeparator(ipp);
    ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 17);
    ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_COMPLETED);
    FakeServer server(transport, behaviour, encode(ipp));
    if (!server.listening() && transport == Transport::Tcp6)
        QSKIP("no IPv6 loopback on this machine");
    QVERIFY(server.listening());
    point(server.name());

    Client client;
    client.setLimit(Limit);
    const EachCall calls = callEach(client, 17);
    QVERIFY(!calls.answeredInside());
    // The floor of lateness: a timer of the limit's length, started with the calls.
    // It lives no longer than this case, whose calls it reads.
    qint64 reference = -1;
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    limitTimer.setTimerType(Qt::PreciseTimer);
    connect(&limitTimer, &QTimer::timeout, this, [&] { reference = calls.reach->clock.elapsed(); });
    limitTimer.start(Limit);

    const int wait = int(Limit.count() + LateMs + 2000);
    QTRY_VERIFY_WITH_TIMEOUT(
        calls.answered() && (reference >= 0 || calls.failure() != Failure::Silent), wait);
    QCOMPARE(calls.failure(), expected);
    if (expected == Failure::None) {
        QCOMPARE(calls.submit->answer->jobId, 17);
        QCOMPARE(render(*calls.jobs->answer), u"17:Printed"_s);
    }
    qInfo("ended after %lld, %lld and %lld ms", calls.reach->ms, calls.submit->ms, calls.jobs->ms);
    // Silent at the limit, not before it, and no later than the timer but for the turns
    // of the event loop that deliver the answer.
    for (const qint64 ms : {calls.reach->ms, calls.submit->ms, calls.jobs->ms}) {
        if (expected == Failure::Silent)
            QVERIFY2(
                ms >= Limit.count() - 5 && ms <= reference + LateMs,
                qPrintable(u"ended after %1 ms, the timer after %2 ms"_s.arg(ms).arg(reference)));
    }
    // A submit asks twice, Create-Job and then Send-Document, where the first is answered;
    // a 426 is asked again over connections that try TLS.
    if (behaviour != Behaviour::Status426)
        QCOMPARE(server.connections(), expected == Failure::None ? 4 : 3);
    // The client has let go of every connection: an endless body no longer flows.
    QTRY_VERIFY_WITH_TIMEOUT(server.allClosed(), 500);
}

// The job is made and its document goes unanswered: the job's id comes back with the
// failure, for the job may print once the scheduler reads the document; a job that was
// never made comes back without one.
void TestCupsClient::documentUnconfirmed() {
    ipp_t *job = newAnswer(IPP_STATUS_OK);
    ippAddInteger(job, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 23);
    FakeServer server(Transport::Local, Behaviour::AnswerOnce, encode(job));
    point(server.name());
    Client client;
    client.setLimit(Limit);
    auto submit = run<Handover>([&](auto done) { client.submit(receiptJob(), done); });
    qint64 reference = -1;
    QTimer::singleShot(Limit, Qt::PreciseTimer, this, [&] { reference = submit->clock.elapsed(); });
    QTRY_VERIFY_WITH_TIMEOUT(submit->answer.has_value() && reference >= 0,
                             int(Limit.count() + LateMs + 2000));
    QCOMPARE(submit->answer->failure, Failure::Silent);
    QCOMPARE(submit->answer->jobId, 23);
    QVERIFY(!submit->answer->jobRequestUnanswered);
    // Both requests within one limit, not one each.
    QVERIFY2(submit->ms >= Limit.count() - 5 && submit->ms <= reference + LateMs,
             qPrintable(u"%1 ms, the timer %2 ms"_s.arg(submit->ms).arg(reference)));
    QCOMPARE(server.received().size(), 2);

    FakeServer silent(Transport::Local, Behaviour::Silent);
    point(silent.name());
    auto never = run<Handover>([&](auto done) { client.submit(receiptJob(), done); });
    QTRY_VERIFY_WITH_TIMEOUT(never->answer.has_value(), int(Limit.count() + LateMs + 2000));
    QCOMPARE(never->answer->failure, Failure::Silent);
    QCOMPARE(never->answer->jobId, 0);
    // The Create-Job went out and nobody knows what became of it.
    QVERIFY(never->answer->jobRequestUnanswered);
}

void TestCupsClient::redirectIsNotFollowed_data() {
    QTest::addColumn<Transport>("transport");
    QTest::newRow("local") << Transport::Local;
    QTest::newRow("tcp") << Transport::Tcp;
}

void TestCupsClient::redirectIsNotFollowed() {
    QFETCH(Transport, transport);
    FakeServer server(transport, Behaviour::Redirect);
    QTcpServer elsewhere;
    // A second loopback address makes the target a different host for the client, and not merely
    // another port of the same one. Not every system accepts it without setup, hence the skip.
    if (!elsewhere.listen(QHostAddress(u"127.0.0.2"_s)))
        QSKIP("127.0.0.2 is not a loopback address here");
    int elsewhereConnections = 0;
    connect(&elsewhere, &QTcpServer::newConnection, this, [&] { ++elsewhereConnections; });
    server.setRedirect("http://127.0.0.2:" + QByteArray::number(elsewhere.serverPort()) + "/");
    point(server.name());

    Client client;
    client.setLimit(Limit);
    auto reach = run<Reach>([&](auto done) { client.reach(done); });
    QTRY_VERIFY_WITH_TIMEOUT(reach->answer.has_value(), 3000);
    QCOMPARE(reach->answer->failure, Failure::Wrong);
    // Lets the event loop run a little longer after the answer, so that a connection to the other
    // server that came late would still be counted.
    QTest::qWait(100);
    QCOMPARE(server.connections(), 1);
    QCOMPARE(elsewhereConnections, 0);
}

// What the scheduler's IPP status means for a handover, and for the question whether
// it is there.
void TestCupsClient::handover_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("jobId");
    QTest::addColumn<PrintReason>("reason");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<Failure>("reachFailure");

    const auto row = [](const char *name, QByteArray answer, Failure failure, int jobId,
                        PrintReason reason, QString detail, Failure reach) {
        QTest::newRow(name) << answer << failure << jobId << reason << detail << reach;
    };
    const PrintReason none = PrintReason::Refused; // unused when the job was taken
    row("taken", plainAnswer(IPP_STATUS_OK, nullptr, 42), Failure::None, 42, none, {},
        Failure::None);
    row("taken, some options ignored",
        plainAnswer(IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED, nullptr, 7), Failure::None, 7, none, {},
        Failure::None);
    row("successful without a job", plainAnswer(IPP_STATUS_OK), Failure::Wrong, 0, none, {},
        Failure::None);
    row("not accepting", plainAnswer(IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS), Failure::None, 0,
        PrintReason::NotAccepting, {}, Failure::Wrong);
    row("not found (no default queue)", plainAnswer(IPP_STATUS_ERROR_NOT_FOUND), Failure::None, 0,
        PrintReason::QueueGone, {}, Failure::None);
    row("gone", plainAnswer(IPP_STATUS_ERROR_GONE), Failure::None, 0, PrintReason::QueueGone, {},
        Failure::Wrong);
    for (const ipp_status_t status :
         {IPP_STATUS_ERROR_FORBIDDEN, IPP_STATUS_ERROR_NOT_AUTHENTICATED,
          IPP_STATUS_ERROR_NOT_AUTHORIZED, IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED}) {
        QTest::addRow("%s", ippErrorString(status))
            << plainAnswer(status) << Failure::None << 0 << PrintReason::NotAuthorized << QString()
            << Failure::NotAuthorized;
    }
    const std::pair<ipp_status_t, PrintReason> refusals[] = {
        {IPP_STATUS_ERROR_BUSY, PrintReason::Busy},
        {IPP_STATUS_ERROR_TEMPORARY, PrintReason::Busy},
        {IPP_STATUS_ERROR_TOO_MANY_JOBS, PrintReason::TooManyJobs},
        {IPP_STATUS_ERROR_TOO_MANY_SUBSCRIPTIONS, PrintReason::TooManyJobs},
        {IPP_STATUS_ERROR_NOT_POSSIBLE, PrintReason::NotPossible},
    };
    for (const auto &[status, reason] : refusals) {
        QTest::addRow("%s", ippErrorString(status))
            << plainAnswer(status) << Failure::None << 0 << reason << QString() << Failure::Wrong;
    }
    // The scheduler's own words go with a known reason as its detail.
    row("too many jobs, in the scheduler's words",
        plainAnswer(IPP_STATUS_ERROR_TOO_MANY_JOBS, "Too many active jobs."), Failure::None, 0,
        PrintReason::TooManyJobs, u"Too many active jobs."_s, Failure::Wrong);
    row("service unavailable", plainAnswer(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE), Failure::None, 0,
        PrintReason::Busy, {}, Failure::Absent);
    row("refused with the scheduler's words",
        plainAnswer(IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED, "Unsupported format \"pdf\"!"),
        Failure::None, 0, PrintReason::Refused, u"Unsupported format \"pdf\"!"_s, Failure::Wrong);
    row("refused without words", plainAnswer(IPP_STATUS_ERROR_INTERNAL), Failure::None, 0,
        PrintReason::Refused, u"0x0500"_s, Failure::Wrong);
}

void TestCupsClient::handover() {
    QFETCH(QByteArray, answer);
    QFETCH(Failure, failure);
    QFETCH(int, jobId);
    QFETCH(PrintReason, reason);
    QFETCH(QString, detail);
    QFETCH(Failure, reachFailure);

    // Both requests of a submit get this same answer. For a job that is taken, the second one
    // therefore succeeds too, and the id from the first is what the test expects.
    FakeServer server(Transport::Local, Behaviour::Answer, answer);
    point(server.name());
    Client client;
    auto submit = run<Handover>([&](auto done) { client.submit(receiptJob(), done); });
    auto reach = run<Reach>([&](auto done) { client.reach(done); });
    QTRY_VERIFY(submit->answer && reach->answer);
    QCOMPARE(submit->answer->failure, failure);
    QCOMPARE(submit->answer->jobId, jobId);
    // The reason and the detail are compared only for a refusal; in the other rows they hold
    // fillers.
    if (failure == Failure::None && jobId == 0) {
        QCOMPARE(submit->answer->reason, reason);
        QCOMPARE(submit->answer->detail, detail);
    }
    QCOMPARE(reach->answer->failure, reachFailure);
}

void TestCupsClient::jobStates_data() {
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<Listed>>("listed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("every state")
        << QList<int>{3, 4, 5, 6, 7, 8, 9}
        << QList<Listed>{{3, IPP_JSTATE_PENDING, {}, {}, {}},
                         {4, IPP_JSTATE_HELD, {"job-hold-until-specified"}, {}, {}},
                         {5, IPP_JSTATE_PROCESSING, {"job-printing"}, {}, {}},
                         {6, IPP_JSTATE_STOPPED, {}, {}, {}},
                         {7, IPP_JSTATE_CANCELED, {"job-canceled-by-user"}, {}, {}},
                         {8, IPP_JSTATE_ABORTED, {}, {}, {}},
                         {9, IPP_JSTATE_COMPLETED, {}, {}, {}}}
        << u"3:Waiting 4:Held:job-hold-until-specified:: 5:Printing:job-printing:: 6:Stopped "
           "7:Cancelled:job-canceled-by-user:: 8:Aborted 9:Printed"_s;
    QTest::newRow("the printer's reasons and message, as the job carries them")
        << QList<int>{12}
        << QList<Listed>{{12,
                          IPP_JSTATE_PROCESSING,
                          {"job-printing"},
                          {"media-jam-error", "offline-report"},
                          "Papperet har fastnat"}}
        << u"12:Printing:job-printing:media-jam-error|offline-report:Papperet har fastnat"_s;
    // Job 21 is in the answer but was not asked for, so it is dropped. Job 22 was asked for and is
    // missing from an answer that is not full, so it is Gone.
    QTest::newRow("one not listed is gone, others listed are not asked")
        << QList<int>{20, 22}
        << QList<Listed>{{20, IPP_JSTATE_PENDING, {}, {}, {}}, {21, IPP_JSTATE_PENDING, {}, {}, {}}}
        << u"20:Waiting 22:Gone"_s;
    QTest::newRow("nothing listed") << QList<int>{5, 1} << QList<Listed>{} << u"1:Gone 5:Gone"_s;
    QList<Listed> full;
    // As many jobs as one answer can hold. Such an answer may have been cut off at its limit, so a
    // job beyond it is left out of the result and not called Gone; a caller that took it for gone
    // could give up a job that still prints. With ten jobs listed nothing was cut, and the missing
    // one is Gone.
    for (int id = 1; id <= JobsSpan; ++id)
        full.append({id, IPP_JSTATE_COMPLETED, {}, {}, {}});
    QTest::newRow("a full answer says nothing of the jobs past it")
        << QList<int>{1, JobsSpan + 500} << full << u"1:Printed"_s;
    QTest::newRow("an answer that is not full does")
        << QList<int>{1, JobsSpan + 500} << full.mid(0, 10)
        << u"1:Printed %1:Gone"_s.arg(JobsSpan + 500);
}

void TestCupsClient::jobStates() {
    QFETCH(QList<int>, ids);
    QFETCH(QList<Listed>, listed);
    QFETCH(QString, expected);

    // Chunks of 7 bytes cut through names and values of the list, so the job data also has to
    // survive being put together again.
    FakeServer server(Transport::Local, Behaviour::AnswerChunked, jobsAnswer(listed));
    point(server.name());
    Client client;
    auto jobs = run<JobsAnswer>([&](auto done) { client.jobs(ids, done); });
    QTRY_VERIFY(jobs->answer.has_value());
    QCOMPARE(jobs->answer->failure, Failure::None);
    QCOMPARE(render(*jobs->answer), expected);
}

// What each call sends: one POST of one IPP request (a submit two, one after the
// other), and the attributes that the scheduler needs.
void TestCupsClient::request_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("which"); // the request of the call looked at
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QStringList>("attributes"); // "name=group/value"
    QTest::addColumn<QByteArray>("document");

    // The name is asked of libcups here as well, so the rows hold for whatever user runs the
    // tests.
    const QString user = QString::fromUtf8(cupsUser());
    QTest::newRow("reach") << u"reach"_s << 0 << Transport::Local << QByteArray("POST / HTTP/1.1")
                           << QStringList{u"operation-id=0x4001"_s,
                                          u"requesting-user-name=operation/"_s + user,
                                          u"requested-attributes=operation/printer-name"_s,
                                          u"attributes-charset=operation/utf-8"_s}
                           << QByteArray();
    // The queue in request() is "Kö A/kopia". The part from the slash on is not in the path, ö
    // becomes its two UTF-8 bytes %C3%B6 and the space %20. The printer URI names localhost even
    // over TCP, where the Host header carries the real address.
    QTest::newRow("submit: the job")
        << u"submit"_s << 0 << Transport::Tcp << QByteArray("POST /printers/K%C3%B6%20A HTTP/1.1")
        << QStringList{u"operation-id=0x0005"_s,
                       u"printer-uri=operation/ipp://localhost/printers/K%C3%B6%20A"_s,
                       u"requesting-user-name=operation/"_s + user,
                       u"job-name=operation/Kvitto 1"_s,
                       u"copies=job/2"_s,
                       u"media=job/iso_a4_210x297mm"_s,
                       u"sides=job/one-sided"_s}
        << QByteArray();
    // The second request of the same submit. It carries the id 17 that the server gave in its
    // first answer, and the document follows directly behind the IPP attributes.
    QTest::newRow("submit: its document")
        << u"submit"_s << 1 << Transport::Tcp << QByteArray("POST /printers/K%C3%B6%20A HTTP/1.1")
        << QStringList{u"operation-id=0x0006"_s,
                       u"printer-uri=operation/ipp://localhost/printers/K%C3%B6%20A"_s,
                       u"job-id=operation/17"_s,
                       u"requesting-user-name=operation/"_s + user,
                       u"document-format=operation/application/pdf"_s,
                       u"last-document=operation/true"_s}
        << receiptJob().pdf;
    // The ids asked for are 7, 3 and 12, in no order. The request covers the span from the lowest
    // to the highest: it starts at 3 and its limit is 12 - 3 + 1 = 10.
    QTest::newRow("jobs")
        << u"jobs"_s << 0 << Transport::Local << QByteArray("POST / HTTP/1.1")
        << QStringList{u"operation-id=0x000a"_s,
                       u"printer-uri=operation/ipp://localhost/"_s,
                       u"requesting-user-name=operation/"_s + user,
                       u"which-jobs=operation/all"_s,
                       u"first-job-id=operation/3"_s,
                       u"limit=operation/10"_s,
                       u"requested-attributes=operation/job-id,job-state,job-state-reasons,"
                       "job-printer-state-reasons,job-printer-state-message"_s}
        << QByteArray();
}

void TestCupsClient::request() {
    QFETCH(QString, call);
    QFETCH(int, which);
    QFETCH(Transport, transport);
    QFETCH(QByteArray, requestLine);
    QFETCH(QStringList, attributes);
    QFETCH(QByteArray, document);

    // Silent, but for a submit's document, which comes once its job has been answered.
    ipp_t *job = newAnswer(IPP_STATUS_OK);
    ippAddInteger(job, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 17);
    FakeServer server(transport, which == 0 ? Behaviour::Silent : Behaviour::Answer, encode(job));
    point(server.name());
    Client client;
    if (call == u"reach")
        client.reach([](const Reach &) {});
    else if (call == u"submit")
        client.submit(receiptJob(u"Kö A/kopia"_s), [](const Handover &) {});
    else
        client.jobs({7, 3, 12}, [](const JobsAnswer &) {});
    QTRY_COMPARE(server.received().size(), which + 1);

    const Received &received = server.received().at(which);
    const QList<QByteArray> head = received.head.split('\n');
    QCOMPARE(head.constFirst().trimmed(), requestLine);
    const QByteArray lower = received.head.toLower();
    QVERIFY(lower.contains("\r\ncontent-type: application/ipp"));
    // The Host header is libcups' own (the real scheduler's tests see it taken).
    QVERIFY2(lower.contains("\r\nhost: "), received.head.constData());

    const Request request(received.body);
    QVERIFY(request.ipp);
    for (const QString &expected : attributes) {
        const QString name = expected.section(u'=', 0, 0);
        const QString value = expected.section(u'=', 1);
        if (name == u"operation-id")
            QCOMPARE(u"0x%1"_s.arg(int(ippGetOperation(request.ipp)), 4, 16, QChar(u'0')), value);
        else
            QCOMPARE(request.attribute(name.toUtf8().constData()), value);
    }
    QCOMPARE(request.document, document);
    QCOMPARE(server.connections(), which + 1);
}

void TestCupsClient::absent_data() {
    QTest::addColumn<bool>("local");
    QTest::newRow("a socket file that does not exist") << true;
    QTest::newRow("a loopback port where nothing listens") << false;
}

void TestCupsClient::absent() {
    QFETCH(bool, local);
    QTemporaryDir dir;
    // Both the directory and the bound port are held until the test ends, so neither the path nor
    // the port can come to life while the calls run.
    const ClosedPort closed;
    QVERIFY(closed.port() != 0);
    point(local ? QFile::encodeName(dir.filePath(u"none.sock"_s))
                : "127.0.0.1:" + QByteArray::number(closed.port()));
    Client client;
    const EachCall calls = callEach(client, 1);
    // A refused connection is known almost immediately, which makes this the place where an answer
    // inside the call would be most tempting.
    QVERIFY(!calls.answeredInside());
    QTRY_VERIFY(calls.answered());
    QCOMPARE(calls.failure(), Failure::Absent);
}

void TestCupsClient::noLibrary_data() {
    // Two ways to have no library: a file that cannot be loaded, and one that loads but lacks the
    // functions looked for. Both have to end as NoLibrary and not in a call through a missing
    // function.
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("missing") << QByteArray("libzelvur-no-such-library.so.2");
    QTest::newRow("a library without the calls") << QByteArray("libz.so.1");
}

void TestCupsClient::noLibrary() {
    QFETCH(QByteArray, file);
    // A server that would answer well, so that the failure can only come from the library. The
    // count of 0 connections further down shows that the client did not try without it.
    FakeServer server(Transport::Local, Behaviour::Answer, plainAnswer(IPP_STATUS_OK));
    point(server.name());
    useLibraryFile(file.constData());
    Client client;
    const EachCall calls = callEach(client, 1);
    QVERIFY(!calls.answeredInside());
    QTRY_VERIFY(calls.answered());
    QCOMPARE(calls.failure(), Failure::NoLibrary);
    QCOMPARE(server.connections(), 0);

    // The real library again, and the same client answers.
    useLibraryFile("libcups.so.2");
    auto again = run<Reach>([&](auto done) { client.reach(done); });
    QTRY_VERIFY(again->answer.has_value());
    QCOMPARE(again->answer->failure, Failure::None);
}

// Encryption asked for by the settings, from a server that has none: one that cannot
// upgrade says so, one that never answers the handshake is silent, on a local socket as
// on TCP (as `lp` encrypts both). (TLS that comes about is played by the real scheduler,
// tst_cupsclient_cups.)
void TestCupsClient::encryptionRequired_data() {
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<Failure>("expected");
    QTest::newRow("tcp, required")
        << Transport::Tcp << QByteArray("Required") << Failure::NeedsEncryption;
    QTest::newRow("tcp, always") << Transport::Tcp << QByteArray("always") << Failure::Silent;
    QTest::newRow("tcp, if requested")
        << Transport::Tcp << QByteArray("IfRequested") << Failure::None;
    QTest::newRow("local, required")
        << Transport::Local << QByteArray("Required") << Failure::NeedsEncryption;
    QTest::newRow("local, if requested")
        << Transport::Local << QByteArray("IfRequested") << Failure::None;
}

void TestCupsClient::encryptionRequired() {
    QFETCH(Transport, transport);
    QFETCH(QByteArray, setting);
    QFETCH(Failure, expected);
    FakeServer server(transport, Behaviour::Answer, plainAnswer(IPP_STATUS_OK));
    point(server.name());
    qputenv("CUPS_ENCRYPTION", setting);
    Client client;
    client.setLimit(Limit);
    auto reach = run<Reach>([&](auto done) { client.reach(done); });
    QVERIFY(!reach->answeredInside);
    QTRY_VERIFY_WITH_TIMEOUT(reach->answer.has_value(), int(Limit.count() + LateMs + 2000));
    QCOMPARE(reach->answer->failure, expected);
    // The request itself never goes in the clear where encryption was asked for.
    const bool clear = expected == Failure::None;
    for (const Received &received : server.received())
        QVERIFY2(clear || !received.head.startsWith("POST"), received.head.constData());
    QVERIFY(server.connections() >= 1);
}

namespace {

// The person at the password prompt, played on the worker thread that asks.
struct Prompt {
    QByteArray answer; // empty: cancelled
    std::chrono::milliseconds typing{0};
    // Whether the answer is typed by the person (passwordTypedHere), not kept from before.
    bool typed = true;
    std::atomic<int> asked{0};
    std::atomic<bool> onMainThread{false};
    std::atomic<qint64> answeredAtMs{-1}; // monotonicMs() of the last answer
    Qt::HANDLE mainThread = QThread::currentThreadId();
    QByteArray kept;

    static const char *ask(const char *, http_t *, const char *, const char *, void *data) {
        auto *prompt = static_cast<Prompt *>(data);
        ++prompt->asked;
        prompt->onMainThread =
            prompt->onMainThread || QThread::currentThreadId() == prompt->mainThread;
        std::this_thread::sleep_for(prompt->typing);
        prompt->kept = prompt->answer;
        if (prompt->typed)
            passwordTypedHere();
        prompt->answeredAtMs = monotonicMs();
        return prompt->answer.isEmpty() ? nullptr : prompt->kept.constData();
    }
};

} // namespace

// A scheduler that asks for a password: the callback given is asked on the worker's
// thread, the limit waits while the person types, and the request goes again with what
// they gave; no answer, or none at all, is a refusal.
void TestCupsClient::passwordAsked_data() {
    QTest::addColumn<bool>("callback");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Failure>("expected");
    QTest::newRow("the right password, typed for longer than the limit")
        << true << QByteArray("secret") << Failure::None;
    QTest::newRow("the prompt cancelled") << true << QByteArray() << Failure::NotAuthorized;
    QTest::newRow("a wrong password, each time")
        << true << QByteArray("wrong") << Failure::NotAuthorized;
    QTest::newRow("no callback: no prompt") << false << QByteArray() << Failure::NotAuthorized;
}

void TestCupsClient::passwordAsked() {
    QFETCH(bool, callback);
    QFETCH(QByteArray, answer);
    QFETCH(Failure, expected);
    FakeServer server(Transport::Tcp, Behaviour::Password, plainAnswer(IPP_STATUS_OK));
    server.setUser(cupsUser());
    point(server.name());
    Prompt prompt;
    prompt.answer = answer;
    prompt.typing = Limit + 200ms;
    if (callback)
        setPasswordCallback(&Prompt::ask, &prompt);
    Client client;
    client.setLimit(Limit);
    auto reach = run<Reach>([&](auto done) { client.reach(done); });
    QTRY_VERIFY_WITH_TIMEOUT(reach->answer.has_value(), 20000);
    QCOMPARE(reach->answer->failure, expected);
    QVERIFY(!prompt.onMainThread);
    if (!callback) {
        QCOMPARE(prompt.asked.load(), 0);
        QCOMPARE(server.received().size(), 1);
        return;
    }
    QVERIFY(prompt.asked >= 1);
    // Asked again only after a wrong answer, and never more than the rounds allow.
    if (answer != "wrong")
        QCOMPARE(prompt.asked.load(), 1);
    QVERIFY(prompt.asked <= AuthenticationRounds);
    if (expected == Failure::None) {
        // Past the limit, for the person typed that long.
        QVERIFY2(reach->ms >= prompt.typing.count(), qPrintable(QString::number(reach->ms)));
        QCOMPARE(server.received().size(), 2);
    }
}

// A scheduler that takes most of the limit to refuse each password (PAM pauses after a
// wrong one), and libcups sends a refused password once more before it asks again: the
// limit starts afresh from each password the person typed and from each refusal after
// it, so a wrong password ends refused, not silent, however long the checks take; a
// scheduler that falls silent after an answer ends the exchange at the limit after that
// answer. A password that the callback kept from before starts nothing afresh: the
// exchange ends silent at the limit from its start.
void TestCupsClient::passwordTypedRestartsTheLimit_data() {
    QTest::addColumn<bool>("typed");
    QTest::addColumn<int>("lateRefusals");
    QTest::addColumn<Failure>("expected");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("requests");
    const int always = std::numeric_limits<int>::max();
    // Without a password, the first password, libcups' own second try of it, the second.
    QTest::newRow("typed, refused late each time")
        << true << always << Failure::NotAuthorized << 2 << 1 + AuthenticationRounds;
    QTest::newRow("typed, refused late twice, then silent")
        << true << 2 << Failure::Silent << 2 << 1 + AuthenticationRounds;
    // Silent at the limit while the scheduler still checks libcups' second try.
    QTest::newRow("kept, refused late each time") << false << always << Failure::Silent << 1 << 3;
}

void TestCupsClient::passwordTypedRestartsTheLimit() {
    QFETCH(bool, typed);
    QFETCH(int, lateRefusals);
    QFETCH(Failure, expected);
    QFETCH(int, asked);
    QFETCH(int, requests);
    FakeServer server(Transport::Tcp, Behaviour::PasswordRefusedLate, plainAnswer(IPP_STATUS_OK));
    server.setLateRefusals(lateRefusals);
    point(server.name());
    Prompt prompt;
    prompt.answer = "wrong";
    prompt.typed = typed;
    setPasswordCallback(&Prompt::ask, &prompt);
    Client client;
    client.setLimit(Limit);
    const qint64 began = monotonicMs();
    std::optional<Failure> failure;
    qint64 endedAt = -1;
    client.reach([&](const Reach &reach) {
        failure = reach.failure;
        endedAt = monotonicMs();
    });
    QTRY_VERIFY_WITH_TIMEOUT(failure.has_value(), 20000);
    const qint64 took = endedAt - began;
    const qint64 afterAnswer = endedAt - prompt.answeredAtMs;
    qInfo("asked %d times, %lld requests; ended %lld ms after the start, %lld ms after the "
          "last answer",
          prompt.asked.load(), qint64(server.received().size()), took, afterAnswer);
    QCOMPARE(*failure, expected);
    QCOMPARE(prompt.asked.load(), asked);
    QCOMPARE(int(server.received().size()), requests);
    if (!typed) {
        QVERIFY2(took >= Limit.count() - 5, qPrintable(QString::number(took)));
        return;
    }
    // Every refusal took most of the limit: together far more than one limit.
    const int refusals = std::min(lateRefusals, AuthenticationRounds);
    QVERIFY2(took >= refusals * FakeServer::RefusalDelay.count(),
             qPrintable(QString::number(took)));
    if (expected == Failure::Silent) {
        // At the limit counted from the last answer, not from the start.
        QVERIFY2(afterAnswer >= Limit.count() - 5, qPrintable(QString::number(afterAnswer)));
        QVERIFY2(afterAnswer <= Limit.count() + LateMs, qPrintable(QString::number(afterAnswer)));
    }
}

// A server whose header lines never end keeps each worker inside libcups while it sends;
// a follower polling it does not pile up threads: past a few, a poll ends at once.
void TestCupsClient::headerLinesWithoutEnd() {
    const int threadsBefore = threadCount();
    auto server = std::make_unique<FakeServer>(Transport::Tcp, Behaviour::EndlessHead);
    point(server->name());
    Client client;
    client.setLimit(100ms);
    int answered = 0;
    int silent = 0;
    std::function<void()> poll = [&] {
        client.reach([&](const Reach &answer) {
            ++answered;
            silent += answer.failure == Failure::Silent;
            if (answered < 20)
                QTimer::singleShot(0, this, poll);
        });
    };
    poll();
    QTRY_COMPARE_WITH_TIMEOUT(answered, 20, 20000);
    QCOMPARE(silent, 20);
    const int threadsDuring = threadCount() - threadsBefore;
    qInfo("threads beside the test's own while the server sends: %d", threadsDuring);
    QVERIFY2(threadsDuring <= LingeringAtOnce + 1, qPrintable(QString::number(threadsDuring)));
    // Once the server stops, every worker ends.
    server.reset();
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() - threadsBefore <= 1, 5000);
    // And the client answers again.
    FakeServer answering(Transport::Tcp, Behaviour::Answer, plainAnswer(IPP_STATUS_OK));
    point(answering.name());
    auto reach = run<Reach>([&](auto done) { client.reach(done); });
    QTRY_VERIFY(reach->answer.has_value());
    QCOMPARE(reach->answer->failure, Failure::None);
}

void TestCupsClient::settingsAreReadForEachExchange() {
    FakeServer first(Transport::Local, Behaviour::Answer, plainAnswer(IPP_STATUS_OK));
    FakeServer second(Transport::Tcp, Behaviour::Answer, plainAnswer(IPP_STATUS_OK));
    Client client;
    point(first.name());
    auto one = run<Reach>([&](auto done) { client.reach(done); });
    // The server changes while the first exchange is still underway, as no event loop has run yet.
    // The first call must nevertheless reach the first server, so the setting has to be read when
    // a call is made and neither once per client nor later on.
    point(second.name());
    auto two = run<Reach>([&](auto done) { client.reach(done); });
    QTRY_VERIFY(one->answer && two->answer);
    QCOMPARE(first.connections(), 1);
    QCOMPARE(second.connections(), 1);
}

void TestCupsClient::abandonAndDestroyEndTheExchange_data() {
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<bool>("destroy");
    QTest::newRow("local, abandoned") << Transport::Local << false;
    QTest::newRow("local, client destroyed") << Transport::Local << true;
    QTest::newRow("tcp, abandoned") << Transport::Tcp << false;
    QTest::newRow("tcp, client destroyed") << Transport::Tcp << true;
}

void TestCupsClient::abandonAndDestroyEndTheExchange() {
    QFETCH(Transport, transport);
    QFETCH(bool, destroy);
    FakeServer server(transport, Behaviour::Silent);
    point(server.name());
    auto client = std::make_unique<Client>();
    client->setLimit(Limit);
    auto kept = run<Reach>([&](auto done) { client->reach(done); });
    Client::Ticket ticket = 0;
    auto ended = run<Reach>([&](auto done) { ticket = client->reach(done); });
    QTRY_COMPARE(server.received().size(), 2);
    // The floor: how soon this server sees a connection end that its client closes itself.
    const qint64 floor = closeNoticed(server, transport);
    QElapsedTimer clock;
    clock.start();
    if (destroy)
        client.reset();
    else
        client->abandon(ticket);
    // The connection ends at once ("Avbryt", "Avsluta"), not at the limit.
    QTRY_COMPARE_WITH_TIMEOUT(server.open(), destroy ? 0 : 1, 2000);
    QVERIFY2(clock.elapsed() <= floor + 200,
             qPrintable(u"%1 ms, floor %2 ms"_s.arg(clock.elapsed()).arg(floor)));
    if (destroy) {
        // Nothing arrives after the client is gone, not even at the limit.
        QTest::qWait(int(Limit.count() + LateMs));
        QVERIFY(!kept->answer.has_value());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(kept->answer.has_value(), int(Limit.count() + LateMs + 2000));
        QCOMPARE(kept->answer->failure, Failure::Silent);
        QTRY_COMPARE(server.open(), 0);
    }
    QVERIFY(!ended->answer.has_value());
}

// A scheduler named by a host whose name lookup never answers: in a mount and network
// namespace of its own, a resolver setting that points at a UDP port on 127.0.0.1 that
// this test holds open and never reads.
void TestCupsClient::lookupThatNeverEnds() {
    if (::geteuid() != 0)
        QSKIP("a private mount namespace needs root");
    const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
    const QString ip = QStandardPaths::findExecutable(u"ip"_s);
    if (unshare.isEmpty() || ip.isEmpty())
        QSKIP("unshare or ip is not installed");
    if (!QFileInfo(u"/etc/resolv.conf"_s).isFile() || !QFileInfo(u"/etc/nsswitch.conf"_s).isFile())
        QSKIP("no /etc/resolv.conf or /etc/nsswitch.conf to bind over");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto write = [&](const QString &name, const QByteArray &text) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(u"resolv.conf"_s, "nameserver 127.0.0.1\noptions timeout:30 attempts:3\n");
    // Only files and DNS: no other name service that could go past the private resolver.
    write(u"nsswitch.conf"_s, "hosts: files dns\n");
    QVERIFY(QDir(dir.path()).mkdir(u"empty"_s));
    // The name service cache daemon, if any, is hidden too; loopback is the only network.
    const QString script =
        u"ip link set lo up && mount --bind \"$1\" /etc/resolv.conf && "
        "mount --bind \"$2\" /etc/nsswitch.conf && "
        "{ [ ! -d /var/run/nscd ] || mount --bind \"$3\" /var/run/nscd; } && exec \"$4\""_s;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ZELVUR_LOOKUP_CHILD"_s, u"1"_s);
    environment.insert(u"CUPS_SERVER"_s, u"some-name.invalid:631"_s);
    child.setProcessEnvironment(environment);
    child.start(unshare,
                {u"--mount"_s, u"--net"_s, u"--propagation"_s, u"private"_s, u"sh"_s, u"-c"_s,
                 script, u"sh"_s, dir.filePath(u"resolv.conf"_s), dir.filePath(u"nsswitch.conf"_s),
                 dir.filePath(u"empty"_s), QCoreApplication::applicationFilePath()});
    QVERIFY(child.waitForFinished(60000));
    const qint64 endedAt = monotonicMs();
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    if (child.exitCode() == 77)
        QSKIP(qPrintable(u"the child could not set up its namespace: "_s + errors + output));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output + errors));

    QHash<QString, qint64> values;
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toLongLong());
    qInfo().noquote() << output.simplified();
    // The process ends beside lookups that are still running: long before the resolver
    // gives up its first try (30 s).
    QVERIFY2(endedAt - values.value(u"exit_at"_s, 0) < 20000, qPrintable(output));
    QCOMPARE(values.value(u"failure"_s, -1), qint64(Failure::Silent));
    QVERIFY2(values.value(u"answered_inside"_s, 1) == 0, qPrintable(output));
    // At the limit: not before it, and no later than a timer of the same length started
    // at the same moment, but for the turns of the event loop that deliver the answer.
    const qint64 ms = values.value(u"ms"_s, -1);
    QVERIFY2(ms >= Limit.count() - 5 && ms <= values.value(u"reference_ms"_s) + LateMs,
             qPrintable(output));
    // The event loop turned all along, as it did before any exchange.
    QVERIFY2(values.value(u"longest_gap_ms"_s, 1000) <= values.value(u"idle_gap_ms"_s) + 150,
             qPrintable(output));
    QVERIFY2(values.value(u"destroy_ms"_s, 1000) <= values.value(u"idle_destroy_ms"_s) + 100,
             qPrintable(output));
    QCOMPARE(values.value(u"answered_after_destroy"_s, -1), 0);
    // The lookups are left behind, not joined; but twenty polls of the same name while
    // its lookup hangs leave one lookup behind, not twenty.
    QVERIFY2(values.value(u"threads_left_behind"_s, 0) >= 1, qPrintable(output));
    QCOMPARE(values.value(u"polls_answered"_s, -1), 20);
    QCOMPARE(values.value(u"polls_silent"_s, -1), 20);
    QVERIFY2(values.value(u"threads_after_polls"_s, 100) <= 2, qPrintable(output));
}

namespace {

// The child of lookupThatNeverEnds, inside its namespaces: prints what it saw.
int lookupChild(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QUdpSocket silent;
    if (!silent.bind(QHostAddress::LocalHost, 53)) {
        std::printf("no port 53 on loopback: %s\n", qPrintable(silent.errorString()));
        return 77;
    }
    const int threadsBefore = threadCount();
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    ticker.start(50);
    // The loop's turns with nothing underway, for a floor.
    QTest::qWait(300);
    const qint64 idleGap = longestGap;
    longestGap = 0;

    Client client;
    client.setLimit(Limit);
    std::optional<Reach> reach;
    qint64 ms = -1;
    qint64 referenceMs = -1;
    const qint64 began = clock.elapsed();
    QTimer::singleShot(Limit, Qt::PreciseTimer, [&] { referenceMs = clock.elapsed() - began; });
    client.reach([&](const Reach &answer) {
        reach = answer;
        ms = clock.elapsed() - began;
    });
    const bool answeredInside = reach.has_value();
    (void)QTest::qWaitFor([&] { return reach && referenceMs >= 0; }, 10000);
    longestGap = std::max(longestGap, clock.elapsed() - lastTick);
    const qint64 gap = longestGap;

    // A follower's polls, one after the other, each given up while the lookup hangs.
    Client poller;
    poller.setLimit(std::chrono::milliseconds(50));
    int pollsAnswered = 0;
    int pollsSilent = 0;
    std::function<void()> poll = [&] {
        poller.reach([&](const Reach &answer) {
            ++pollsAnswered;
            pollsSilent += answer.failure == Failure::Silent;
            if (pollsAnswered < 20)
                QTimer::singleShot(0, poll);
        });
    };
    poll();
    (void)QTest::qWaitFor([&] { return pollsAnswered == 20; }, 10000);
    // The polls' workers end once their exchanges are given up.
    (void)QTest::qWaitFor([&] { return threadCount() - threadsBefore <= 2; }, 3000);
    const int threadsAfterPolls = threadCount() - threadsBefore;

    auto *idle = new Client;
    QElapsedTimer destroying;
    destroying.start();
    delete idle;
    const qint64 idleDestroyMs = destroying.elapsed();
    auto *doomed = new Client;
    bool answeredAfterDestroy = false;
    doomed->reach([&](const Reach &) { answeredAfterDestroy = true; });
    QTest::qWait(100);
    destroying.restart();
    delete doomed;
    const qint64 destroyMs = destroying.elapsed();
    const int threadsLeft = threadCount() - threadsBefore;
    QTest::qWait(300);
    std::printf("failure=%d\nanswered_inside=%d\nms=%lld\nreference_ms=%lld\nlongest_gap_ms=%lld\n"
                "idle_gap_ms=%lld\ndestroy_ms=%lld\nidle_destroy_ms=%lld\n"
                "answered_after_destroy=%d\nthreads_left_behind=%d\npolls_answered=%d\n"
                "polls_silent=%d\nthreads_after_polls=%d\nexit_at=%lld\n",
                reach ? int(reach->failure) : -1, int(answeredInside), ms, referenceMs, gap,
                idleGap, destroyMs, idleDestroyMs, int(answeredAfterDestroy), threadsLeft,
                pollsAnswered, pollsSilent, threadsAfterPolls, monotonicMs());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Decided before any application object is made, because a process may have only one and
    // lookupChild() makes its own.
    if (qEnvironmentVariableIsSet("ZELVUR_LOOKUP_CHILD"))
        return lookupChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestCupsClient test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cupsclient.moc"
