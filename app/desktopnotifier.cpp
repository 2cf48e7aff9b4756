#include "desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QThread>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace zelvur {

// On the notifier's own thread: connects to the session bus the first time it is
// asked, then sends each notification as an asynchronous call. The id the desktop
// gives the last one is handed back as the one the next replaces.
class NotifySender final : public QObject {
public:
    void send(const QString &summary, const QString &body) {
        if (!m_connected) {
            // Blocks this thread (and QtDBus's own) until the bus answers or fails.
            m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                  u"zelvur-notifications"_s);
            m_connected = true;
        }
        if (!m_bus.isConnected())
            return;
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

    ~NotifySender() override {
        if (m_connected)
            QDBusConnection::disconnectFromBus(u"zelvur-notifications"_s);
    }

private:
    QDBusConnection m_bus{QString()};
    bool m_connected = false;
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
    // A thread still held by a bus that never answers is left to the end of the
    // process rather than waited for.
    if (!m_thread->wait(QDeadlineTimer(500))) {
        m_thread->setParent(nullptr);
        (void)m_thread.release();
    }
}

void SessionBusNotifier::notify(const QString &summary, const QString &body) {
    QMetaObject::invokeMethod(
        m_sender, [sender = m_sender, summary, body] { sender->send(summary, body); },
        Qt::QueuedConnection);
}

} // namespace zelvur
