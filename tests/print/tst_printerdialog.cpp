// The printer dialog as the program shows it: Qt's own dialog, offscreen, with no
// print system (the test environment points CUPS at a socket that does not exist), so
// that it offers the PDF file only. A file name that names a FIFO, a socket or a
// device is refused before the toolkit's own check opens it.
#include "printerdialog.h"
#include "printmessages.h"
#include "windowfixture.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

namespace {

enum class Kind { Fifo, LinkToFifo, Socket, Device, Folder, Regular, NewName };

// Whatever the dialog's own check does with a FIFO, it does not wait for ever: after
// a while something opens it for reading, so a dialog that did open it goes on, and
// the test fails instead of hanging. A case that ends first stops the reader at once.
class FifoReader {
public:
    explicit FifoReader(QByteArray path)
        : m_path(std::move(path))
        , m_thread([this] {
            std::unique_lock lock(m_mutex);
            if (m_stopped.wait_for(lock, std::chrono::seconds(5), [this] { return m_stop; }))
                return;
            m_fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        }) {}
    ~FifoReader() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_stopped.notify_one();
        m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    int m_fd = -1;
    std::thread m_thread;
};

} // namespace

class TestPrinterDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileThatIsNoRegularFileIsRefused_data();
    void fileThatIsNoRegularFileIsRefused();
};

void TestPrinterDialog::fileThatIsNoRegularFileIsRefused_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<FileProblem::Kind>("refusal");
    using Refusal = FileProblem::Kind;
    QTest::newRow("FIFO") << Kind::Fifo << Refusal::Fifo;
    QTest::newRow("symbolic link to a FIFO") << Kind::LinkToFifo << Refusal::Fifo;
    QTest::newRow("socket") << Kind::Socket << Refusal::Socket;
    QTest::newRow("/dev/null") << Kind::Device << Refusal::Device;
    QTest::newRow("folder") << Kind::Folder << Refusal::Folder;
    QTest::newRow("regular file") << Kind::Regular << Refusal::None;
    QTest::newRow("new name") << Kind::NewName << Refusal::None;
}

void TestPrinterDialog::fileThatIsNoRegularFileIsRefused() {
    QFETCH(Kind, kind);
    QFETCH(FileProblem::Kind, refusal);
    const bool refused = refusal != FileProblem::Kind::None;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(u"kvitto.fifo"_s);
    const QString regular = dir.filePath(u"kvitto.pdf"_s);
    QString path;
    int socketFd = -1;
    switch (kind) {
    case Kind::Fifo:
        path = fifo;
        break;
    case Kind::LinkToFifo:
        path = dir.filePath(u"länk.pdf"_s);
        QVERIFY(QFile::link(fifo, path));
        break;
    case Kind::Socket: {
        path = dir.filePath(u"uttag.pdf"_s);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        QVERIFY(native.size() < qsizetype(sizeof address.sun_path));
        qstrcpy(address.sun_path, native.constData());
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socketFd >= 0);
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        break;
    }
    case Kind::Device:
        path = u"/dev/null"_s;
        break;
    case Kind::Folder:
        path = dir.filePath(u"mapp"_s);
        QVERIFY(QDir().mkpath(path));
        break;
    case Kind::Regular:
        path = regular;
        break;
    case Kind::NewName:
        path = dir.filePath(u"nytt kvitto.pdf"_s);
        break;
    }
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        QFile earlier(regular);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        QCOMPARE(earlier.write("tidigare\n"), 9);
    }
    const FifoReader reader(QFile::encodeName(fifo));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    QString failure;
    bool answered = false;
    const ModalWatch watch([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return false;
        answered = true;
        // The toolkit's own widgets, by the names of its form: a change there fails here.
        auto *field = dialog->findChild<QLineEdit *>(u"filename"_s);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QPushButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        if (!field || !ok || !field->isEnabled()) {
            failure = u"the dialog has no enabled file name field or no OK button"_s;
            dialog->reject();
            return true;
        }
        field->setText(path);
        if (refused) {
            const QString expected = fileRefusalText(refusal, path);
            auto *note = dialog->findChild<QLabel *>(u"fileRefusal"_s);
            if (ok->isEnabled())
                failure += u"OK is enabled; "_s;
            if (!note || !note->isVisible() || note->text() != expected)
                failure += u"no note under the field: %1; "_s.arg(note ? note->text() : u"none"_s);
            if (ok->toolTip() != expected || ok->accessibleDescription() != expected)
                failure += u"OK says %1 / %2; "_s.arg(ok->toolTip(), ok->accessibleDescription());
            // The toolkit enabling its button by its own rules does not let it through.
            ok->setEnabled(true);
            if (ok->isEnabled())
                failure += u"OK enabled again by the toolkit; "_s;
            QTest::keyClick(field, Qt::Key_Return);
            ok->click();
            dialog->accept();
            if (!dialog->isVisible() || dialog->result() == QDialog::Accepted)
                failure += u"the dialog was accepted; "_s;
            // Still answering: a regular file now goes through.
            field->setText(regular);
            if (!ok->isEnabled() || (note && note->isVisible()) || !ok->toolTip().isEmpty())
                failure += u"a regular file is refused after the other; "_s;
            ok->click();
        } else {
            if (!ok->isEnabled())
                failure += u"OK is disabled for a file that may be written; "_s;
            QTest::keyClick(field, Qt::Key_Return);
            if (dialog->isVisible())
                dialog->reject();
        }
        return true;
    });
    // The toolkit asks before it overwrites a file that is there: yes.
    int overwriteAsked = 0;
    const ModalWatch overwrite(
        [&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box || !box->button(QMessageBox::Yes))
                return false;
            ++overwriteAsked;
            box->button(QMessageBox::Yes)->click();
            return true;
        },
        ModalWatch::Each::Yes);
    const bool accepted = QtPrinterDialog(fileRefusalText).ShowPrinter(printer, nullptr);
    if (socketFd >= 0)
        ::close(socketFd);

    QVERIFY(answered);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(accepted);
    QCOMPARE(overwriteAsked, kind == Kind::NewName ? 0 : 1);
    QCOMPARE(printer.outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(QFileInfo(printer.outputFileName()).absoluteFilePath(),
             QFileInfo(refused ? regular : path).absoluteFilePath());
}

QTEST_MAIN(TestPrinterDialog)
#include "tst_printerdialog.moc"
