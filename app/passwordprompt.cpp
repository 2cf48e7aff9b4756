/*
 * Asks for a user name and password in a dialog and hands the answer back, either through a
 * callback or as a return value. PasswordDialog holds the fields, and its take() reads them once
 * the dialog has ended. QtPasswordPrompt shows it with open() or ask() and keeps the current
 * dialog in m_showing, which is how close() finds it.
 */
#include "passwordprompt.h"

#include "printmessages.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvur {

PasswordDialog::PasswordDialog(const cups::PasswordQuestion &question, QWidget *parent)
    : QDialog(parent)
    , m_user(new QLineEdit(question.user, this))
    , m_password(new QLineEdit(this))
    , m_again(new QLabel(this)) {
    const PasswordTexts texts = passwordTexts(question.queue, question.server);
    setWindowTitle(texts.title);

    auto *prompt = new QLabel(texts.prompt, this);
    prompt->setWordWrap(true);
    m_again->setText(texts.again);
    m_again->setVisible(question.again);
    m_again->setObjectName(QStringLiteral("passwordAgain"));

    m_user->setObjectName(QStringLiteral("passwordUser"));
    // Drops the label's closing colon, so "Lösenord:" is read out as "Lösenord".
    m_user->setAccessibleName(texts.user.chopped(1));
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(texts.password.chopped(1));
    m_password->setAccessibleDescription(question.again ? texts.again : texts.prompt);

    auto *fields = new QFormLayout;
    fields->addRow(texts.user, m_user);
    fields->addRow(texts.password, m_password);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(texts.ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(texts.cancel, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_again);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    setMinimumWidth(380);
    m_password->setFocus();
}

PasswordDialog::~PasswordDialog() {
    m_password->clear();
}

std::optional<cups::PasswordAnswer> PasswordDialog::take() {
    if (result() != QDialog::Accepted)
        return std::nullopt;
    // Spaces around the user name are dropped, but the password is kept exactly as typed.
    cups::PasswordAnswer answer{m_user->text().trimmed(), m_password->text().toUtf8()};
    m_password->clear();
    return answer;
}

QtPasswordPrompt::QtPasswordPrompt(QWidget *window)
    : m_window(window) {}

// Ends an open dialog while the members still exist, because the handler connected in open() uses
// them.
QtPasswordPrompt::~QtPasswordPrompt() {
    close();
}

void QtPasswordPrompt::open(const cups::PasswordQuestion &question, Answered answered) {
    auto *dialog = new PasswordDialog(question, m_window);
    m_showing = dialog;
    QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, answered] {
        // A later prompt may have taken the place in the meantime, and must not be forgotten here.
        if (m_showing == dialog)
            m_showing.clear();
        std::optional<cups::PasswordAnswer> answer = dialog->take();
        // Deleted later, as this runs inside the dialog's own signal.
        dialog->deleteLater();
        // Comes last, with this dialog already taken out of m_showing, so the callback can open a
        // new prompt at once.
        answered(std::move(answer));
    });
    // Window-modal, and answered by the signal: the window's thread goes on.
    dialog->open();
}

std::optional<cups::PasswordAnswer> QtPasswordPrompt::ask(const cups::PasswordQuestion &question) {
    PasswordDialog dialog(question, m_window);
    // exec() runs an event loop of its own, in which an earlier dialog may be deleted; the
    // QPointer then turns null and nothing stale is put back.
    const QPointer<PasswordDialog> before = m_showing;
    m_showing = &dialog;
    dialog.exec();
    m_showing = before;
    return dialog.take();
}

void QtPasswordPrompt::close() {
    // Counts as a cancel: the one waiting in open() or ask() gets no answer, std::nullopt.
    if (m_showing)
        m_showing->reject();
}

} // namespace zelvur
