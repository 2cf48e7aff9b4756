#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <functional>

class QWidget;

namespace zelvur {

// The modal message box of the receipt window: a prompt, a title, the critical
// icon and a single OK button. Returns when the user has closed it.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void critical(QWidget *parent, const QString &prompt, const QString &title) = 0;
};

class QtMessageBoxes final : public MessageBoxes {
public:
    void critical(QWidget *parent, const QString &prompt, const QString &title) override;
};

// The local date and the local time, read one after the other by the clock of
// the window. Tests put fixed values here.
struct Clock {
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    std::function<QTime()> now = [] { return QTime::currentTime(); };
};

// What the window needs from outside: the message boxes and the clock. The
// reference must outlive the window.
struct Platform {
    MessageBoxes &messageBoxes;
    Clock clock = {};
};

} // namespace zelvur
