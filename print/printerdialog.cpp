#include "printerdialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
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

// What kind of file other than a regular one `path` names, in Swedish; empty for a
// regular file or a name that is not there. stat() never opens the file, so it does
// not wait on a FIFO or a device; it follows a symbolic link to what it names.
QString nonRegularKind(const QString &path) {
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    if (S_ISREG(status.st_mode))
        return {};
    if (S_ISDIR(status.st_mode))
        return u"en mapp"_s;
    if (S_ISFIFO(status.st_mode))
        return u"en namngiven rörledning (FIFO)"_s;
    if (S_ISSOCK(status.st_mode))
        return u"ett uttag (socket)"_s;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return u"en enhet"_s;
    return u"ingen vanlig fil"_s;
}

// The toolkit's dialog, which refuses to be accepted while its file name names a
// file that is not a regular one: its own check opens the file for appending on
// accept, which waits on a FIFO until something reads it, and writes into a
// device or socket.
class GuardedPrintDialog final : public QPrintDialog {
public:
    GuardedPrintDialog(QPrinter *printer, QWidget *parent)
        : QPrintDialog(printer, parent) {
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
        if (!m_refusal.isEmpty())
            return;
        QPrintDialog::accept();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::EnabledChange) {
            if (watched == m_accept && !m_settingButton) {
                m_acceptWanted = m_accept->isEnabled();
                if (m_acceptWanted && !m_refusal.isEmpty())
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
        const QString kind = nonRegularKind(path);
        m_refusal = kind.isEmpty()
                        ? QString()
                        : u"Filen är ingen vanlig fil: %1 är %2. Välj en annan fil."_s.arg(
                              QDir::toNativeSeparators(path), kind);
        m_note->setText(m_refusal);
        m_note->setVisible(!m_refusal.isEmpty());
        if (m_accept) {
            m_accept->setToolTip(m_refusal);
            m_accept->setAccessibleDescription(m_refusal);
            setAcceptEnabled(m_refusal.isEmpty() && m_acceptWanted);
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
    QString m_refusal;
    bool m_acceptWanted = true;
    bool m_settingButton = false;
};

} // namespace

bool QtPrinterDialog::ShowPrinter(QPrinter &printer, QWidget *parent) {
    GuardedPrintDialog dialog(&printer, parent);
    // One page, one copy set: nothing to choose but the printer and its options.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace zelvur
