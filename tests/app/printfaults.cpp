/*
 * Builds a table of ways a print can go wrong, each one a scenario with the words the person
 * should then read. An entry's steps share one FaultRun: the first prepares the ground and stores
 * the target and any baseline, the dialog step picks the destination and often does the harm at
 * that moment, and later steps compare against what was stored and undo the harm. harmDone records
 * that the harm really took place. Bad print systems are played by local sockets that take over
 * CUPS_SERVER for as long as they live; the other queue faults act on a real scheduler through its
 * command line tools and signals.
 */
#include "printfaults.h"

#include "jobfollower.h"
#include "printmessages.h"
#include "printsupport.h"
#include "receiptprinting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPrinter>
#include <QStorageInfo>
#include <QTest>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zelvur::testsupport {

namespace {

// What the one table of print messages says of a print to `target`.
PrintMessage expected(PrintReason reason, const QString &target = {},
                      const QStringList &printerReasons = {}, const QString &printerMessage = {}) {
    // The flag before the last field is false here and true in fileFailure, where the target is a
    // file. With the defaults the target is empty, which suits faults met before a printer is
    // known.
    return printMessage({reason, target, {}, printerReasons, printerMessage, false, {}});
}

} // namespace

// The socket listens but is never accepted from. The kernel completes a connection into the
// backlog by itself, so a client connects, sends its request and then hears nothing. m_listening
// is set as the very last step, so a return on the way leaves CUPS_SERVER untouched.
SilentPrintSystem::SilentPrintSystem() {
    const QString path = m_dir.filePath(u"tyst.sock"_s);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The path must fit with its terminating zero, hence >= and not >. With Linux's 108 bytes for
    // sun_path, a path of 107 bytes is taken and one of 108 is refused, which keeps the qstrcpy
    // below within the array.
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

SilentPrintSystem::~SilentPrintSystem() {
    // Only an object that replaced the variable puts it back; otherwise m_previous was never read
    // from the environment.
    if (m_listening)
        qputenv("CUPS_SERVER", m_previous);
    if (m_fd >= 0)
        ::close(m_fd);
}

// The order of members matters: they are destroyed from the last to the first, so the server
// closes its socket before the temporary folder that holds it is removed.
struct MisbehavingPrintSystem::Private {
    QTemporaryDir dir;
    QLocalServer server;
    QByteArray previous;
    bool listening = false;
    int connections = 0;
    // Bytes handed to the sockets for writing. This can run ahead of what the client has read,
    // because some still lie in buffers.
    qint64 sent = 0;
};

// The server lives on the thread that makes it and answers from that thread's event loop, so a
// caller that blocks the loop gets no answer. As in SilentPrintSystem, CUPS_SERVER is replaced
// only once the server listens.
MisbehavingPrintSystem::MisbehavingPrintSystem(Answer answer)
    : d(std::make_unique<Private>()) {
    const QString path = d->dir.filePath(u"fel.sock"_s);
    if (!d->dir.isValid() || !d->server.listen(path))
        return;
    QObject::connect(&d->server, &QLocalServer::newConnection, &d->server, [this, answer] {
        // One signal may find several connections pending, so the queue is emptied. Each one
        // counts, whether or not a request follows on it.
        while (QLocalSocket *socket = d->server.nextPendingConnection()) {
            ++d->connections;
            // The socket is a child of the server and would otherwise stay until the server ends.
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const auto send = [this, socket](const QByteArray &bytes) {
                d->sent += bytes.size();
                socket->write(bytes);
            };
            // Answers once the request has begun to come.
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [=] {
                socket->readAll();
                // A request may arrive in several pieces, each with a readyRead of its own. The
                // mark on the socket keeps it to one answer per connection; later pieces are read
                // and dropped.
                if (socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                switch (answer) {
                case Answer::Unauthorized:
                    send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"CUPS\"\r\n"
                         "Content-Length: 0\r\n\r\n");
                    break;
                case Answer::Garbage:
                    // The body is the two escaped bytes and fourteen characters, 16 in all, as
                    // Content-Length says, so the HTTP part is well formed and only the IPP inside
                    // is wrong. The escape \x01 ends before the g because g is no hex digit; a
                    // text beginning with a to f would be swallowed into it.
                    send("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
                         "Content-Length: 16\r\n\r\n\x02\x01garbage-bytes!");
                    break;
                case Answer::Closes:
                    // Hangs up after the request without writing a byte, so the client sees the
                    // connection end where a status line should come.
                    socket->disconnectFromServer();
                    break;
                case Answer::Endless: {
                    // Without a Content-Length the body lasts until the connection closes, so the
                    // client has no announced size to refuse and must stop by a bound of its own.
                    send("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n\r\n");
                    const QByteArray chunk(64 * 1024, '\x01');
                    // More whenever the last has gone, until the client hangs up.
                    QObject::connect(socket, &QLocalSocket::bytesWritten, socket, [=] {
                        // bytesWritten also comes for part of a chunk. Waiting for an empty buffer
                        // keeps one chunk at most in memory here, however slowly the client reads,
                        // and the state check stops the writing once the client has begun to hang
                        // up.
                        if (socket->bytesToWrite() == 0 &&
                            socket->state() == QLocalSocket::ConnectedState)
                            send(chunk);
                    });
                    // The first chunk sets the cycle going; each later one is sent by the handler
                    // above.
                    send(chunk);
                    break;
                }
                case Answer::Redirect:
                    // The location lies outside this socket, so a client that followed it would be
                    // talking to somebody else.
                    send("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.2:631/\r\n"
                         "Content-Length: 0\r\n\r\n");
                    break;
                }
            });
        }
    });
    d->previous = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", QFile::encodeName(path));
    d->listening = true;
}

MisbehavingPrintSystem::~MisbehavingPrintSystem() {
    if (d->listening)
        qputenv("CUPS_SERVER", d->previous);
}

bool MisbehavingPrintSystem::listening() const {
    return d->listening;
}

int MisbehavingPrintSystem::connections() const {
    return d->connections;
}

qint64 MisbehavingPrintSystem::sent() const {
    return d->sent;
}

// A print system that answers badly: the print stops before the dialog, says why, and
// the print system is asked once.
PrintFault misbehaves(const char *name, MisbehavingPrintSystem::Answer answer, PrintReason reason) {
    return {name,
            Needs::Nothing,
            [answer](FaultRun &run) {
                // Held by a shared pointer so that the undoing step can drop it, which also
                // restores CUPS_SERVER. The harm is in place before the print starts, so harmDone
                // is set here and not in the dialog step.
                run.misbehaving = std::make_shared<MisbehavingPrintSystem>(answer);
                QVERIFY(run.misbehaving->listening());
                run.harmDone = true;
            },
            [](FaultRun &, QPrinter &) { return true; },
            [reason](const FaultRun &) { return expected(reason).prompt; },
            expected(reason).title,
            false,
            [](FaultRun &run) {
                // One exchange, not one per redirect or retry; an endless answer read
                // no further than the client's bound (a MiB) and the limit allow.
                QCOMPARE(run.misbehaving->connections(), 1);
                // The count is of bytes written by the server, which runs ahead of the client's
                // reading, so the bound is well above the client's own. In chunks of 64 KiB, 8 MiB
                // is 128 chunks; with the header, at most 127 pass.
                QVERIFY2(run.misbehaving->sent() < 8 * 1024 * 1024,
                         qPrintable(QString::number(run.misbehaving->sent())));
            },
            [](FaultRun &run) { run.misbehaving.reset(); }};
}

// Fills the small disk but for 8 KiB, beside an earlier receipt of its own.
QString fillSmallDisk(const QString &disk) {
    // Every file directly in the folder is deleted first, hidden ones too, so it must be a place
    // kept for this purpose. An empty string returned means success; anything else says what went
    // wrong.
    QDir dir(disk);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
    QFile earlier(dir.filePath(u"kvitto.pdf"_s));
    if (!earlier.open(QIODevice::WriteOnly) || earlier.write("gammalt kvitto\n") != 15)
        return u"cannot write on the small disk"_s;
    // Closing flushes the 15 bytes to the file, so the earlier receipt has its space before the
    // filler takes the rest.
    earlier.close();
    QFile filler(dir.filePath(u"fyllnad"_s));
    // Unbuffered, so that each write reaches the file system at once and its result tells whether
    // the disk is full.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return u"cannot write on the small disk"_s;
    const QByteArray block(4096, 'x');
    // Ends at the first block that is not written whole, whether it comes back short or as an
    // error.
    while (filler.write(block) == block.size()) {
    }
    // Cutting the filler by 8192 bytes gives back two blocks of 4096: enough to begin a file, too
    // little for the receipt's page.
    if (!filler.resize(filler.size() - 8192))
        return u"cannot free 8 KiB on the small disk"_s;
    filler.close();
    // Asks the file system itself, since the cut may free another amount than intended. Both zero
    // and more than 8192 are refused, as the fault would then be a different one or none.
    const qint64 free = QStorageInfo(disk).bytesAvailable();
    if (free > 8192 || free <= 0)
        return u"the small disk has %1 bytes free, not 8 KiB"_s.arg(free);
    return {};
}

namespace {

// The words of the one table of print messages.
const QString WaitingTitle = expected(PrintReason::JobWaitsInStoppedQueue).title;
// These titles are built during static initialisation, so printMessage must work without
// constructed globals of another source file.
const QString NotPrintedTitle = expected(PrintReason::JobNotPrinted).title;
const QString FailedTitle = expected(PrintReason::FileFailed).title;

// The folder is given only for a problem whose message names it, such as FolderMissing; DiskFull
// goes without.
QString fileFailure(const QString &file, FileProblem::Kind kind, const QString &folder = {}) {
    return printMessage({PrintReason::FileFailed, file, {}, {}, {}, true, {kind, folder}}).prompt;
}

QString queueFailure(const QString &queue, PrintReason reason) {
    return expected(reason, queue).prompt;
}

// Ends the process `pid` with SIGTERM and waits until it has ended (its pidfd becomes
// readable), for at most 20 s, a guard against hanging only. Whether it ended. (The
// calls by number: the C library's header of them declares them for C alone.)
bool stopProcess(pid_t pid) {
    // A pidfd stays with this one process even if its number is reused, and it can be polled for a
    // process that is not a child, where waitpid would fail.
    const int process = int(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0)
        return false;
    bool ended = false;
    if (::syscall(SYS_pidfd_send_signal, process, SIGTERM, nullptr, 0) == 0) {
        pollfd exited{process, POLLIN, 0};
        // Exactly one ready descriptor means the process has ended. A timeout gives 0 and an error
        // -1, and both count as not ended.
        ended = ::poll(&exited, 1, 20000) == 1;
    }
    ::close(process);
    return ended;
}

// The user's choice of `queue` in the dialog; false when the printer did not take it.
bool chooseQueue(QPrinter &printer, const QString &queue) {
    // The printer keeps its settings from one click to the next and may stand on file output, as
    // after InDialog::LosePrinter, so the native format is set again first. setPrinterName returns
    // nothing, so the name is read back to learn whether it was taken.
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(queue);
    return printer.printerName() == queue;
}

// A cups-pdf queue of the scheduler's, or one on another device.
void addQueue(const QString &name, const QString &device = u"cups-pdf:/"_s,
              const QStringList &options = {}) {
    // -E after -p starts the queue and lets it accept jobs; placed before -p, lpadmin would read
    // it as a wish for encryption. A failing QVERIFY leaves only this helper: the test is marked
    // as failed, but the calling step goes on.
    QVERIFY(runTool(u"lpadmin"_s, QStringList{u"-p"_s, name, u"-E"_s, u"-v"_s, device, u"-P"_s,
                                              qEnvironmentVariable("ZELVUR_CUPS_PPD")} +
                                      options));
}

// A queue whose printer fails every job (the test backend of with-cups.sh).
PrintFault printerFails(const char *name, const QString &queue, const QString &device,
                        const QStringList &printerReasons, const QString &printerMessage) {
    return {name,
            Needs::Scheduler,
            [queue, device](FaultRun &run) {
                run.target = queue;
                // With abort-job the scheduler drops a job whose backend fails. Under the
                // stop-printer policy it would stop the queue and keep the job, which is the case
                // of the paused queue and has another message.
                addQueue(queue, device, {u"-o"_s, u"printer-error-policy=abort-job"_s});
            },
            [](FaultRun &run, QPrinter &printer) {
                // Choosing the queue is the whole harm, since its device fails what it is given.
                // The step accepts the dialog either way and leaves harmDone to tell whether the
                // choice held.
                run.harmDone = chooseQueue(printer, run.target);
                return true;
            },
            [printerReasons, printerMessage](const FaultRun &run) {
                return expected(PrintReason::JobNotPrinted, run.target, printerReasons,
                                printerMessage)
                    .prompt;
            },
            NotPrintedTitle,
            true,
            [](FaultRun &) {},
            [](FaultRun &run) {
                QVERIFY(runTool(u"lpadmin"_s, {u"-x"_s, run.target}));
            }};
}

// What the dialog leaves the printer on when the scheduler stops answering (SIGSTOP)
// once the queue is chosen in it.
enum class InDialog {
    Nothing,     // nothing more: the queue stays chosen
    ChooseOther, // another printer is chosen, as the dialog asks the scheduler about it
                 // on the window's thread
    LosePrinter, // another printer is chosen, which the toolkit cannot set up now: Qt's
                 // dialog then takes the empty name of its device, which makes the
                 // printer print to a file, and leaves that file without a name
};

// SIGSTOP leaves the scheduler's process and its sockets in place, so connections are still taken
// but nothing answers, unlike stopProcess, which ends it. The queue is chosen while the scheduler
// still runs, then it is paused, and only then is the printer changed.
PrintFault schedulerPauses(const char *name, InDialog inDialog) {
    const QString other = u"Zelvur-Andra"_s;
    return {
        name,
        Needs::Scheduler,
        [inDialog, other](FaultRun &run) {
            run.target = run.queue;
            // Added before the pause, because lpadmin needs a scheduler that answers.
            if (inDialog == InDialog::ChooseOther)
                addQueue(other);
        },
        [inDialog, other](FaultRun &run, QPrinter &printer) {
            if (!chooseQueue(printer, run.target))
                return true;
            // The check of the number comes first: kill with 0 or a negative number would signal a
            // whole group of processes.
            run.harmDone = run.cupsd > 0 && ::kill(run.cupsd, SIGSTOP) == 0;
            // Started after the pause, so it times only the printer changes made while nothing
            // answers.
            QElapsedTimer changing;
            changing.start();
            if (inDialog == InDialog::ChooseOther) {
                printer.setPrinterName(other);
            } else if (inDialog == InDialog::LosePrinter) {
                printer.setPrinterName(QString());
                printer.setOutputFileName(QString());
            }
            run.changedInMs = changing.elapsed();
            // Left empty when the printer now prints to a file; the expected prompt then names no
            // printer.
            run.chosen = printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName()
                                                                          : QString();
            return true;
        },
        [inDialog](const FaultRun &run) {
            // Whether the toolkit took the other printer before it gave up on the
            // scheduler is its own; the message names the printer it stands on.
            if (inDialog == InDialog::LosePrinter || run.chosen.isEmpty())
                return expected(PrintReason::NoAnswer).prompt;
            return queueFailure(run.chosen, PrintReason::NoAnswer);
        },
        FailedTitle,
        true,
        [](FaultRun &) {},
        [](FaultRun &run) {
            // Going again, the scheduler prints the next receipt on the queue.
            QVERIFY(::kill(run.cupsd, SIGCONT) == 0);
            // Read only after SIGCONT, as a paused scheduler could not list its jobs, and before
            // the click, so that the new job makes the set grow.
            const QSet<QString> completed = cupsJobIds(u"completed"_s);
            run.harness.dialog.answer = [&run](QPrinter &printer) {
                return chooseQueue(printer, run.target);
            };
            QVERIFY(run.harness.clickPrint());
            QTRY_VERIFY_WITH_TIMEOUT(cupsJobIds(u"completed"_s).size() > completed.size(), 15000);
            // The outcome of a followed job is reported after the run has ended, so the reports
            // are counted only once nothing is followed any more.
            QTRY_COMPARE_WITH_TIMEOUT(run.harness.printing->printing().jobsFollowed(), 0, 15000);
            QCOMPARE(run.harness.reports.size(), 1);
        }};
}

} // namespace

QList<PrintFault> printFaults() {
    return {
        {"full disk", Needs::SmallDisk,
         [](FaultRun &run) {
             const QString problem = fillSmallDisk(run.disk);
             QVERIFY2(problem.isEmpty(), qPrintable(problem));
             run.target = QDir(run.disk).filePath(u"kvitto.pdf"_s);
             // Listed after the disk was filled, so it holds the earlier receipt and the filler.
             // Hidden files are included so that a leftover temporary file would show whatever its
             // name.
             run.leftOver = QDir(run.disk).entryList(QDir::Files | QDir::Hidden, QDir::Name);
         },
         [](FaultRun &run, QPrinter &printer) {
             // One result serves twice: it answers the dialog and records whether the printer took
             // the file.
             return run.harmDone = ScriptedPrinterDialog::acceptPdf(run.target)(printer);
         },
         [](const FaultRun &run) { return fileFailure(run.target, FileProblem::Kind::DiskFull); },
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
             // Removed once the path has been accepted but before the step returns, so the folder
             // is there when chosen and gone when the page is written.
             run.harmDone = QDir(run.dir + u"/borttagen"_s).removeRecursively();
             return true;
         },
         [](const FaultRun &run) {
             return fileFailure(run.target, FileProblem::Kind::FolderMissing,
                                QDir::toNativeSeparators(run.dir + u"/borttagen"_s));
         },
         FailedTitle, true, [](FaultRun &run) { QVERIFY(!QFileInfo::exists(run.target)); }},
        {"print system takes the connection and never answers", Needs::Nothing,
         [](FaultRun &run) {
             // Built in place and dropped by the undoing step, whose reset closes the socket and
             // restores CUPS_SERVER.
             run.silent.emplace();
             QVERIFY(run.silent->listening());
             run.harmDone = true;
         },
         [](FaultRun &, QPrinter &) { return true; },
         [](const FaultRun &) { return expected(PrintReason::NoAnswer).prompt; }, FailedTitle,
         false, [](FaultRun &) {}, [](FaultRun &run) { run.silent.reset(); }},
        misbehaves("print system asks for a password", MisbehavingPrintSystem::Answer::Unauthorized,
                   PrintReason::NotAuthorized),
        misbehaves("print system answers with garbage", MisbehavingPrintSystem::Answer::Garbage,
                   PrintReason::WrongAnswer),
        misbehaves("print system closes the connection", MisbehavingPrintSystem::Answer::Closes,
                   PrintReason::WrongAnswer),
        misbehaves("print system answers without end", MisbehavingPrintSystem::Answer::Endless,
                   PrintReason::WrongAnswer),
        misbehaves("print system redirects elsewhere", MisbehavingPrintSystem::Answer::Redirect,
                   PrintReason::WrongAnswer),
        {"queue rejects jobs", Needs::Scheduler,
         [](FaultRun &run) {
             run.target = run.queue;
             // Finished jobs are in this set as well, so finding it unchanged afterwards shows
             // that no job was made at all, not even one that ended quickly.
             run.jobsBefore = cupsJobIds(u"all"_s);
         },
         [](FaultRun &run, QPrinter &printer) {
             // The queue is closed only if it was chosen, so harmDone stands for both.
             run.harmDone =
                 chooseQueue(printer, run.target) && runTool(u"cupsreject"_s, {run.target});
             return true;
         },
         [](const FaultRun &run) { return queueFailure(run.target, PrintReason::NotAccepting); },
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
             // The printer still carries the queue's name after the deletion, so the handover goes
             // to a queue the scheduler no longer knows.
             run.harmDone =
                 chooseQueue(printer, run.target) && runTool(u"lpadmin"_s, {u"-x"_s, run.target});
             return true;
         },
         [](const FaultRun &run) { return queueFailure(run.target, PrintReason::QueueGone); },
         FailedTitle, true, [](FaultRun &run) { QCOMPARE(cupsJobIds(u"all"_s), run.jobsBefore); }},
        schedulerPauses("scheduler stops answering after the dialog", InDialog::Nothing),
        schedulerPauses("scheduler stops answering while another printer is chosen in the dialog",
                        InDialog::ChooseOther),
        schedulerPauses("scheduler stops answering and the dialog loses the chosen printer",
                        InDialog::LosePrinter),
        {"paused queue keeps the receipt waiting", Needs::Scheduler,
         [](FaultRun &run) { run.target = run.queue; },
         [](FaultRun &run, QPrinter &printer) {
             // cupsdisable stops the printing but not the accepting of jobs, so the handover
             // succeeds and the job waits; cupsreject above does the reverse.
             run.harmDone =
                 chooseQueue(printer, run.target) && runTool(u"cupsdisable"_s, {run.target});
             return true;
         },
         [](const FaultRun &run) {
             return expected(PrintReason::JobWaitsInStoppedQueue, run.target).prompt;
         },
         WaitingTitle, true, [](FaultRun &) {},
         [](FaultRun &run) {
             // Started again, the queue prints the receipt that waited.
             const QSet<QString> completed = cupsJobIds(u"completed"_s);
             // The completed jobs are read before the queue starts, since the waiting receipt may
             // finish right after.
             QVERIFY(runTool(u"cupsenable"_s, {run.target}));
             QTRY_VERIFY_WITH_TIMEOUT(cupsJobIds(u"completed"_s).size() > completed.size(), 15000);
         },
         expected(PrintReason::JobPrintedAfterAll, u"%1"_s).prompt},
        printerFails("printer fails the job with a message of its own", u"Zelvur-Fel"_s,
                     u"zelvur-fail:/plain"_s, {}, u"paper jam"_s),
        printerFails("printer fails the job with a paper jam", u"Zelvur-Trassel"_s,
                     u"zelvur-fail:/jam"_s, {u"media-jam-error"_s}, {}),
        {"scheduler stopped between dialog and print", Needs::Scheduler,
         [](FaultRun &run) { run.target = run.queue; },
         [](FaultRun &run, QPrinter &printer) {
             if (!chooseQueue(printer, run.target))
                 return true;
             // stopProcess returns only when the process has ended, so the handover does not meet
             // a scheduler still closing down. This entry stands last and has no undoing step:
             // unlike a paused scheduler, an ended one cannot be woken with SIGCONT.
             run.harmDone = run.cupsd > 0 && stopProcess(run.cupsd);
             return true;
         },
         [](const FaultRun &run) { return queueFailure(run.target, PrintReason::NoAnswer); },
         FailedTitle},
    };
}

} // namespace zelvur::testsupport
