#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace zelvur {

// The reasons are known to the meta-object system, so that what reads them whole
// (the suites of the message table) can go through every one.
Q_NAMESPACE

// What became of a print, or of a job that a queue took, as the print path knows it.
// The words that the person reads for each reason are the window's: one table in
// app/printmessages.cpp turns a report into its Swedish prompt and title. Nothing in
// print/ holds a sentence for the person.
enum class PrintReason {
    // The print system, asked before the dialog or at the handover.
    NoAnswer,          // took the connection, or was being looked up, and did not answer in time
    WrongAnswer,       // answered, but not as a print system does: garbage, a closed
                       // connection, a redirect, an answer too large
    NotAuthorized,     // refuses this user, or asks for a password where none can be asked
    NeedsEncryption,   // will talk only over an encrypted connection that cannot be made
    NoLibrary,         // no usable libcups on this machine (missing, or its calls differ)
    WrongPassword,     // the password given was refused twice
    PasswordCancelled, // the person clicked "Avbryt" at the password
    // The queue, at the handover.
    NoPrinterChosen,
    NotAccepting, // the queue does not take jobs now
    QueueGone,    // the queue is not there
    Busy,         // the scheduler or the printer is busy: try again in a while
    TooManyJobs,  // the scheduler holds as many jobs as it takes (its MaxJobs and kin)
    NotPossible,  // the scheduler cannot take the job in the queue's present state
    Refused,      // refused for another reason; `detail` is the scheduler's own text
    Unconfirmed,  // the job was made, but the print system did not confirm its document:
                  // it may print still, and is followed
    // The file.
    NoFileChosen,
    FileFailed, // `fileProblem` says why
    // The page.
    PageFailed, // `pageProblem` says why
    // A job that a queue took, as it was followed.
    JobWaitsInStoppedQueue, // the queue is paused or its printer stopped
    JobNotPrinted,          // the printer stopped or aborted it
    JobCancelled,           // cancelled from outside: by a person, or the queue was removed
    JobStillWaiting,        // still waiting in the queue when the follow limit ended
    JobStillPrinting,       // still printing when the follow limit ended
    JobPrintedAfterAll,     // printed, after the person was told that it had not been yet
    JobNotFollowed,         // the print system stopped answering while the job was followed
};
Q_ENUM_NS(PrintReason)

// Why the page could not be made: the printer layer's failure (page/printer.h).
enum class PageProblem {
    None,
    NoFileChosen,  // a PDF printer without a file name
    CannotOpen,    // the device would not begin a document
    DeviceFailed,  // the device reported an error while the page was drawn
    NotHandedOver, // the device would not take the finished document
};
Q_ENUM_NS(PageProblem)

// Why a file could not be written, and the folder it names where it names one.
struct FileProblem {
    Q_GADGET
public:
    enum class Kind {
        None,
        FolderMissing,     // the folder is not there, or is no folder
        FolderNotWritable, // this user may not write in it
        ReadOnlyDisk,
        DiskFull,
        CannotCreate, // no file can be made there, for another reason
        FolderGone,   // the folder went away while the file was written
        NotCompleted, // the file could not be written to its end
        Fifo,         // the target exists and is no regular file: a FIFO,
        Device,       // a device node,
        Socket,       // a socket,
        Special,      // or something else
        Folder,       // the target is a folder (refused in the printer dialog)
        NameTooLong,
        PathTooLong,
    };
    Q_ENUM(Kind)
    Kind kind = Kind::None;
    QString folder;

    explicit operator bool() const { return kind != Kind::None; }
};

// One report of the print path: the reason and what the person needs to read with
// it. Which fields a reason uses is said at the reason.
struct PrintReport {
    PrintReason reason = PrintReason::NoAnswer;
    QString target;             // the queue ("queue" or "queue/instance") or the file named
    QString detail;             // Refused: the scheduler's own text
    QStringList printerReasons; // the printer's state reasons (IPP keywords), for job reports
    QString printerMessage;     // the printer's own message, for job reports
    bool file = false;          // `target` is a file, not a queue
    FileProblem fileProblem;    // FileFailed: why
    PageProblem pageProblem = PageProblem::None; // PageFailed: why
    // The scheduler's job that the report is about, where there is one: a newer report
    // on the same job replaces an older one.
    int jobId = 0;
};

} // namespace zelvur
