#pragma once

#include "credentials.h"
#include "cupsclient.h"
#include "jobfollower.h"
#include "printreason.h"
#include "receiptpage.h"
#include "toolkitwatch.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QWidget;

namespace zelvur {

class PrinterDialog;
class PrintObserver;

// The print button's action, as one run driven by the event loop. A start takes the
// receipt's page as it stands and goes through its steps, each begun by the answer of
// the one before:
//  1. ask: the print system is asked whether it is there (Client::reach), within the
//     answer limit;
//  2. dialog: the printer dialog, modal (its own run is the only nested one), once no
//     other modal window stands in the way;
//  3. page: the page made once, in memory, for the chosen printer's paper;
//  4. handover: a file is written to a temporary file beside it that replaces it only
//     once every byte is written; for a queue, the follower is made ready first (it
//     subscribes to the scheduler's events, JobFollower::prepare), then the queue is
//     handed the job (Client::submit), marked as this print's own (cups::JobMark),
//     within the answer limit; a Create-Job left unanswered is handed to the follower,
//     which cancels its job once the scheduler answers again;
//  5. follow: a queue's job is followed (JobFollower) until it is printed, and what
//     became of it is reported later, through the job reporter.
// Cancelling the dialog prints nothing. A print counts as done only when the page has
// reached its destination; anything else ends the run with a report of why.
//
// Nothing here waits: every wait on the print system is an exchange of the client,
// and a deadline of this object's own gives the answer within the limit whatever the
// client does. cancel() ends a waiting run at once. A start while a run goes on does
// nothing. Nothing on the window is read after the page, or changed.
class ReceiptPrinting final : public QObject {
public:
    enum class Outcome { Printed, Cancelled, Failed };

    struct Result {
        Outcome outcome = Outcome::Printed;
        // For a failure: what failed, and where.
        std::optional<PrintReport> report;
    };

    enum class Step { Idle, Asking, Dialog, Handover };

    // `window` parents the dialog; the references must outlive this object. Without a
    // client, the object has one of its own.
    ReceiptPrinting(const ReceiptFields &fields, CaptionLookup caption, PrinterDialog &dialog,
                    QWidget *window = nullptr, cups::Client *client = nullptr);
    ~ReceiptPrinting() override;

    ReceiptPrinting(const ReceiptPrinting &) = delete;
    ReceiptPrinting &operator=(const ReceiptPrinting &) = delete;

    // The click of the print button: starts a run, or does nothing (false) while one
    // goes on.
    bool start();
    // Ends the run under way without a word: "Avbryt", the window closed. The dialog,
    // when it is open, is the person's own to close.
    void cancel();
    Step step() const { return m_step; }
    bool running() const { return m_step != Step::Idle; }

    // Called when the run begins to wait for the print system (true) and when it no
    // longer waits (false).
    void setWaitHandler(std::function<void(bool)> handler) { m_waitHandler = std::move(handler); }
    // Called once at the end of every run.
    void setFinishedHandler(std::function<void(const Result &)> handler) {
        m_finishedHandler = std::move(handler);
    }
    // Receives what following a handed-over job found.
    void setJobReporter(JobFollower::Reporter reporter);

    // How long the print system may take to answer one exchange, and how a
    // handed-over job is followed. For tests; the defaults are for people.
    void setLimits(std::chrono::milliseconds answerLimit, std::chrono::milliseconds followLimit,
                   std::chrono::milliseconds firstPoll,
                   std::chrono::milliseconds longestPoll = JobFollower::LongestInterval);
    // How long printing rests, its run ended and nothing left to follow, before the heap's
    // free pages are given back to the system (glibc's malloc_trim): the answers of many
    // jobs followed at once leave them behind, and the allocator keeps them otherwise.
    static constexpr std::chrono::milliseconds HeapTrimDelay{5000};
    // Another delay. For tests.
    void setHeapTrimDelay(std::chrono::milliseconds delay) { m_heapTrim.setInterval(delay); }

    // Jobs still being followed.
    int jobsFollowed() const { return m_follower.following(); }
    // Handovers given up without a job id, whose job is still looked for to cancel.
    int handoversAbandoned() const { return m_follower.abandonedHandovers(); }

    // The printer the dialog is shown on, made when it is first needed: a printer
    // asks the print system for its queues, which start-up need not wait for. It
    // keeps the user's choices from one click to the next.
    QPrinter &printer();

    // Sees every text printed from now on; nullptr for none. Not owned.
    void setObserver(PrintObserver *observer) { m_observer = observer; }

    // Asks the person for the print system's password through `credentials` (not
    // owned; nullptr for none): the answer limit waits while a prompt is open.
    void setCredentials(cups::Credentials *credentials);

private:
    static std::unique_ptr<QPrinter> newPrinter();
    void askPrintSystem();
    void asked(const cups::Reach &reach);
    void showDialog();
    void deliver();
    void submit();
    void handedOver(const cups::Handover &handover);
    void expectAnswer(cups::Client::Ticket ticket);
    void answered();
    void promptShown(bool open);
    PrintReason passwordReason(PrintReason reason) const;
    void finish(Outcome outcome, std::optional<PrintReport> report = std::nullopt);
    // Starts the wait before the heap is trimmed, where nothing runs or is followed.
    void restWhenIdle();
    // A report of this print on its printer or file.
    PrintReport reportOf(PrintReason reason, const QString &detail = {}) const;
    // The page as a PDF for the chosen printer's paper, or the reason it failed.
    std::optional<QByteArray> renderPdf(const ReceiptPage &page, PageProblem &problem);

    const ReceiptFields &m_fields;
    CaptionLookup m_caption;
    PrinterDialog &m_dialog;
    QPointer<QWidget> m_window;
    std::unique_ptr<cups::Client> m_ownClient;
    cups::Client &m_client;
    JobFollower m_follower;
    ToolkitWatch m_toolkitWatch;
    std::unique_ptr<QPrinter> m_printer;
    PrintObserver *m_observer = nullptr;
    cups::Credentials *m_credentials = nullptr;
    std::chrono::milliseconds m_answerLimit = cups::AnswerLimit;

    Step m_step = Step::Idle;
    std::optional<ReceiptPage> m_page;
    bool m_askedAfterDialog = false;
    QByteArray m_pdf; // the page, until it is handed over
    QString m_mark;   // cups::JobMark of this print's job
    bool m_submitted = false;
    quint64 m_run = 0; // counts handovers, so that a late answer finds its own
    cups::Client::Ticket m_ticket = 0;
    bool m_waiting = false;
    QTimer m_deadline;  // the answer limit of the exchange under way, kept here
    QTimer m_modalWait; // the dialog waits for another modal window to close
    QTimer m_heapTrim;  // HeapTrimDelay, once nothing runs or is followed

    std::function<void(bool)> m_waitHandler;
    std::function<void(const Result &)> m_finishedHandler;
};

} // namespace zelvur
