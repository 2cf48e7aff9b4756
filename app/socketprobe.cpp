#include "socketprobe.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace zelvur {

namespace {

// The socket's address; none when the name does not fit.
std::optional<std::pair<sockaddr_un, socklen_t>> addressOf(const SocketProbe::Target &target) {
    const QByteArray name = QFile::encodeName(target.name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A file's path ends in a NUL; an abstract name starts with one and is as long as it is.
    const std::size_t room = sizeof(address.sun_path) - 1;
    if (name.isEmpty() || std::size_t(name.size()) > room || name.contains('\0'))
        return std::nullopt;
    char *at = address.sun_path + (target.abstract ? 1 : 0);
    std::memcpy(at, name.constData(), std::size_t(name.size()));
    const std::size_t used = std::size_t(name.size()) + 1;
    return std::pair{address, socklen_t(offsetof(sockaddr_un, sun_path) + used)};
}

} // namespace

SocketProbe::SocketProbe(Target target, QByteArray question, int boundMs, Answer answer,
                         QObject *parent)
    : QObject(parent)
    , m_target(std::move(target))
    , m_question(std::move(question))
    , m_answer(std::move(answer)) {
    m_bound.setSingleShot(true);
    m_bound.setInterval(boundMs);
    connect(&m_bound, &QTimer::timeout, this, [this] { finish(std::nullopt); });
}

SocketProbe::~SocketProbe() {
    close();
}

void SocketProbe::start() {
    m_bound.start();
    QTimer::singleShot(0, this, [this] {
        const auto address = addressOf(m_target);
        if (address)
            m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return finish(std::nullopt);
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address->first), address->second) ==
            0)
            return connected();
        // A full backlog (EAGAIN) is a bus too busy to be asked now.
        if (errno != EINPROGRESS)
            return finish(std::nullopt);
        m_writable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
        connect(m_writable.get(), &QSocketNotifier::activated, this, [this] {
            m_writable->setEnabled(false);
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
                return finish(std::nullopt);
            connected();
        });
    });
}

// A question of a few bytes fits a new socket's buffer whole.
void SocketProbe::connected() {
    const ssize_t sent =
        ::send(m_fd, m_question.constData(), std::size_t(m_question.size()), MSG_NOSIGNAL);
    if (sent != m_question.size())
        return finish(std::nullopt);
    m_readable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_readable.get(), &QSocketNotifier::activated, this, &SocketProbe::readable);
}

void SocketProbe::readable() {
    char buffer[256];
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) // closed, or failed
            return finish(std::nullopt);
        m_received.append(buffer, got);
        const qsizetype end = m_received.indexOf('\n');
        if (end >= 0 && end <= MaxLine) {
            QByteArray line = m_received.left(end);
            if (line.endsWith('\r'))
                line.chop(1);
            return finish(line);
        }
        if (end > MaxLine || m_received.size() > MaxLine)
            return finish(std::nullopt);
    }
}

void SocketProbe::finish(std::optional<QByteArray> line) {
    if (!m_answer)
        return;
    close();
    // The answer may delete the probe: nothing of it is touched after.
    const Answer answer = std::exchange(m_answer, {});
    answer(std::move(line));
}

void SocketProbe::close() {
    m_bound.stop();
    m_writable.reset();
    m_readable.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace zelvur
