#pragma once

#include "cupsclient.h"
#include "cupsqueue.h"
#include "jobfollower.h"
#include "receiptpage.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QWidget;

namespace zelvur {

class PrinterDialog;
class PrintObserver;

// The print button's action. A click takes the receipt's page as it stands,
// shows the printer dialog and, if the user confirms it, prints the page as one
// document of one page on the printer chosen there. Cancelling prints nothing.
//
// A print counts as done only when the page has reached its destination:
//  - a file is written to a temporary file beside it, which replaces the file
//    only once every byte is written (a file that cannot be completed leaves an
//    earlier file of that name as it was, and nothing of its own behind);
//  - a printer queue must have accepted the job from the print system.
// Anything else is a failure, given back with the Swedish prompt and title of the
// message the caller shows. Nothing on the window is read after the page or changed.
//
// No wait on the print system holds the window. Before the dialog (which asks the
// print system for its printers on this thread) the print system must answer within
// the answer limit (cups::AnswerLimit unless setLimits says otherwise); the page goes to a queue on
// a thread of its own, within the same limit. Meanwhile the event loop runs (see
// waitForPrintSystem): a second click is ignored, and closing the window gives the print up. Once a
// queue has taken the job, the job is followed (JobFollower) and a receipt that does not come out
// is reported later, through the job reporter.
class ReceiptPrinting {
public:
    enum class Outcome { Printed, Cancelled, Failed };

    struct Result {
        Outcome outcome = Outcome::Printed;
        // For a failure: the message for the user, naming the file or the printer
        // and why it failed.
        QString prompt;
        QString title;
    };

    // `window` parents the dialog; the references must outlive this object.
    ReceiptPrinting(const ReceiptFields &fields, CaptionLookup caption, PrinterDialog &dialog,
                    QWidget *window = nullptr);
    ~ReceiptPrinting();

    ReceiptPrinting(const ReceiptPrinting &) = delete;
    ReceiptPrinting &operator=(const ReceiptPrinting &) = delete;

    // The click of the print button.
    Result print();

    // Receives what following a handed-over job found: a receipt that waits in a
    // stopped queue, one that was not printed, or one that could not be followed.
    // Called on this object's thread, after print() has returned.
    void setJobReporter(std::function<void(const Result &)> reporter);

    // How long the print system may take to answer one request, and how long a
    // handed-over job is followed. For tests; the defaults are for people.
    void setLimits(std::chrono::milliseconds answerLimit, std::chrono::milliseconds followLimit,
                   std::chrono::milliseconds pollInterval);
    // Jobs still being followed.
    int jobsFollowed() const { return m_follower.following(); }

    // The printer the dialog is shown on, made when it is first needed: a printer
    // asks the print system for its queues, which start-up need not wait for. It
    // keeps the user's choices from one click to the next.
    QPrinter &printer();

    // Sees every text printed from now on; nullptr for none. Not owned.
    void setObserver(PrintObserver *observer) { m_observer = observer; }

    static inline const QString FailureTitle = QStringLiteral("Utskrift misslyckades");
    static inline const QString WaitingTitle = QStringLiteral("Kvittot väntar i kön");
    static inline const QString UnknownTitle = QStringLiteral("Utskriften kunde inte följas");
    static inline const QString PrintedTitle = QStringLiteral("Kvittot är utskrivet");
    static inline const QString NoAnswer = cups::NoAnswer;

private:
    static std::unique_ptr<QPrinter> newPrinter();
    // Whether the print system stops a print: one that does not answer within the
    // limit, or a wait that the user gave up.
    std::optional<Result> printSystemProblem(bool beforeDialog);
    // The page as a PDF for the chosen printer's paper, or the reason it failed.
    std::optional<QByteArray> renderPdf(const ReceiptPage &page, QString &reason);
    // Each gives the reason of a failure, or an empty text once the page arrived.
    QString printToFile(const QByteArray &pdf);
    QString printToQueue(const QByteArray &pdf, bool &cancelled);
    QString failurePrompt(const QString &reason) const;

    const ReceiptFields &m_fields;
    CaptionLookup m_caption;
    PrinterDialog &m_dialog;
    QWidget *m_window;
    std::unique_ptr<QPrinter> m_printer;
    PrintObserver *m_observer = nullptr;
    cups::Client m_client; // for following the jobs
    JobFollower m_follower;
    std::chrono::milliseconds m_answerLimit = cups::AnswerLimit;
    bool m_busy = false; // a print is waiting for the print system
};

} // namespace zelvur
