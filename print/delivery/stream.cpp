/*
 * Carries bytes over a non-blocking local or network socket, driven by the event loop through one
 * notifier for reading and one for writing. A connect call opens the socket and waits for it to
 * become writable, which settles whether the connection stands; only then is reading switched on
 * and the gathered output sent. Results reach the owner through callbacks, and abort() ends
 * everything, including a failure still waiting to be told.
 */
#include "stream.h"

#include <QFile>
#include <QMetaObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

namespace zelvur::cups {

bool Address::operator==(const Address &other) const {
    // Only the first length bytes count; whatever lies behind them in storage may differ between
    // equal addresses.
    return length == other.length && std::memcmp(&storage, &other.storage, length) == 0;
}

Stream::Stream(QObject *parent)
    : QObject(parent) {}

Stream::~Stream() {
    abort();
}

bool Stream::open(int domain) {
    m_fd = ::socket(domain, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    m_read = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    m_write = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Write, this);
    // Both stay off until begin(): a socket not yet connecting has nothing to tell.
    m_read->setEnabled(false);
    m_write->setEnabled(false);
    connect(m_read, &QSocketNotifier::activated, this, &Stream::readable);
    connect(m_write, &QSocketNotifier::activated, this, &Stream::writable);
    return true;
}

void Stream::connectLocal(const QString &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The path must leave room for the terminating zero that the cleared structure supplies. Its
    // length is tested first, so a path too long opens no socket.
    if (native.size() >= qsizetype(sizeof address.sun_path) || !open(AF_UNIX)) {
        fail(Error::Refused);
        return;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    begin(reinterpret_cast<const sockaddr *>(&address), socklen_t(sizeof address));
}

void Stream::connectTo(const Address &address) {
    if (!open(address.storage.ss_family)) {
        fail(Error::Refused);
        return;
    }
    begin(reinterpret_cast<const sockaddr *>(&address.storage), address.length);
}

void Stream::begin(const sockaddr *address, socklen_t length) {
    if (::connect(m_fd, address, length) == 0 || errno == EINPROGRESS || errno == EAGAIN) {
        // Done, or under way: either way the socket says so by becoming writable.
        m_write->setEnabled(true);
        return;
    }
    fail(Error::Refused);
}

void Stream::write(const QByteArray &bytes) {
    m_out += bytes;
    // Before the connection stands the bytes only gather in m_out; writable() sends them once it
    // does.
    if (m_fd >= 0 && m_connected)
        m_write->setEnabled(true);
}

void Stream::abort() {
    m_aborted = true;
    // The notifiers go before the descriptor is closed, so that neither watches a number the
    // system may hand out again.
    delete m_read;
    delete m_write;
    m_read = m_write = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_out.clear();
}

void Stream::writable() {
    if (!m_connected) {
        int error = 0;
        socklen_t size = sizeof error;
        // The outcome of a connect that was under way is read here, as writability alone also
        // follows a refusal.
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
        if (error != 0) {
            fail(Error::Refused);
            return;
        }
        m_connected = true;
        m_read->setEnabled(true);
        m_write->setEnabled(!m_out.isEmpty());
        if (connected)
            connected(); // may write, or abort
        return;
    }
    while (!m_out.isEmpty()) {
        const ssize_t sent = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (sent <= 0) {
            fail(Error::Lost);
            return;
        }
        // A send may take only a part: of 10 bytes with 4 sent, the last 6 stay for the next
        // round.
        m_out.remove(0, qsizetype(sent));
    }
    // A socket with room is writable all the time, so the notifier would fire without end if left
    // on with nothing to send.
    m_write->setEnabled(false);
}

void Stream::readable() {
    // A buffer of a size known here: the length read can never pass its end.
    char buffer[ReadChunk];
    const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (got <= 0) {
        // The end of the connection; a reset ends it as well.
        m_read->setEnabled(false);
        m_write->setEnabled(false);
        if (closed)
            closed();
        return;
    }
    if (received)
        received(QByteArray(buffer, qsizetype(got)));
}

// Told from the event loop, never from inside the call that failed.
void Stream::fail(Error error) {
    if (m_read)
        m_read->setEnabled(false);
    if (m_write)
        m_write->setEnabled(false);
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            if (failed && !m_aborted)
                failed(error);
        },
        Qt::QueuedConnection);
}

} // namespace zelvur::cups
