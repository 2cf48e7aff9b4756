#pragma once

#include "printreason.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cups/cups.h>

#include <chrono>
#include <functional>
#include <utility>

namespace zelvur::cups {

// The conversations with the print system (CUPS) that a print to a queue needs. Each
// exchange runs on a worker thread of its own, over a connection that libcups makes
// and speaks (httpConnect2, httpPost, ippWriteIO, httpUpdate, ippReadIO): TLS where the
// settings or the scheduler ask for it, every address of a name tried side by side, the
// Host header and the answer's framing as libcups has them. Its answer comes back to this
// object's thread as a queued event: no call here waits. The scheduler is the one that
// the user's settings name (CUPS_SERVER, CUPS_ENCRYPTION, client.conf, as cupsServer()
// gives it): a local socket, or a host and port.
//
// Every exchange is bounded as a whole: from the first byte to the last, the name's
// lookup and the connection included, it may take at most the limit (AnswerLimit unless
// setLimit says otherwise); its answer may hold at most AnswerSizeLimit bytes; a redirect
// is not followed, and nothing is retried but what authentication or an upgrade to TLS
// asks for (at most AuthenticationRounds rounds). The limit does not run while the
// password callback (setPasswordCallback) waits for the person. A password that the
// person typed just then (passwordTypedHere) gives the exchange the whole limit again
// from the moment it was answered, and so does each refusal (401) after that: the
// scheduler checks the password before it answers, and may take seconds to refuse a
// wrong one (PAM pauses after each failure), and libcups sends a refused password once
// more before it asks again. The limit bounds a silent scheduler, which still ends the
// exchange within the limit after the answer or the refusal; the rounds bound the rest.
// After any other return of the callback (no password, one it kept from before) the
// limit goes on with what was left of it.
//
// An exchange that ends, is abandoned or outlives its client lets go of its connection
// on its own thread, within PollInterval; no thread touches a connection it does not
// own. A host name is looked up on a thread of its own, which is left behind, never
// joined, when the limit passes first; an exchange that needs a name that is being
// looked up already waits for that lookup, and no more than LookupsAtOnce names are
// looked up at once (an exchange past that ends Silent at once). Likewise, while
// LingeringAtOnce workers of ended exchanges are still held inside libcups (by a server
// that never stops sending header lines, which libcups reads without a pause to look at
// the cancel flag), a new exchange ends Silent at once.
//
// Each call gives a ticket and later calls `done` exactly once, on this object's
// thread, from its event loop (never from inside the call), unless the ticket is
// abandoned or this object is destroyed first: then `done` is never called.

inline constexpr std::chrono::milliseconds AnswerLimit{5000};
inline constexpr qsizetype AnswerSizeLimit = 1 << 20;
// How many job ids, from the smallest asked for, one question about jobs covers.
inline constexpr int JobsSpan = 1000;
// How often a worker looks whether its exchange is still wanted while it waits.
inline constexpr std::chrono::milliseconds PollInterval{50};
// How many times one request may be sent again for the scheduler's authentication.
inline constexpr int AuthenticationRounds = 3;
inline constexpr int LookupsAtOnce = 4;
inline constexpr int LingeringAtOnce = 8;

// How an exchange ended, as far as the transport is concerned.
enum class Failure {
    None,            // the print system answered as a print system does
    Absent,          // nothing listens where the settings point: no print system at all
    Silent,          // no whole answer within the limit (a lookup that did not end, too)
    Wrong,           // an answer that is no IPP answer, a closed connection, a redirect,
                     // an answer too large
    NotAuthorized,   // the scheduler refuses this user: 403, or 401 again after the
                     // answers that the password callback gave (or it gave none), or an
                     // IPP status saying the same
    NeedsEncryption, // the connection was made, but the TLS that the settings or a 426
                     // asked for could not be had over it
    NoLibrary,       // no usable libcups
};

struct Reach {
    Failure failure = Failure::None;
};

using Options = QList<std::pair<QByteArray, QByteArray>>;

// A document for a queue: a PDF of the receipt and the options chosen for it.
struct Job {
    QString queue; // "queue" or "queue/instance"; the scheduler is told the queue
    QString title;
    QByteArray pdf;
    Options options;
};

// What became of handing a job to the scheduler.
struct Handover {
    // The scheduler's job, once it has taken the whole document. With a failure, a job
    // that was made but whose document was not confirmed: it may print still.
    int jobId = 0;
    Failure failure = Failure::None;
    // With failure None and no job: NotAccepting, QueueGone, Busy, TooManyJobs,
    // NotPossible, NotAuthorized or Refused; the scheduler's own status text, if any, is
    // `detail`.
    PrintReason reason = PrintReason::Refused;
    QString detail;
    // Create-Job was sent and never answered: the scheduler may hold a job without a
    // document (it never prints) whose id nobody knows; it bears the job's title and
    // this user's name.
    bool jobRequestUnanswered = false;
};

// Where a job stands, as the scheduler says.
struct JobStatus {
    enum class State {
        Waiting,   // pending
        Held,      // held (for instance for a retry after the printer failed)
        Printing,  // processing
        Printed,   // completed
        Stopped,   // processing-stopped
        Aborted,   // aborted by the system
        Cancelled, // cancelled by a person or the operator
        Gone,      // the scheduler no longer knows the job
    };
    State state = State::Gone;
    QStringList reasons;        // job-state-reasons ("printer-stopped", "job-canceled-by-user")
    QStringList printerReasons; // the queue's printer-state-reasons, as the job carries them
    QString printerMessage;     // the queue's printer-state-message, as the job carries it
};

struct JobsAnswer {
    Failure failure = Failure::None;
    // Every job asked for; one the scheduler does not list is Gone. Only the JobsSpan
    // ids from the smallest are asked: a larger one is left out when the scheduler
    // holds JobsSpan jobs or more from the smallest on (ask again for it).
    QHash<int, JobStatus> jobs;
};

// Where a queue stands, as the scheduler says. A job that arrives at a queue already
// paused carries no sign of it, so the queue is asked as well.
struct QueueState {
    bool stopped = false; // paused, or stopped by its printer's error policy
    QStringList reasons;  // printer-state-reasons ("paused", "media-jam-error")
    QString message;      // printer-state-message
};

struct QueuesAnswer {
    Failure failure = Failure::None;
    QHash<QString, QueueState> queues; // by queue name
};

// A subscription to the events of a queue and its jobs, or of the whole scheduler,
// delivered by pull: asked for
// with Get-Notifications ("ippget", RFC 3995/3996).
struct Subscription {
    Failure failure = Failure::None;
    // 0 with failure None: the scheduler offers no subscription for this queue (the
    // operation is not supported, or refused); its jobs are then asked about instead.
    int id = 0;
    std::chrono::seconds lease{0}; // as granted; 0: until it is cancelled
    bool queueGone = false;        // refused because the scheduler has no such queue
};

// One event of a subscription, as the scheduler kept it.
struct Event {
    enum class Kind { JobStateChanged, JobCompleted, JobStopped, PrinterStateChanged, Other };
    int subscriptionId = 0;
    int sequence = 0;
    Kind kind = Kind::Other;
    QString queue;              // printer-name
    QStringList printerReasons; // printer-state-reasons at the event
    bool printerStopped = false;
    int jobId = 0; // notify-job-id: 0 for a printer's event
    JobStatus::State jobState = JobStatus::State::Gone;
    QStringList jobReasons;
};

struct NotificationsAnswer {
    Failure failure = Failure::None;
    // The scheduler holds none of the subscriptions asked for, or not all of them (it
    // refuses the whole request then): they are to be made again.
    bool unknownSubscription = false;
    QList<Event> events; // in the order the scheduler gave them
    // notify-get-interval: how often the scheduler asks to be asked; 0 where it said
    // nothing.
    std::chrono::seconds interval{0};
};

// One job of this user that is not completed, for finding a job whose id the
// handover never learnt.
struct OwnJob {
    int id = 0;
    QString queue; // from job-printer-uri
    QString name;  // job-name
    JobStatus::State state = JobStatus::State::Gone;
    QStringList reasons; // job-state-reasons ("job-incoming")
    QString mark;        // the job attribute JobMark, where the job carries it
};

struct OwnJobsAnswer {
    Failure failure = Failure::None;
    QList<OwnJob> jobs;
};

// What became of Cancel-Job.
struct CancelAnswer {
    Failure failure = Failure::None;
    // The job is cancelled now, or had ended already, or is not known (any more): it
    // will not print after this answer.
    bool ended = false;
};

// The job attribute that marks a job as one print's own, so that a job whose
// handover was given up can be told from every other job when it is found later.
inline constexpr const char *JobMark = "zelvur-receipt";

class Client : public QObject {
public:
    using Ticket = quint64;

    explicit Client(QObject *parent = nullptr);
    ~Client() override;

    void setLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds limit() const;

    // Whether a scheduler is there and answering: one small question that every
    // scheduler answers, with or without a default queue.
    virtual Ticket reach(std::function<void(const Reach &)> done);
    // Hands `job` over in one request.
    virtual Ticket submit(const Job &job, std::function<void(const Handover &)> done);
    // Where the jobs `ids` stand: one request for all of them.
    virtual Ticket jobs(const QList<int> &ids, std::function<void(const JobsAnswer &)> done);
    // Where every queue of the scheduler stands: one request.
    virtual Ticket queues(std::function<void(const QueuesAnswer &)> done);
    // Subscribes to the events of `queue` and its jobs, or with no queue of every queue
    // and job of the scheduler (Create-Printer-Subscriptions, pull delivery):
    // job-state-changed, job-completed, job-stopped and printer-state-changed, for
    // `lease`.
    virtual Ticket subscribe(const QString &queue, std::chrono::seconds lease,
                             std::function<void(const Subscription &)> done);
    // The events of the subscriptions `ids` from the sequence numbers `next` on (one
    // each, the first event not yet seen): one Get-Notifications for all of them.
    virtual Ticket notifications(const QList<int> &ids, const QList<int> &next,
                                 std::function<void(const NotificationsAnswer &)> done);
    // This user's jobs that are not completed (Get-Jobs, my-jobs): one request.
    virtual Ticket ownJobs(std::function<void(const OwnJobsAnswer &)> done);
    // Cancels the job `id` of `queue` (Cancel-Job).
    virtual Ticket cancelJob(const QString &queue, int id,
                             std::function<void(const CancelAnswer &)> done);
    // No `done` for this ticket; its exchange ends at once.
    virtual void abandon(Ticket ticket);

private:
    struct Private;
    Private *d;
};

// The password callback that every exchange's worker thread gives libcups
// (cupsSetPasswordCB2) before its requests; `data` goes with it. It is called on that
// worker thread when the scheduler asks for a password (cupsDoAuthentication), and never
// for an exchange that has already ended. Without one, or with a null one, libcups is
// given a callback that answers nothing: no prompt, and the exchange ends NotAuthorized.
void setPasswordCallback(cups_password_cb2_t callback, void *data);

// For the password callback, on the thread that libcups called it on, before it returns:
// the password it returns was typed by the person just now, not kept from before. The
// exchange's limit then starts afresh once the callback has returned.
void passwordTypedHere();

// For tests: the file that libcups is opened from at the next exchange, in place of
// libcups.so.2. A file that is missing, or lacks a function, leaves NoLibrary.
void useLibraryFile(const char *file);

} // namespace zelvur::cups
