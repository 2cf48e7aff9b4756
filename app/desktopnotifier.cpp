#include "desktopnotifier.h"

#include "socketprobe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

const QString ConnectionName = u"zelvur-notifications"_s;
// How long the bus has to answer the first word of its handshake.
constexpr int ProbeMs = 2000;

// The session bus's socket: the first local socket of the address in the environment,
// or the desktop's usual one in the runtime folder. None for an address of another
// kind, or with no bus at all (nothing is started to make one).
struct BusSocket {
    QString address; // as QtDBus takes it
    QString path;
    bool abstract = false;
};

std::optional<BusSocket> sessionBusSocket() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString path = runtime + u"/bus"_s;
        if (runtime.isEmpty() || !QFileInfo(path).exists())
            return std::nullopt;
        return BusSocket{u"unix:path="_s + path, path, false};
    }
    for (const QString &entry : address.split(u';', Qt::SkipEmptyParts)) {
        if (!entry.startsWith(u"unix:"))
            continue;
        for (const QString &pair : entry.mid(5).split(u',')) {
            const QString key = pair.section(u'=', 0, 0);
            const QString value = QUrl::fromPercentEncoding(pair.section(u'=', 1).toUtf8());
            if (key == u"path" || key == u"abstract")
                return BusSocket{entry, value, key == u"abstract"};
        }
    }
    return std::nullopt;
}

} // namespace

// On the notifier's own thread: makes sure the bus answers, connects QtDBus to it,
// then sends each notification as an asynchronous call. The id the desktop gives the
// last one is handed back as the one the next replaces.
//
// QtDBus opens a connection on a thread of its own and waits there for the bus without
// a bound (libdbus's handshake has none), and the library waits for that thread as
// the process ends: a bus that takes the connection and then says nothing would keep
// the program from ending. So the bus is first asked the opening of its handshake over
// a socket of our own ("AUTH" with no mechanism, to which a bus answers "REJECTED" and
// the mechanisms it takes), within ProbeMs; only a bus that answers is handed to QtDBus.
class NotifySender final : public QObject {
public:
    void send(const QString &summary, const QString &body) {
        m_waiting = {summary, body};
        if (m_state == State::Unknown)
            probe();
        else if (m_state == State::Usable)
            flush();
    }

    ~NotifySender() override {
        if (m_state == State::Usable)
            QDBusConnection::disconnectFromBus(ConnectionName);
    }

private:
    enum class State { Unknown, Probing, Usable, Unusable };

    void probe() {
        const std::optional<BusSocket> bus = sessionBusSocket();
        if (!bus) {
            m_state = State::Unusable;
            return;
        }
        m_state = State::Probing;
        m_address = bus->address;
        // "AUTH" with no mechanism, after the NUL byte that opens every handshake.
        m_probe = new SocketProbe(
            {bus->path, bus->abstract}, QByteArray("\0AUTH\r\n", 7), ProbeMs,
            [this](std::optional<QByteArray> line) {
                probed(line && line->startsWith("REJECTED"));
            },
            this);
        m_probe->start();
    }

    void probed(bool answered) {
        if (m_state != State::Probing)
            return;
        std::exchange(m_probe, nullptr)->deleteLater();
        if (!answered) {
            m_state = State::Unusable;
            return;
        }
        m_bus = QDBusConnection::connectToBus(m_address, ConnectionName);
        m_state = m_bus.isConnected() ? State::Usable : State::Unusable;
        if (m_state == State::Usable)
            flush();
    }

    void flush() {
        if (!m_waiting)
            return;
        const auto [summary, body] = *std::exchange(m_waiting, std::nullopt);
        QDBusMessage call = QDBusMessage::createMethodCall(
            u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s,
            u"org.freedesktop.Notifications"_s, u"Notify"_s);
        const QVariantMap hints{{u"desktop-entry"_s, SessionBusNotifier::IconName}};
        call << SessionBusNotifier::AppName << m_lastId << SessionBusNotifier::IconName << summary
             << body << QStringList() << hints << -1;
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher *done) {
                    const QDBusPendingReply<uint> reply = *done;
                    if (reply.isValid())
                        m_lastId = reply.value();
                    done->deleteLater();
                });
    }

    State m_state = State::Unknown;
    SocketProbe *m_probe = nullptr; // while probing
    QString m_address;
    QDBusConnection m_bus{QString()};
    // The latest notification not yet sent: while the bus is probed, a newer one
    // stands for the older.
    std::optional<std::pair<QString, QString>> m_waiting;
    uint m_lastId = 0;
};

SessionBusNotifier::SessionBusNotifier()
    : m_thread(std::make_unique<QThread>())
    , m_sender(new NotifySender) {
    m_thread->setObjectName(u"zelvur-notify"_s);
    m_sender->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_sender, &QObject::deleteLater);
    m_thread->start();
}

SessionBusNotifier::~SessionBusNotifier() {
    m_thread->quit();
    // The thread waits on nothing but its event loop, save for the moment QtDBus
    // connects to a bus that has just answered.
    m_thread->wait();
}

void SessionBusNotifier::notify(const QString &summary, const QString &body) {
    QMetaObject::invokeMethod(
        m_sender, [sender = m_sender, summary, body] { sender->send(summary, body); },
        Qt::QueuedConnection);
}

} // namespace zelvur
