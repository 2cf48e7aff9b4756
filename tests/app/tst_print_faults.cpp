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
#include "printfaults.h"
#include "printmessages.h"
#include "printnotice.h"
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
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// Why a file could not be written, in the words of the table of print messages: with
// the folder where it names one, else the words before it.
QString fileWhy(FileProblem::Kind kind, const QString &folder = {}) {
    for (const FileProblemRow &row : fileProblemRows()) {
        if (row.kind == kind)
            return folder.isEmpty() ? row.why.toString().section(u"%1"_s, 0, 0)
                                    : row.why.toString().arg(folder);
    }
    return {};
}

// The table's words for a reason of a print that did not reach its file.
QString reasonWhy(PrintReason reason) {
    for (const PrintMessageRow &row : printMessageRows()) {
        if (row.reason == reason)
            return row.text.toString();
    }
    return {};
}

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
// ever, and the test would hang instead of failing. Stopped, it ends at once.
class FifoRescue {
public:
    FifoRescue(const QString &path, std::chrono::milliseconds patience)
        : m_thread([this, native = QFile::encodeName(path), patience] {
            std::unique_lock lock(m_mutex);
            if (m_stopped.wait_for(lock, patience, [this] { return m_stop; }))
                return;
            m_rescued = true;
            lock.unlock();
            const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            char buffer[4096];
            while (fd >= 0 && !stopping()) {
                if (::read(fd, buffer, sizeof buffer) <= 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (fd >= 0)
                ::close(fd);
        }) {}
    ~FifoRescue() { stop(); }
    // Whether the FIFO had to be read for the print to return.
    bool stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_stopped.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        return m_rescued;
    }

private:
    bool stopping() {
        const std::lock_guard lock(m_mutex);
        return m_stop;
    }

    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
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

} // namespace

class PrintFaultsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Prints once more, to a file that can be written, after a failed print: a
    // complete PDF of one page with the whole receipt, and no further message.
    // `tookMs`, where given, is how long that print took.
    void nextPrintWorks(Fixture &harness, qsizetype messagesBefore, qint64 *tookMs = nullptr) {
        const QString good = m_dir.filePath(u"next.pdf"_s);
        QFile::remove(good);
        harness.dialog.answer = ScriptedPrinterDialog::acceptPdf(good);
        harness.observer.texts.clear();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(harness.clickPrint());
        if (tookMs)
            *tookMs = clock.elapsed();
        QCOMPARE(harness.reports.size(), messagesBefore);
        QVERIFY2(endsLikeAPdf(good), qPrintable(good));
        QCOMPARE(pdfPageCount(good), 1);
        // The whole receipt is on the page, the totals with it.
        const ReceiptTexts &typical = typicalReceipt();
        const QStringList printed = harness.observer.printedTexts();
        QVERIFY(printed.contains(typical.seller[0]));
        QVERIFY(printed.contains(typical.total));
        QVERIFY(printed.contains(typical.signer));
    }

    // Exactly one failure message, naming `target` and saying `reason`, in the
    // window's print notice and in no box.
    void verifyFailureMessage(Fixture &harness, const QString &target, const QString &reason) {
        QCOMPARE(harness.reports.size(), 1);
        QVERIFY(harness.recorder.isEmpty());
        const Message &message = harness.reports.first();
        const PrintMessage failed =
            printMessage({PrintReason::FileFailed, target, {}, {}, {}, true, {}});
        QCOMPARE(message.title, failed.title);
        QVERIFY(harness.printing->notice().showsReport());
        QCOMPARE(harness.printing->notice().prompt(), message.prompt);
        QVERIFY2(message.prompt.startsWith(failed.prompt.section(u' ', 0, 2)),
                 qPrintable(message.prompt));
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
                                               std::chrono::milliseconds(100),
                                               std::chrono::milliseconds(400));
        QVERIFY(typeReceipt(*harness.window));
        SilentPrintSystem silent;
        QVERIFY(silent.listening());

        // As soon as the note shows the wait.
        harness.printing->setWaitNoteDelay(std::chrono::milliseconds(50));
        bool noteSeen = false;
        bool endedAtOnce = false;
        QTimer press;
        press.setInterval(5);
        QObject::connect(&press, &QTimer::timeout, harness.window.get(), [&] {
            const PrintNotice &notice = harness.printing->notice();
            if (!notice.showsWait())
                return;
            press.stop();
            noteSeen =
                notice.isVisible() && notice.button()->text() == noticeText(NoticeText::Cancel);
            QPushButton *stop =
                closeWindow ? qobject_cast<QPushButton *>(harness.window->control(u"Command2"))
                            : notice.button();
            QTest::mouseClick(stop, Qt::LeftButton);
            endedAtOnce = !harness.printing->printing().running();
        });
        press.start();
        QVERIFY(harness.clickPrint());
        QVERIFY(noteSeen);
        // Ended by the click itself, before the event loop turned again.
        QVERIFY(endedAtOnce);
        QCOMPARE(harness.window->isVisible(), !closeWindow);
        QVERIFY(!harness.printing->notice().isVisible());
        QCOMPARE(harness.dialog.shown, 0);
        QCOMPARE(harness.recorder.messages(), QList<Message>());
        QCOMPARE(harness.reports, QList<Message>());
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
            << fileWhy(FileProblem::Kind::FolderMissing, plain.fileName());

        QTest::newRow("folder does not exist")
            << m_dir.filePath(u"saknas/kvitto.pdf"_s) << false
            << fileWhy(FileProblem::Kind::FolderMissing, m_dir.filePath(u"saknas"_s));

        const QString locked = m_dir.filePath(u"skrivskyddad"_s);
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther |
                                                  QFile::ReadGroup | QFile::ExeGroup));
        QTest::newRow("folder without write permission")
            << locked + u"/kvitto.pdf"_s << true
            << fileWhy(FileProblem::Kind::FolderNotWritable, locked);

        // The folder itself chosen as the file.
        QTest::newRow("file where a folder is")
            << m_dir.filePath(u"."_s) << false << fileWhy(FileProblem::Kind::CannotCreate);

        QTest::newRow("folder's path with a separator at the end")
            << m_dir.path() + u'/' << false << fileWhy(FileProblem::Kind::CannotCreate);

        QTest::newRow("no file chosen")
            << QString() << false << reasonWhy(PrintReason::NoFileChosen);

        // Targets that are no regular files: refused, never opened, never replaced.
        const QString fifo = m_dir.filePath(u"fifo.pdf"_s);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0666) == 0);
        QTest::newRow("FIFO without a reader") << fifo << false << fileWhy(FileProblem::Kind::Fifo);

        // A node of our own like /dev/null where this process may make one (as root);
        // /dev/null itself otherwise, which only root could replace.
        QString device = m_dir.filePath(u"null.pdf"_s);
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            device = u"/dev/null"_s;
        QTest::newRow("device node") << device << false << fileWhy(FileProblem::Kind::Device);

        const QString socketPath = m_dir.filePath(u"uttag.pdf"_s);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrcpy(address.sun_path, QFile::encodeName(socketPath).constData());
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socket >= 0);
        QVERIFY(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        ::close(socket); // the socket file stays
        QTest::newRow("unix socket") << socketPath << false << fileWhy(FileProblem::Kind::Socket);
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
        // Long enough for a print at any load; a print that opened the FIFO waits for it.
        FifoRescue rescue(path, std::chrono::seconds(20));
        QElapsedTimer clock;
        clock.start();
        if (unprivileged)
            QVERIFY2(asUnprivileged(click), "could not switch the effective user id");
        else
            click();
        const qint64 failedInMs = clock.elapsed();
        QVERIFY2(!rescue.stop(), "the print waited for a reader of the FIFO");

        QCOMPARE(harness.dialog.shown, 1);
        verifyFailureMessage(harness, path, reason);
        QCOMPARE(QFileInfo::exists(path), existed);
        QVERIFY(!QFileInfo(path).isFile());
        QCOMPARE(identityOf(path), identity); // the same FIFO, node or socket
        QCOMPARE(harness.snapshot(), before);

        // The refusal waited for nothing: it took no longer than a few prints that
        // write the page, timed in the same run.
        qint64 printedInMs = 0;
        nextPrintWorks(harness, 1, &printedInMs);
        QCOMPARE(harness.snapshot(), before);
        QVERIFY2(failedInMs < 10 * std::max<qint64>(printedInMs, 1),
                 qPrintable(u"%1 ms, a print %2 ms"_s.arg(failedInMs).arg(printedInMs)));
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
        QVERIFY(harness.clickPrint());

        QCOMPARE(harness.recorder.messages(), QList<Message>());
        QCOMPARE(harness.reports, QList<Message>());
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
        QVERIFY(harness.clickPrint());

        QCOMPARE(harness.recorder.messages(), QList<Message>());
        QCOMPARE(harness.reports, QList<Message>());
        QCOMPARE(pdfPageCount(path), 1);
        QCOMPARE(permissionsOf(path), int(0666 & ~currentUmask()));
    }
};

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
                                           std::chrono::milliseconds(100),
                                           std::chrono::milliseconds(400));
    QVERIFY(typeReceipt(*harness.window));
    const QHash<QString, QString> before = harness.snapshot();

    FaultRun run(harness, m_dir.path(), queue, disk,
                 pid_t(qEnvironmentVariableIntValue("ZELVUR_CUPSD_PID")));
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
    QVERIFY(harness.clickPrint());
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

    QTRY_COMPARE_WITH_TIMEOUT(harness.reports.size(), 1, 15000);
    const Message &message = harness.reports.first();
    QCOMPARE(message.prompt, fault.prompt(run));
    QCOMPARE(message.title, fault.title);
    // In the window's notice, and in no box that takes the keyboard.
    QCOMPARE(harness.printing->notice().prompt(), message.prompt);
    QVERIFY(harness.recorder.isEmpty());
    QCOMPARE(harness.dialog.shown, fault.dialogShown ? 1 : 0);
    QCOMPARE(harness.snapshot(), before);
    fault.leftBehind(run);
    if (QTest::currentTestFailed())
        return;

    // A job told of as waiting is followed on until it has printed, and then told of.
    fault.recover(run);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(harness.printing->printing().jobsFollowed(), 0, 15000);
    QCOMPARE(harness.reports.size(), fault.laterReport.isEmpty() ? 1 : 2);
    if (!fault.laterReport.isEmpty())
        QCOMPARE(harness.reports.last().prompt, fault.laterReport.arg(run.target));
    nextPrintWorks(harness, harness.reports.size());
    QCOMPARE(harness.snapshot(), before);
}

QTEST_MAIN(PrintFaultsTest)
#include "tst_print_faults.moc"
