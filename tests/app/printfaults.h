#pragma once

// The faults of the print path as rows of one table, for tst_print_faults: a new
// fault is a new row of printFaults().

#include "windowfixture.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

class QPrinter;

namespace zelvur::testsupport {

// A print system that takes connections and never answers: a listening local
// socket that accepts nothing. CUPS clients of this process are pointed at it for
// as long as it lives.
class SilentPrintSystem {
public:
    SilentPrintSystem();
    ~SilentPrintSystem();
    bool listening() const { return m_listening; }

private:
    QTemporaryDir m_dir;
    int m_fd = -1;
    bool m_listening = false;
    QByteArray m_previous;
};

// A print system on a local socket that answers every request, as a print system
// never should; CUPS clients of this process are pointed at it for as long as it lives.
class MisbehavingPrintSystem {
public:
    enum class Answer {
        Unauthorized, // 401 with a request for a password
        Garbage,      // 200 with bytes that are no IPP answer
        Closes,       // closes the connection at once
        Endless,      // 200 with a body that never ends
        Redirect,     // 302 to another address of this machine
    };
    explicit MisbehavingPrintSystem(Answer answer);
    ~MisbehavingPrintSystem();
    bool listening() const;
    // Connections it took, and bytes it sent.
    int connections() const;
    qint64 sent() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// What a fault needs of the machine around the suite; without it the row is skipped.
enum class Needs { Nothing, Scheduler, SmallDisk };

// One run of a fault: the window, the places that the suite runs beside, and what the
// fault's steps hand each other.
struct FaultRun {
    FaultRun(Fixture &harness, const QString &dir, const QString &queue, const QString &disk,
             pid_t cupsd)
        : harness(harness)
        , dir(dir)
        , queue(queue)
        , disk(disk)
        , cupsd(cupsd) {}

    Fixture &harness;
    QString dir;   // the suite's own folder
    QString queue; // the private scheduler's default queue
    QString disk;  // the small disk
    pid_t cupsd = 0;

    QString target; // the file or the queue that the message names
    bool harmDone = false;
    qint64 changedInMs = 0; // choosing another printer in the dialog
    QString chosen;         // the queue that the printer stands on after the dialog
    QStringList leftOver;   // the files of the target's folder before the print
    QSet<QString> jobsBefore;
    std::optional<SilentPrintSystem> silent;
    std::shared_ptr<MisbehavingPrintSystem> misbehaving;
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
    // What the person is told once the print system is well again, "%1" for the
    // target; empty for nothing.
    QString laterReport = {};
};

// In this order: the scheduler stopped by the last row stays stopped.
QList<PrintFault> printFaults();

// Fills the small disk but for 8 KiB, beside an earlier receipt of its own; the
// reason when it cannot.
QString fillSmallDisk(const QString &disk);

} // namespace zelvur::testsupport
