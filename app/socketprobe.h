#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace zelvur {

// Asks a local stream socket (a file, or a name in the abstract namespace) one
// question and hands over the first line of its answer, without its line end, or
// none: no socket there, the connection refused or closed before a whole line, a line
// longer than MaxLine, or no line within the bound. Plain non-blocking POSIX socket
// calls watched on the event loop of the thread it lives on, so that what uses it
// needs Qt Core only; nothing waits. The answer is handed over once, and the socket
// is closed before that.
class SocketProbe final : public QObject {
public:
    struct Target {
        QString name; // the file's path, or the abstract name without its leading NUL
        bool abstract = false;
    };
    using Answer = std::function<void(std::optional<QByteArray> line)>;

    static constexpr qsizetype MaxLine = 1024;

    SocketProbe(Target target, QByteArray question, int boundMs, Answer answer,
                QObject *parent = nullptr);
    ~SocketProbe() override;

    // Connects and asks; the answer comes from the event loop, never from within.
    void start();

private:
    void connected();
    void readable();
    void finish(std::optional<QByteArray> line);
    void close();

    Target m_target;
    QByteArray m_question;
    Answer m_answer;
    QTimer m_bound;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_writable;
    std::unique_ptr<QSocketNotifier> m_readable;
    QByteArray m_received;
};

} // namespace zelvur
