#pragma once

#include <QString>

#include <memory>

class QThread;

namespace zelvur {

// A word to the desktop outside the window, for news that comes while the person
// looks elsewhere: a notification where the desktop offers one. Sending never waits.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // One notification; a later one replaces the earlier on the desktop.
    virtual void notify(const QString &summary, const QString &body) = 0;
};

class NotifySender;

// The desktop's org.freedesktop.Notifications on the session bus. The bus is
// connected on the first notification, not before, and both the connection and each
// call are made on a thread of its own: a bus that is slow or never answers costs the
// window's thread nothing, and one that does not answer in time is not used (nor
// waited for as the program ends). A desktop without the service leaves the calls
// unanswered.
class SessionBusNotifier final : public DesktopNotifier {
public:
    SessionBusNotifier();
    ~SessionBusNotifier() override;

    void notify(const QString &summary, const QString &body) override;

    static inline const QString AppName = QStringLiteral("Zelvur");
    static inline const QString IconName = QStringLiteral("se.zelvur.Zelvur");

private:
    std::unique_ptr<QThread> m_thread;
    NotifySender *m_sender = nullptr; // lives on m_thread
};

} // namespace zelvur
