#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

#include <sys/socket.h>

class QSocketNotifier;

namespace zelvur::cups {

// An address to connect a stream to, as the socket calls take it.
struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;

    bool operator==(const Address &other) const;
};

// One non-blocking stream socket, to a local socket or to an address, driven by the event
// loop of its thread: no call here waits, and no callback comes from inside a call.
// Qt Core only, so that the program need not load a network library before it prints.
class Stream final : public QObject {
public:
    enum class Error {
        Refused, // no connection came about: nothing listens there, or it cannot be reached
        Lost,    // the connection failed once it was made
    };

    explicit Stream(QObject *parent = nullptr);
    ~Stream() override;
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    std::function<void()> connected;
    std::function<void(const QByteArray &)> received;
    std::function<void()> closed; // the other end has closed, or reset, the connection
    std::function<void(Error)> failed;

    void connectLocal(const QString &path);
    void connectTo(const Address &address);
    // Sent in the order written, once connected.
    void write(const QByteArray &bytes);
    // Closes at once; no callback after.
    void abort();

    static constexpr qsizetype ReadChunk = 16 * 1024;

private:
    bool open(int domain);
    void begin(const sockaddr *address, socklen_t length);
    void writable();
    void readable();
    void fail(Error error);

    int m_fd = -1;
    bool m_connected = false;
    bool m_aborted = false;
    QByteArray m_out;
    QSocketNotifier *m_read = nullptr;
    QSocketNotifier *m_write = nullptr;
};

} // namespace zelvur::cups
