#pragma once

#include "credentials.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QWidget;

namespace zelvur {

// The prompt for a print system's password, in Swedish: the question naming the
// queue and server, the user name (filled in, editable) and the password (hidden),
// "OK" and "Avbryt". The password field has the focus; each field has an accessible
// name for the screen reader.
class PasswordDialog final : public QDialog {
    Q_OBJECT

public:
    PasswordDialog(const cups::PasswordQuestion &question, QWidget *parent);
    ~PasswordDialog() override;

    // What was typed, once accepted; the password field is emptied.
    std::optional<cups::PasswordAnswer> take();

    QLineEdit *userField() const { return m_user; }
    QLineEdit *passwordField() const { return m_password; }
    QLabel *againLine() const { return m_again; }

private:
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_again;
};

// The window's prompt: window-modal over `window` and answered by its signal (open),
// or waited for (ask) where the window's thread itself waits on libcups.
class QtPasswordPrompt final : public cups::PasswordPrompt {
public:
    explicit QtPasswordPrompt(QWidget *window);
    ~QtPasswordPrompt() override;

    void open(const cups::PasswordQuestion &question, Answered answered) override;
    std::optional<cups::PasswordAnswer> ask(const cups::PasswordQuestion &question) override;
    void close() override;

    // The prompt that shows, if any. For tests.
    PasswordDialog *showing() const { return m_showing; }

private:
    QPointer<QWidget> m_window;
    QPointer<PasswordDialog> m_showing;
};

} // namespace zelvur
