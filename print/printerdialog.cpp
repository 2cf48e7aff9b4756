#include "printerdialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

// What `path` names where it is no regular file; None for a regular file or a name
// that is not there. stat() never opens the file, so it does not wait on a FIFO or a
// device; it follows a symbolic link to what it names.
FileProblem::Kind nonRegularKind(const QString &path) {
    using Kind = FileProblem::Kind;
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return Kind::None;
    if (S_ISREG(status.st_mode))
        return Kind::None;
    if (S_ISDIR(status.st_mode))
        return Kind::Folder;
    if (S_ISFIFO(status.st_mode))
        return Kind::Fifo;
    if (S_ISSOCK(status.st_mode))
        return Kind::Socket;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return Kind::Device;
    return Kind::Special;
}

// The toolkit's dialog, which refuses to be accepted while its file name names a
// file that is not a regular one: its own check opens the file for appending on
// accept, which waits on a FIFO until something reads it, and writes into a
// device or socket.
class GuardedPrintDialog final : public QPrintDialog {
public:
    GuardedPrintDialog(QPrinter *printer, FileRefusalText refusalText, QWidget *parent)
        : QPrintDialog(printer, parent)
        , m_refusalText(refusalText) {
        // The names of the toolkit's own widgets (its print widget's form).
        m_fileName = findChild<QLineEdit *>(FileNameField);
        if (auto *buttons = findChild<QDialogButtonBox *>())
            m_accept = buttons->button(QDialogButtonBox::Ok);
        if (!m_fileName)
            return;
        m_note = new QLabel(this);
        m_note->setObjectName(RefusalNote);
        m_note->setWordWrap(true);
        m_note->setTextFormat(Qt::PlainText);
        m_note->hide();
        if (auto *box = qobject_cast<QBoxLayout *>(layout())) {
            const int buttonsAt = box->indexOf(m_accept ? m_accept->parentWidget() : nullptr);
            box->insertWidget(buttonsAt < 0 ? box->count() : buttonsAt, m_note);
        }
        connect(m_fileName, &QLineEdit::textChanged, this, &GuardedPrintDialog::check);
        if (auto *printers = findChild<QComboBox *>(u"printers"_s))
            connect(printers, &QComboBox::currentIndexChanged, this, &GuardedPrintDialog::check);
        // The toolkit enables and disables its button by its own rules too.
        if (m_accept) {
            m_acceptWanted = m_accept->isEnabled();
            m_accept->installEventFilter(this);
        }
        m_fileName->installEventFilter(this);
        check();
    }

    // The name of the toolkit's file name field, and of the note shown under it.
    static inline const QString FileNameField = u"filename"_s;
    static inline const QString RefusalNote = u"fileRefusal"_s;

    void accept() override {
        check();
        if (m_refused)
            return;
        QPrintDialog::accept();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::EnabledChange) {
            if (watched == m_accept && !m_settingButton) {
                m_acceptWanted = m_accept->isEnabled();
                if (m_acceptWanted && m_refused)
                    setAcceptEnabled(false);
            } else if (watched == m_fileName) {
                check();
            }
        }
        return QPrintDialog::eventFilter(watched, event);
    }

private:
    void check() {
        if (!m_fileName)
            return;
        // The field is enabled only while the output goes to a file.
        const QString path = m_fileName->isEnabled() ? m_fileName->text() : QString();
        const FileProblem::Kind kind = nonRegularKind(path);
        m_refused = kind != FileProblem::Kind::None;
        const QString refusal = m_refused ? m_refusalText(kind, path) : QString();
        m_note->setText(refusal);
        m_note->setVisible(m_refused);
        if (m_accept) {
            m_accept->setToolTip(refusal);
            m_accept->setAccessibleDescription(refusal);
            setAcceptEnabled(!m_refused && m_acceptWanted);
        }
    }

    void setAcceptEnabled(bool enabled) {
        m_settingButton = true;
        m_accept->setEnabled(enabled);
        m_settingButton = false;
    }

    QLineEdit *m_fileName = nullptr;
    QPushButton *m_accept = nullptr;
    QLabel *m_note = nullptr;
    FileRefusalText m_refusalText;
    bool m_refused = false;
    bool m_acceptWanted = true;
    bool m_settingButton = false;
};

} // namespace

bool QtPrinterDialog::ShowPrinter(QPrinter &printer, QWidget *parent) {
    GuardedPrintDialog dialog(&printer, m_refusalText, parent);
    // One page, one copy set: nothing to choose but the printer and its options.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace zelvur
