// Faults between the printer dialog and the printed page, each through the real
// window's print button: an output file that cannot be written or completed, a
// print system that does not answer, and a printer queue, scheduler or printer that
// fails the job, before or after taking it. The user gets exactly one Swedish
// message naming the file or the printer and why, no success is reported, the
// window keeps every text and goes on while a print waits, and the next print gives
// a complete one-page PDF. The faults of the print path are rows of one table,
// printFaults(); a new fault is a new row.
//
// The tests run as root in CI, where folder permissions do not stop a write. The
// unwritable file is therefore made in ways that hold for root too (a "folder"
// that is a regular file, a folder that does not exist), and the folder without
// write permission is tried with the effective user id dropped to "nobody" for
// the length of the print when the test runs as root.
//
// The full disk needs the small tmpfs of tests/app/with-small-disk.sh; the
// queue faults need the private CUPS scheduler of tests/e2e/with-cups.sh (the
// suite's tst_print_faults_cups runs under both). Without them those rows are
// skipped with the reason.
#include "typicalreceipt.h"
#include "windowfixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace zelvur;
using namespace zelvur::testsupport;

namespace {

// Runs `work` with the effective user id of "nobody" when the process runs as
// root, so that file permissions apply to it; as any other user, just runs it.
template <typename Work> bool asUnprivileged(Work work) {
    if (geteuid() != 0) {
        work();
        return true;
    }
    const passwd *nobody = getpwnam("nobody");
    if (!nobody || setegid(nobody->pw_gid) != 0 || seteuid(nobody->pw_uid) != 0)
        return false;
    work();
    return seteuid(0) == 0 && setegid(0) == 0;
}

// A complete PDF ends with its end-of-file marker, after the trailer.
bool endsLikeAPdf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
        return false;
    file.seek(file.size() - 16);
    return file.read(16).trimmed().endsWith("%%EOF");
}

// A print system that takes connections and never answers: a listening local
// socket that accepts nothing. CUPS clients of this process are pointed at it for
// as long as it lives.
class SilentPrintSystem {
public:
    SilentPrintSystem() {
        const QString path = m_dir.filePath(u"tyst.sock"_s);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        if (!m_dir.isValid() || native.size() >= qsizetype(sizeof address.sun_path))
            return;
        qstrcpy(address.sun_path, native.constData());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 64) != 0)
            return;
        m_previous = qgetenv("CUPS_SERVER");
        qputenv("CUPS_SERVER", native);
        m_listening = true;
    }
    ~SilentPrintSystem() {
        if (m_listening)
            qputenv("CUPS_SERVER", m_previous);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool listening() const { return m_listening; }

private:
    QTemporaryDir m_dir;
    int m_fd = -1;
    bool m_listening = false;
    QByteArray m_previous;
};

// What a path is on disk, its links not followed: the kind, the device it names
// and the inode. Equal before and after a print that must leave it as it was.
struct FileIdentity {
    mode_t type = 0;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

std::optional<FileIdentity> identityOf(const QString &path) {
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_mode & S_IFMT, status.st_rdev, status.st_ino};
}

// The permission bits of the file at `path`, its links followed; -1 for none.
int permissionsOf(const QString &path) {
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// The process's umask, left as it was.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Opens a FIFO for reading after `patience` unless stopped before, and drains it:
// a print that opens the FIFO for writing would otherwise wait for a reader for
// ever, and the test would hang instead of failing.
class FifoRescue {
public:
    FifoRescue(const QString &path, std::chrono::milliseconds patience)
        : m_thread([this, native = QFile::encodeName(path), patience] {
            const auto deadline = std::chrono::steady_clock::now() + patience;
            while (!m_stop && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (m_stop)
                return;
            m_rescued = true;
            const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            char buffer[4096];
            while (fd >= 0 && !m_stop) {
                if (::read(fd, buffer, sizeof buffer) <= 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (fd >= 0)
                ::close(fd);
        }) {}
    ~FifoRescue() { stop(); }
    // Whether the FIFO had to be read for the print to return.
    bool stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_rescued;
    }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_rescued = false;
    std::thread m_thread;
};

// Counts the paint events of a widget.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// How long a print may wait for the print system in these tests, and the margin
// that a wait may take beyond it.
constexpr std::chrono::milliseconds AnswerLimit{1000};
constexpr qint64 MarginMs = 1500;
// What the toolkit's own requests may take beyond the limit when the scheduler stops
// while the printer dialog is open.
constexpr qint64 ToolkitMarginMs = 6000;

// Fills the small disk but for 8 KiB, beside an earlier receipt of its own.
QString fillSmallDisk(const QString &disk) {
    QDir dir(disk);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
    QFile earlier(dir.filePath(u"kvitto.pdf"_s));
    if (!earlier.open(QIODevice::WriteOnly) || earlier.write("gammalt kvitto\n") != 15)
        return u"cannot write on the small disk"_s;
    earlier.close();
    QFile filler(dir.filePath(u"fyllnad"_s));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return u"cannot write on the small disk"_s;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    if (!filler.resize(filler.size() - 8192))
        return u"cannot free 8 KiB on the small disk"_s;
    filler.close();
    const qint64 free = QStorageInfo(disk).bytesAvailable();
    if (free > 8192 || free <= 0)
        return u"the small disk has %1 bytes free, not 8 KiB"_s.arg(free);
    return {};
}

} // namespace

class PrintFaultsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Prints once more, to a file that can be written, after a failed print: a
    // complete PDF of one page with the whole receipt, and no further message.
    void nextPrintWorks(Fixture &harness, qsizetype messagesBefore) {
        const QString good = m_dir.filePath(u"next.pdf"_s);
        QFile::remove(good);
        harness.dialog.answer = ScriptedPrinterDialog::acceptPdf(good);
        harness.observer.texts.clear();
        harness.clickPrint();
        QCOMPARE(harness.recorder.size(), messagesBefore);
        QVERIFY2(endsLikeAPdf(good), qPrintable(good));
        QCOMPARE(pdfPageCount(good), 1);
        // The whole receipt is on the page, the totals with it.
        const ReceiptTexts &typical = typicalReceipt();
        const QStringList printed = harness.observer.printedTexts();
        QVERIFY(printed.contains(typical.seller[0]));
        QVERIFY(printed.contains(typical.total));
        QVERIFY(printed.contains(typical.signer));
    }

    // Exactly one failure message, naming `target` and saying `reason`.
    void verifyFailureMessage(Fixture &harness, const QString &target, const QString &reason) {
        QCOMPARE(harness.recorder.size(), 1);
        const RecordingMessageBoxes::Shown &message = harness.recorder.shown().first();
        QCOMPARE(message.title, ReceiptPrinting::FailureTitle);
        QCOMPARE(message.parent, harness.window.get());
        QVERIFY2(message.prompt.startsWith(u"Kvittot kunde inte"_s), qPrintable(message.prompt));
        QVERIFY2(message.prompt.contains(target), qPrintable(message.prompt));
        QVERIFY2(message.prompt.contains(reason), qPrintable(message.prompt));
        QVERIFY2(message.prompt.endsWith(u"!!!"_s), qPrintable(message.prompt));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void fault_data();
    void fault();

    // Closing the window while a print waits for the print system ends the wait at
    // once, with no message; so does Avbryt in the note that the wait shows.
    void waitEndsWithTheWindow_data() {
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("Avsluta") << true;
        QTest::newRow("Avbryt in the note") << false;
    }

    void waitEndsWithTheWindow() {
        QFETCH(bool, closeWindow);
        if (!qEnvironmentVariableIsEmpty("ZELVUR_CUPS_QUEUE"))
            QSKIP("runs without a scheduler");
        Fixture harness({.printing = true});
        QVERIFY(harness.ok);
        harness.printing->printing().setLimits(std::chrono::seconds(30), std::chrono::seconds(30),
                                               std::chrono::milliseconds(100));
        QVERIFY(typeReceipt(*harness.window));
        SilentPrintSystem silent;
        QVERIFY(silent.listening());

        bool noteSeen = false;
        QTimer::singleShot(700, harness.window.get(), [&] {
            QPointer<QWidget> note;
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top != harness.window.get() &&
                    top->inherits("QProgressDialog"))
                    note = top;
            }
            noteSeen = note && note->findChildren<QPushButton *>().size() == 1 &&
                       note->findChild<QPushButton *>()->text() == u"Avbryt"_s;
            if (closeWindow)
                QTest::mouseClick(qobject_cast<QPushButton *>(harness.window->control(u"Command2")),
                                  Qt::LeftButton);
            else if (noteSeen)
                note->findChild<QPushButton *>()->click();
        });
        QElapsedTimer clock;
        clock.start();
        harness.clickPrint();
        QVERIFY2(clock.elapsed() < 700 + MarginMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(noteSeen);
        QCOMPARE(harness.window->isVisible(), !closeWindow);
        QCOMPARE(harness.dialog.shown, 0);
        QCOMPARE(harness.recorder.messages(), QList<Message>());
    }

    void unwritableFile_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("unprivileged");
        QTest::addColumn<QString>("reason");

        // A regular file where the folder should be: ENOTDIR, for root as well.
        QFile plain(m_dir.filePath(u"vanlig-fil"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("x");
        plain.close();
        QTest::newRow("folder is a regular file")
            << plain.fileName() + u"/kvitto.pdf"_s << false
            << u"Mappen %1 finns inte"_s.arg(plain.fileName());

        QTest::newRow("folder does not exist")
            << m_dir.filePath(u"saknas/kvitto.pdf"_s) << false
            << u"Mappen %1 finns inte"_s.arg(m_dir.filePath(u"saknas"_s));

        const QString locked = m_dir.filePath(u"skrivskyddad"_s);
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther |
                                                  QFile::ReadGroup | QFile::ExeGroup));
        QTest::newRow("folder without write permission")
            << locked + u"/kvitto.pdf"_s << true
            << u"Du har inte behörighet att skriva i mappen %1"_s.arg(locked);

        // The folder itself chosen as the file.
        QTest::newRow("file where a folder is")
            << m_dir.filePath(u"."_s) << false << u"Det går inte att skapa filer"_s;

        QTest::newRow("folder's path with a separator at the end")
            << m_dir.path() + u'/' << false << u"Det går inte att skapa filer"_s;

        QTest::newRow("no file chosen") << QString() << false << u"Ingen fil är vald"_s;

        // Targets that are no regular files: refused, never opened, never replaced.
        const QString fifo = m_dir.filePath(u"fifo.pdf"_s);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0666) == 0);
        QTest::newRow("FIFO without a reader")
            << fifo << false << u"Målet är ingen vanlig fil utan en namngiven pipe (FIFO)"_s;

        // A node of our own like /dev/null where this process may make one (as root);
        // /dev/null itself otherwise, which only root could replace.
        QString device = m_dir.filePath(u"null.pdf"_s);
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            device = u"/dev/null"_s;
        QTest::newRow("device node")
            << device << false << u"Målet är ingen vanlig fil utan en enhetsfil"_s;

        const QString socketPath = m_dir.filePath(u"uttag.pdf"_s);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrcpy(address.sun_path, QFile::encodeName(socketPath).constData());
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socket >= 0);
        QVERIFY(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        ::close(socket); // the socket file stays
        QTest::newRow("unix socket")
            << socketPath << false << u"Målet är ingen vanlig fil utan en socket"_s;
    }

    void unwritableFile() {
        QFETCH(QString, path);
        QFETCH(bool, unprivileged);
        QFETCH(QString, reason);
        // Qt takes an empty file name for the printer itself where there is one.
        if (path.isEmpty() && !qEnvironmentVariableIsEmpty("ZELVUR_CUPS_QUEUE"))
            QSKIP("an empty file name prints on the scheduler's default queue");

        Fixture harness({.printing = true});
        QVERIFY(harness.ok);
        QVERIFY(typeReceipt(*harness.window));
        QCOMPARE(harness.fields().text(Field::SummaTotalt), typicalReceipt().total);
        QCOMPARE(harness.recorder.messages(), QList<Message>());
        const QHash<QString, QString> before = harness.snapshot();

        const bool existed = QFileInfo::exists(path);
        const std::optional<FileIdentity> identity = identityOf(path);
        harness.dialog.answer = ScriptedPrinterDialog::acceptPdf(path);
        const auto click = [&] { harness.clickPrint(); };
        FifoRescue rescue(path, std::chrono::milliseconds(3000));
        QElapsedTimer clock;
        clock.start();
        if (unprivileged)
            QVERIFY2(asUnprivileged(click), "could not switch the effective user id");
        else
            click();
        QVERIFY2(!rescue.stop(), "the print waited for a reader of the FIFO");
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));

        QCOMPARE(harness.dialog.shown, 1);
        verifyFailureMessage(harness, path, reason);
        QCOMPARE(QFileInfo::exists(path), existed);
        QVERIFY(!QFileInfo(path).isFile());
        QCOMPARE(identityOf(path), identity); // the same FIFO, node or socket
        QCOMPARE(harness.snapshot(), before);

        nextPrintWorks(harness, 1);
        QCOMPARE(harness.snapshot(), before);
    }

    // Targets that QSaveFile could not replace, as its temporary name is the
    // target's own and 7 bytes longer, and a link that is followed. Each is
    // replaced by the complete page, keeps its permissions and leaves nothing else.
    void targetIsReplaced_data() {
        QTest::addColumn<QString>("path");     // what the dialog is given
        QTest::addColumn<QString>("replaced"); // the file that gets the page

        const QString ascii = u"kvitto-"_s + QString(244, u'k') + u".pdf"_s;
        QCOMPARE(QFile::encodeName(ascii).size(), 255);
        QTest::newRow("name of 255 bytes") << m_dir.filePath(ascii) << m_dir.filePath(ascii);

        const QString swedish = u"kvitto-"_s + QString(122, u'å') + u".pdf"_s;
        QCOMPARE(QFile::encodeName(swedish).size(), 255); // "å" is two bytes
        QTest::newRow("name of 255 bytes in UTF-8, 133 characters")
            << m_dir.filePath(swedish) << m_dir.filePath(swedish);

        // Folders of 200 bytes down to a path of 4,090 bytes, 5 short of PATH_MAX.
        QString deep = m_dir.filePath(u"djup"_s);
        constexpr qsizetype PathBytes = 4090;
        while (PathBytes - deep.size() - 1 > 255)
            deep += u'/' + QString(200, u'd');
        QVERIFY(QDir().mkpath(deep));
        const QString nearPathMax =
            deep + u'/' + QString(PathBytes - deep.size() - 1 - 4, u'n') + u".pdf"_s;
        QCOMPARE(QFile::encodeName(nearPathMax).size(), PathBytes);
        QTest::newRow("path of 4,090 bytes") << nearPathMax << nearPathMax;

        const QString linked = m_dir.filePath(u"mål/kvitto.pdf"_s);
        QVERIFY(QDir().mkpath(m_dir.filePath(u"mål"_s)));
        const QString link = m_dir.filePath(u"länk.pdf"_s);
        QTest::newRow("link to a regular file elsewhere") << link << linked;
    }

    void targetIsReplaced() {
        QFETCH(QString, path);
        QFETCH(QString, replaced);

        QFile earlier(replaced);
        QVERIFY2(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate),
                 qPrintable(earlier.errorString()));
        QCOMPARE(earlier.write("gammalt kvitto\n"), 15);
        earlier.close();
        QVERIFY(::chmod(QFile::encodeName(replaced).constData(), 0640) == 0);
        if (path != replaced) {
            QFile::remove(path);
            QVERIFY(QFile::link(replaced, path));
        }
        const QDir folder = QFileInfo(replaced).dir();
        const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);

        Fixture harness({.printing = true});
        QVERIFY(harness.ok);
        QVERIFY(typeReceipt(*harness.window));
        harness.dialog.answer = ScriptedPrinterDialog::acceptPdf(path);
        harness.observer.texts.clear();
        harness.clickPrint();

        QCOMPARE(harness.recorder.messages(), QList<Message>());
        QVERIFY2(endsLikeAPdf(replaced), qPrintable(replaced));
        QCOMPARE(pdfPageCount(replaced), 1);
        QVERIFY(harness.observer.printedTexts().contains(typicalReceipt().total));
        QCOMPARE(permissionsOf(replaced), 0640);
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden | QDir::System), files);
        if (path != replaced)
            QCOMPARE(QFileInfo(path).symLinkTarget(), replaced);
    }

    // A new file, of a name as long as a name may be, with the permissions that
    // the umask leaves of 0666.
    void newFileOfLongestName() {
        const QString path = m_dir.filePath(QString(251, u'y') + u".pdf"_s);
        Fixture harness({.printing = true});
        QVERIFY(harness.ok);
        QVERIFY(typeReceipt(*harness.window));
        harness.dialog.answer = ScriptedPrinterDialog::acceptPdf(path);
        harness.clickPrint();

        QCOMPARE(harness.recorder.messages(), QList<Message>());
        QCOMPARE(pdfPageCount(path), 1);
        QCOMPARE(permissionsOf(path), int(0666 & ~currentUmask()));
    }
};

namespace {

// What a fault needs of the machine around the suite; without it the row is skipped.
enum class Needs { Nothing, Scheduler, SmallDisk };

// One run of a fault: the window, the places that the suite runs beside, and what the
// fault's steps hand each other.
struct FaultRun {
    Fixture &harness;
    QString dir;   // the suite's own folder
    QString queue; // the private scheduler's default queue
    QString disk;  // the small disk
    pid_t cupsd = 0;

    QString target; // the file or the queue that the message names
    bool harmDone = false;
    qint64 changedInMs = 0; // choosing another printer in the dialog
    QStringList leftOver;   // the files of the target's folder before the print
    QSet<QString> jobsBefore;
    std::optional<SilentPrintSystem> silent;
};

// A fault of the print path as a row: what it needs, how it is brought about (before
// the print, and as the user's answer in the printer dialog), the one message that
// it must give, what it must leave behind, and what makes the print system well
// again for the next print, which must then give a complete one-page PDF.
struct PrintFault {
    const char *name;
    Needs needs;
    std::function<void(FaultRun &)> prepare;
    std::function<bool(FaultRun &, QPrinter &)> answer;
    std::function<QString(const FaultRun &)> prompt;
    QString title;
    bool dialogShown = true;
    std::function<void(FaultRun &)> leftBehind = [](FaultRun &) {};
    std::function<void(FaultRun &)> recover = [](FaultRun &) {};
};

const QString WaitingTitle = JobFollower::WaitingTitle;
const QString NotPrintedTitle = JobFollower::NotPrintedTitle;
const QString FailedTitle = ReceiptPrinting::FailureTitle;

QString fileFailure(const QString &file, const QString &reason) {
    return u"Kvittot kunde inte skrivas till filen %1. %2!!!"_s.arg(QDir::toNativeSeparators(file),
                                                                    reason);
}

QString queueFailure(const QString &queue, const QString &reason) {
    return u"Kvittot kunde inte skrivas ut på %1. %2!!!"_s.arg(queue, reason);
}

// The user's choice of `queue` in the dialog; false when the printer did not take it.
bool chooseQueue(QPrinter &printer, const QString &queue) {
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(queue);
    return printer.printerName() == queue;
}

// A cups-pdf queue of the scheduler's, or one on another device.
void addQueue(const QString &name, const QString &device = u"cups-pdf:/"_s,
              const QStringList &options = {}) {
    QVERIFY(runTool(u"lpadmin"_s, QStringList{u"-p"_s, name, u"-E"_s, u"-v"_s, device, u"-P"_s,
                                              qEnvironmentVariable("ZELVUR_CUPS_PPD")} +
                                      options));
}

// A queue whose printer fails every job (the test backend of with-cups.sh).
PrintFault printerFails(const char *name, const QString &queue, const QString &device,
                        const QString &reason) {
    return {name,
            Needs::Scheduler,
            [queue, device](FaultRun &run) {
                run.target = queue;
                addQueue(queue, device, {u"-o"_s, u"printer-error-policy=abort-job"_s});
            },
            [](FaultRun &run, QPrinter &printer) {
                run.harmDone = chooseQueue(printer, run.target);
                return true;
            },
            [reason](const FaultRun &run) {
                return u"Kvittot skrevs inte ut på skrivaren %1: %2!!!"_s.arg(run.target, reason);
            },
            NotPrintedTitle,
            true,
            [](FaultRun &) {},
            [](FaultRun &run) {
                QVERIFY(runTool(u"lpadmin"_s, {u"-x"_s, run.target}));
            }};
}

// The scheduler stops answering (SIGSTOP) once the queue is chosen in the dialog;
// with `other`, another printer is then chosen there, as the dialog asks the
// scheduler about it on the window's thread.
PrintFault schedulerPauses(const char *name, const QString &other) {
    return {
        name,
        Needs::Scheduler,
        [other](FaultRun &run) {
            run.target = run.queue;
            if (!other.isEmpty())
                addQueue(other);
        },
        [other](FaultRun &run, QPrinter &printer) {
            if (!chooseQueue(printer, run.target))
                return true;
            run.harmDone = run.cupsd > 0 && ::kill(run.cupsd, SIGSTOP) == 0;
            if (!other.isEmpty()) {
                QElapsedTimer changing;
                changing.start();
                printer.setPrinterName(other);
                run.changedInMs = changing.elapsed();
            }
            return true;
        },
        [](const FaultRun &run) {
            return queueFailure(run.target, u"Utskriftssystemet svarar inte"_s);
        },
        FailedTitle,
        true,
        [](FaultRun &) {},
        [](FaultRun &run) {
            // Going again, the scheduler prints the next receipt on the queue.
            QVERIFY(::kill(run.cupsd, SIGCONT) == 0);
            const QSet<QString> completed = cupsJobIds(u"completed"_s);
            run.harness.dialog.answer = [&run](QPrinter &printer) {
                return chooseQueue(printer, run.target);
            };
            run.harness.clickPrint();
            QTRY_VERIFY_WITH_TIMEOUT(cupsJobIds(u"completed"_s).size() > completed.size(), 15000);
            QTRY_COMPARE_WITH_TIMEOUT(run.harness.printing->printing().jobsFollowed(), 0, 15000);
            QCOMPARE(run.harness.recorder.size(), 1);
        }};
}

// In this order: the scheduler stopped by the last row stays stopped.
QList<PrintFault> printFaults() {
    return {
        {"full disk", Needs::SmallDisk,
         [](FaultRun &run) {
             const QString problem = fillSmallDisk(run.disk);
             QVERIFY2(problem.isEmpty(), qPrintable(problem));
             run.target = QDir(run.disk).filePath(u"kvitto.pdf"_s);
             run.leftOver = QDir(run.disk).entryList(QDir::Files | QDir::Hidden, QDir::Name);
         },
         [](FaultRun &run, QPrinter &printer) {
             return run.harmDone = ScriptedPrinterDialog::acceptPdf(run.target)(printer);
         },
         [](const FaultRun &run) { return fileFailure(run.target, u"Disken är full"_s); },
         FailedTitle, true,
         [](FaultRun &run) {
             // The earlier receipt is as it was, and nothing else is left behind.
             QFile earlier(run.target);
             QVERIFY(earlier.open(QIODevice::ReadOnly));
             QCOMPARE(earlier.readAll(), QByteArray("gammalt kvitto\n"));
             QCOMPARE(QDir(run.disk).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                      run.leftOver);
         }},
        {"folder removed between dialog and print", Needs::Nothing,
         [](FaultRun &run) {
             QVERIFY(QDir().mkpath(run.dir + u"/borttagen"_s));
             run.target = run.dir + u"/borttagen/kvitto.pdf"_s;
         },
         [](FaultRun &run, QPrinter &printer) {
             ScriptedPrinterDialog::acceptPdf(run.target)(printer);
             run.harmDone = QDir(run.dir + u"/borttagen"_s).removeRecursively();
             return true;
         },
         [](const FaultRun &run) {
             return fileFailure(run.target, u"Mappen %1 finns inte"_s.arg(QDir::toNativeSeparators(
                                                run.dir + u"/borttagen"_s)));
         },
         FailedTitle, true, [](FaultRun &run) { QVERIFY(!QFileInfo::exists(run.target)); }},
        {"print system takes the connection and never answers", Needs::Nothing,
         [](FaultRun &run) {
             run.silent.emplace();
             QVERIFY(run.silent->listening());
             run.harmDone = true;
         },
         [](FaultRun &, QPrinter &) { return true; },
         [](const FaultRun &) {
             return u"Kvittot kunde inte skrivas ut. Utskriftssystemet svarar inte!!!"_s;
         },
         FailedTitle, false, [](FaultRun &) {}, [](FaultRun &run) { run.silent.reset(); }},
        {"queue rejects jobs", Needs::Scheduler,
         [](FaultRun &run) {
             run.target = run.queue;
             run.jobsBefore = cupsJobIds(u"all"_s);
         },
         [](FaultRun &run, QPrinter &printer) {
             run.harmDone =
                 chooseQueue(printer, run.target) && runTool(u"cupsreject"_s, {run.target});
             return true;
         },
         [](const FaultRun &run) {
             return queueFailure(run.target, u"Skrivaren tar inte emot jobb just nu"_s);
         },
         FailedTitle, true, [](FaultRun &run) { QCOMPARE(cupsJobIds(u"all"_s), run.jobsBefore); },
         [](FaultRun &run) { QVERIFY(runTool(u"cupsaccept"_s, {run.target})); }},
        {"queue deleted between dialog and print", Needs::Scheduler,
         [](FaultRun &run) {
             // A queue of its own, like the default one, to delete.
             run.target = u"Zelvur-Borta"_s;
             addQueue(run.target);
             run.jobsBefore = cupsJobIds(u"all"_s);
         },
         [](FaultRun &run, QPrinter &printer) {
             run.harmDone =
                 chooseQueue(printer, run.target) && runTool(u"lpadmin"_s, {u"-x"_s, run.target});
             return true;
         },
         [](const FaultRun &run) {
             return queueFailure(run.target, u"Skrivaren finns inte längre"_s);
         },
         FailedTitle, true, [](FaultRun &run) { QCOMPARE(cupsJobIds(u"all"_s), run.jobsBefore); }},
        schedulerPauses("scheduler stops answering after the dialog", {}),
        schedulerPauses("scheduler stops answering while another printer is chosen in the dialog",
                        u"Zelvur-Andra"_s),
        {"paused queue keeps the receipt waiting", Needs::Scheduler,
         [](FaultRun &run) { run.target = run.queue; },
         [](FaultRun &run, QPrinter &printer) {
             run.harmDone =
                 chooseQueue(printer, run.target) && runTool(u"cupsdisable"_s, {run.target});
             return true;
         },
         [](const FaultRun &run) {
             return u"Kvittot väntar i kön på skrivaren %1, som är stoppad. Det skrivs ut först "
                    u"när skrivaren startas igen!!!"_s.arg(run.target);
         },
         WaitingTitle, true, [](FaultRun &) {},
         [](FaultRun &run) {
             // Started again, the queue prints the receipt that waited.
             const QSet<QString> completed = cupsJobIds(u"completed"_s);
             QVERIFY(runTool(u"cupsenable"_s, {run.target}));
             QTRY_VERIFY_WITH_TIMEOUT(cupsJobIds(u"completed"_s).size() > completed.size(), 15000);
         }},
        printerFails("printer fails the job with a message of its own", u"Zelvur-Fel"_s,
                     u"zelvur-fail:/plain"_s, u"paper jam"_s),
        printerFails("printer fails the job with a paper jam", u"Zelvur-Trassel"_s,
                     u"zelvur-fail:/jam"_s, u"papperstrassel"_s),
        {"scheduler stopped between dialog and print", Needs::Scheduler,
         [](FaultRun &run) { run.target = run.queue; },
         [](FaultRun &run, QPrinter &printer) {
             if (!chooseQueue(printer, run.target))
                 return true;
             bool stopped = run.cupsd > 0 && ::kill(run.cupsd, SIGTERM) == 0;
             // Stopped once it no longer answers.
             QString state = u"scheduler is running"_s;
             for (int i = 0; stopped && i < 100 && state.contains(u"is running"_s); ++i) {
                 QTest::qWait(100);
                 // lpstat fails once the scheduler is gone; its text says so.
                 static_cast<void>(runTool(u"lpstat"_s, {u"-r"_s}, &state));
             }
             run.harmDone = stopped && !state.contains(u"is running"_s);
             return true;
         },
         [](const FaultRun &run) {
             return queueFailure(run.target, u"Utskriftssystemet svarar inte"_s);
         },
         FailedTitle},
    };
}

} // namespace

// Each fault of printFaults(): brought about through the real window's print button,
// it holds the window no longer than the answer limit (the window repaints
// meanwhile), gives exactly one message (at once, or once the job's fate is known),
// leaves every text of the receipt and what its row says as it was, and the next
// print works once the print system is well again.
void PrintFaultsTest::fault_data() {
    QTest::addColumn<int>("row");
    const QList<PrintFault> faults = printFaults();
    for (int row = 0; row < faults.size(); ++row)
        QTest::newRow(faults[row].name) << row;
}

void PrintFaultsTest::fault() {
    QFETCH(int, row);
    const PrintFault fault = printFaults().at(row);
    const QString queue = qEnvironmentVariable("ZELVUR_CUPS_QUEUE");
    const QString disk = qEnvironmentVariable("ZELVUR_SMALL_DISK");
    if (fault.needs == Needs::Scheduler && queue.isEmpty())
        QSKIP("needs the private CUPS scheduler of tests/e2e/with-cups.sh");
    if (fault.needs == Needs::SmallDisk && disk.isEmpty())
        QSKIP(qPrintable(u"needs the small disk of tests/app/with-small-disk.sh (%1)"_s.arg(
            qEnvironmentVariable("ZELVUR_SMALL_DISK_SKIPPED", u"not run under it"_s))));

    Fixture harness({.printing = true});
    QVERIFY(harness.ok);
    harness.printing->printing().setLimits(AnswerLimit, std::chrono::seconds(20),
                                           std::chrono::milliseconds(100));
    QVERIFY(typeReceipt(*harness.window));
    const QHash<QString, QString> before = harness.snapshot();

    FaultRun run{
        harness, m_dir.path(), queue, disk, pid_t(qEnvironmentVariableIntValue("ZELVUR_CUPSD_PID")),
        {},      false,        0,     {},   {},
        {}};
    const auto resume = qScopeGuard([&run] {
        if (run.cupsd > 0)
            ::kill(run.cupsd, SIGCONT);
    });
    fault.prepare(run);
    if (QTest::currentTestFailed())
        return;
    harness.dialog.answer = [&](QPrinter &printer) { return fault.answer(run, printer); };

    // The window goes on while the print waits.
    PaintCounter painted(harness.window.get());
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, harness.window.get(),
                     qOverload<>(&QWidget::update));
    repaint.start(100);
    QElapsedTimer clock;
    clock.start();
    harness.clickPrint();
    const qint64 waited = clock.elapsed();
    repaint.stop();
    QVERIFY2(run.harmDone, "the fault could not be brought about");
    // The toolkit asks the scheduler several times when a printer is chosen in the
    // dialog, each request giving up after the limit or, once the scheduler was
    // found silent, after a moment (and libcups's own second): seconds, not the
    // minutes that an unbounded wait takes.
    QVERIFY2(run.changedInMs < AnswerLimit.count() + ToolkitMarginMs,
             qPrintable(QString::number(run.changedInMs)));
    QVERIFY2(waited < run.changedInMs + AnswerLimit.count() + MarginMs,
             qPrintable(QString::number(waited)));
    if (waited > AnswerLimit.count() / 2)
        QVERIFY2(painted.paints > 0, "the window did not repaint while the print waited");

    QTRY_COMPARE_WITH_TIMEOUT(harness.recorder.size(), 1, 15000);
    const RecordingMessageBoxes::Shown &message = harness.recorder.shown().first();
    QCOMPARE(message.prompt, fault.prompt(run));
    QCOMPARE(message.title, fault.title);
    QCOMPARE(message.parent, harness.window.get());
    QCOMPARE(harness.dialog.shown, fault.dialogShown ? 1 : 0);
    QCOMPARE(harness.snapshot(), before);
    QTRY_COMPARE_WITH_TIMEOUT(harness.printing->printing().jobsFollowed(), 0, 15000);
    fault.leftBehind(run);
    if (QTest::currentTestFailed())
        return;

    fault.recover(run);
    if (QTest::currentTestFailed())
        return;
    nextPrintWorks(harness, 1);
    QCOMPARE(harness.snapshot(), before);
}

QTEST_MAIN(PrintFaultsTest)
#include "tst_print_faults.moc"
