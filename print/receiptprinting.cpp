#include "receiptprinting.h"

#include "joboptions.h"
#include "pdffile.h"
#include "printer.h"
#include "printerdialog.h"

#include <QApplication>
#include <QBuffer>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <QRandomGenerator>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zelvur {

namespace {

// What the run's own deadline allows beyond the client's limit: the client ends an
// exchange at its limit, and this deadline answers only for one that does not.
constexpr auto DeadlineMargin = 150ms;
// How often the dialog looks whether another modal window has closed.
constexpr auto ModalPollInterval = 100ms;

PrintReason reasonOf(cups::Failure failure) {
    switch (failure) {
    case cups::Failure::None:
    case cups::Failure::Absent:
    case cups::Failure::Silent:
        break;
    case cups::Failure::Wrong:
        return PrintReason::WrongAnswer;
    case cups::Failure::NotAuthorized:
        return PrintReason::NotAuthorized;
    case cups::Failure::NeedsEncryption:
        return PrintReason::NeedsEncryption;
    case cups::Failure::NoLibrary:
        return PrintReason::NoLibrary;
    }
    return PrintReason::NoAnswer;
}

// Gives the pages that the allocator holds free back to the system, in every arena (the
// exchanges' worker threads have their own). A tenth of a millisecond for a heap of a
// few megabytes.
void releaseFreeHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

ReceiptPrinting::ReceiptPrinting(const ReceiptFields &fields, CaptionLookup caption,
                                 PrinterDialog &dialog, QWidget *window, cups::Client *client)
    : m_fields(fields)
    , m_caption(std::move(caption))
    , m_dialog(dialog)
    , m_window(window)
    , m_ownClient(client ? nullptr : std::make_unique<cups::Client>())
    , m_client(client ? *client : *m_ownClient)
    , m_follower(m_client) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // The exchange did not end within its limit: it is left behind, and the print
        // system counts as silent.
        if (m_ticket)
            m_client.abandon(std::exchange(m_ticket, 0));
        if (m_step == Step::Asking)
            asked({cups::Failure::Silent});
        else if (m_step == Step::Handover)
            handedOver({0, cups::Failure::Silent, PrintReason::NoAnswer, {}});
    });
    m_modalWait.setInterval(ModalPollInterval);
    connect(&m_modalWait, &QTimer::timeout, this, &ReceiptPrinting::showDialog);
    m_heapTrim.setSingleShot(true);
    m_heapTrim.setInterval(HeapTrimDelay);
    connect(&m_heapTrim, &QTimer::timeout, this, [] { releaseFreeHeap(); });
    m_follower.setIdleHandler([this] { restWhenIdle(); });
}

ReceiptPrinting::~ReceiptPrinting() {
    if (m_ticket)
        m_client.abandon(m_ticket);
    setCredentials(nullptr);
}

QPrinter &ReceiptPrinting::printer() {
    if (!m_printer)
        m_printer = newPrinter();
    return *m_printer;
}

void ReceiptPrinting::setCredentials(cups::Credentials *credentials) {
    if (m_credentials)
        m_credentials->setPromptObserver({});
    m_credentials = credentials;
    if (m_credentials)
        m_credentials->setPromptObserver([this](bool open) { promptShown(open); });
}

// While the person types a password, the exchange under way waits for them. Once the
// prompt has closed, the scheduler checks the answer, and libcups sends a refused one
// once more before it asks again: the client waits the whole limit for each of the two
// verdicts, and so long may the run's own deadline, or the toolkit's request inside
// the dialog, wait as well.
void ReceiptPrinting::promptShown(bool open) {
    const auto verdicts = 2 * m_answerLimit;
    if (open)
        m_deadline.stop();
    else if (m_ticket)
        m_deadline.start(verdicts + DeadlineMargin);
    if (!open && m_step == Step::Dialog)
        m_toolkitWatch.allowStandstill(verdicts);
}

// A print system's refusal after the person's own answer at the prompt is told as what
// it was: a cancelled prompt, or a password refused twice.
PrintReason ReceiptPrinting::passwordReason(PrintReason reason) const {
    if (reason != PrintReason::NotAuthorized || !m_credentials)
        return reason;
    switch (m_credentials->verdict()) {
    case cups::Credentials::Verdict::Cancelled:
        return PrintReason::PasswordCancelled;
    case cups::Credentials::Verdict::WrongPassword:
        return PrintReason::WrongPassword;
    case cups::Credentials::Verdict::None:
        break;
    }
    return reason;
}

std::unique_ptr<QPrinter> ReceiptPrinting::newPrinter() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The name of the job in the printer's queue and of the PDF's creator.
    printer->setDocName(u"Kvitto"_s);
    printer->setCreator(u"Zelvur"_s);
    return printer;
}

void ReceiptPrinting::setJobReporter(JobFollower::Reporter reporter) {
    m_follower.setReporter(std::move(reporter));
}

void ReceiptPrinting::setLimits(std::chrono::milliseconds answerLimit,
                                std::chrono::milliseconds followLimit,
                                std::chrono::milliseconds firstPoll,
                                std::chrono::milliseconds longestPoll) {
    m_answerLimit = answerLimit;
    m_client.setLimit(answerLimit);
    m_follower.setLimits(followLimit, firstPoll, longestPoll);
}

bool ReceiptPrinting::start() {
    if (running())
        return false;
    m_heapTrim.stop();
    // The page carries the texts of this moment; whatever changes while the run goes
    // on (the clock, the person typing the next receipt) stays off it.
    m_page = resolveReceiptPage(m_fields, m_caption);
    m_askedAfterDialog = false;
    if (m_credentials)
        m_credentials->begin();
    // The toolkit's printer and its dialog ask the print system for its printers on
    // this thread. So the print system is asked first: one that does not answer stops
    // the print here. Where there is none at all, the dialog still offers a file.
    askPrintSystem();
    return true;
}

void ReceiptPrinting::askPrintSystem() {
    m_step = Step::Asking;
    expectAnswer(m_client.reach([this](const cups::Reach &reach) { asked(reach); }));
}

void ReceiptPrinting::cancel() {
    // An open dialog is the person's own to close; it ends the run when it does.
    if (m_step == Step::Idle || (m_step == Step::Dialog && !m_modalWait.isActive()))
        return;
    if (m_ticket)
        m_client.abandon(std::exchange(m_ticket, 0));
    answered();
    finish(Outcome::Cancelled);
}

void ReceiptPrinting::expectAnswer(cups::Client::Ticket ticket) {
    m_ticket = ticket;
    m_deadline.start(m_answerLimit + DeadlineMargin);
    if (std::exchange(m_waiting, true))
        return;
    if (m_waitHandler)
        m_waitHandler(true);
}

void ReceiptPrinting::answered() {
    m_ticket = 0;
    m_deadline.stop();
    if (!std::exchange(m_waiting, false))
        return;
    if (m_waitHandler)
        m_waitHandler(false);
}

void ReceiptPrinting::asked(const cups::Reach &reach) {
    answered(); // the run's own deadline may have answered
    if (m_askedAfterDialog) {
        // Asked again because the dialog left a file of no name: a print system that
        // answers leaves only that.
        const bool answers = reach.failure == cups::Failure::None ||
                             reach.failure == cups::Failure::Absent ||
                             reach.failure == cups::Failure::NoLibrary;
        finish(Outcome::Failed,
               reportOf(answers ? PrintReason::NoFileChosen : reasonOf(reach.failure)));
        return;
    }
    switch (reach.failure) {
    case cups::Failure::None:
    case cups::Failure::Absent:
    case cups::Failure::NoLibrary: // no print system here: the dialog offers a file
        m_step = Step::Dialog;
        showDialog();
        return;
    default:
        finish(Outcome::Failed,
               PrintReport{passwordReason(reasonOf(reach.failure)), {}, {}, {}, {}, false, {}});
        return;
    }
}

void ReceiptPrinting::showDialog() {
    // A message box of the entry checks, opened while the print system was asked,
    // is the person's to close first.
    if (QApplication::activeModalWidget()) {
        if (!m_modalWait.isActive())
            m_modalWait.start();
        return;
    }
    m_modalWait.stop();
    if (m_step != Step::Dialog)
        return;

    // Before the toolkit's first printer: our prompt replaces the toolkit's before its
    // first request.
    if (m_credentials && !m_printer)
        m_credentials->installForToolkit();
    m_toolkitWatch.arm();
    const bool accepted = m_dialog.ShowPrinter(printer(), m_window);
    m_toolkitWatch.disarm();
    if (m_step != Step::Dialog)
        return; // the run ended while the dialog was open
    if (!accepted) {
        finish(Outcome::Cancelled);
        return;
    }
    // A printer that the toolkit cannot find leaves it printing to a file of no name;
    // where the print system stopped answering while the dialog was open, that is
    // what the person is told, not that no file was chosen.
    if (m_printer->outputFormat() == QPrinter::PdfFormat && m_printer->outputFileName().isEmpty()) {
        if (m_toolkitWatch.tripped()) {
            finish(Outcome::Failed, reportOf(PrintReason::NoAnswer));
            return;
        }
        m_askedAfterDialog = true;
        askPrintSystem();
        return;
    }
    deliver();
}

void ReceiptPrinting::deliver() {
    PageProblem problem = PageProblem::None;
    const std::optional<QByteArray> pdf = renderPdf(*m_page, problem);
    if (!pdf) {
        PrintReport report = reportOf(PrintReason::PageFailed);
        report.pageProblem = problem;
        finish(Outcome::Failed, std::move(report));
        return;
    }
    if (m_printer->outputFormat() == QPrinter::PdfFormat) {
        const FileProblem problem = writeFileAtomically(m_printer->outputFileName(), *pdf);
        if (!problem) {
            finish(Outcome::Printed);
            return;
        }
        PrintReport report = reportOf(PrintReason::FileFailed);
        report.fileProblem = problem;
        finish(Outcome::Failed, std::move(report));
        return;
    }
    if (m_printer->printerName().isEmpty()) {
        finish(Outcome::Failed, reportOf(PrintReason::NoPrinterChosen));
        return;
    }
    m_step = Step::Handover;
    m_pdf = *pdf;
    // A mark of this print's own on its job, by which a job whose handover is given up
    // without its id can be found and cancelled later, and never another.
    m_mark = u"z%1"_s.arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0'));
    m_submitted = false;
    const quint64 run = ++m_run;
    expectAnswer(0);
    // The queue's events are subscribed to before its job exists, so that none is missed.
    m_follower.prepare(m_printer->printerName(), [this, run] {
        if (run == m_run && m_step == Step::Handover && !m_submitted)
            submit();
    });
}

void ReceiptPrinting::submit() {
    m_submitted = true;
    cups::Job job{m_printer->printerName(), m_printer->docName(), std::exchange(m_pdf, {}),
                  jobOptions(*m_printer)};
    job.options.append({cups::JobMark, m_mark.toUtf8()});
    // Within the wait that the handover began with: the subscription made before the
    // job counts against the same limit, so that a print system that falls silent after
    // the dialog ends the print within one limit, not two. The exchange itself ends
    // within what is left of that wait, before the run's own deadline: only the exchange
    // knows whether Create-Job made a job, and a job that was made is followed, never
    // told as not printed.
    const std::chrono::milliseconds limit = m_client.limit();
    if (m_deadline.isActive()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(m_deadline.remainingTimeAsDuration()) -
            DeadlineMargin;
        m_client.setLimit(std::clamp(left, std::chrono::milliseconds(0), limit));
    }
    m_ticket =
        m_client.submit(job, [this](const cups::Handover &handover) { handedOver(handover); });
    m_client.setLimit(limit);
}

void ReceiptPrinting::handedOver(const cups::Handover &handover) {
    answered(); // the run's own deadline may have answered
    // A Create-Job that went out and was not answered may still make a job once the
    // scheduler answers again: it is found by its mark and cancelled then.
    if (handover.jobId <= 0 && m_submitted &&
        (handover.jobRequestUnanswered || handover.failure == cups::Failure::Silent))
        m_follower.abandoned(m_printer->printerName(), m_mark);
    if (handover.jobId > 0 && handover.failure == cups::Failure::None) {
        m_follower.follow(m_printer->printerName(), handover.jobId);
        finish(Outcome::Printed);
        return;
    }
    if (handover.jobId > 0) {
        // The document went unconfirmed: said so, and followed, for it may print still.
        m_follower.follow(m_printer->printerName(), handover.jobId, true);
        PrintReport report = reportOf(PrintReason::Unconfirmed);
        report.jobId = handover.jobId;
        finish(Outcome::Failed, std::move(report));
        return;
    }
    const PrintReason reason =
        handover.failure == cups::Failure::None ? handover.reason : reasonOf(handover.failure);
    finish(Outcome::Failed, reportOf(passwordReason(reason), handover.detail));
}

void ReceiptPrinting::finish(Outcome outcome, std::optional<PrintReport> report) {
    answered();
    if (m_credentials)
        m_credentials->end();
    m_pdf.clear();
    m_step = Step::Idle;
    m_page.reset();
    m_modalWait.stop();
    restWhenIdle();
    if (m_finishedHandler)
        m_finishedHandler({outcome, std::move(report)});
}

void ReceiptPrinting::restWhenIdle() {
    if (!running() && m_follower.following() == 0 && m_follower.abandonedHandovers() == 0)
        m_heapTrim.start();
}

PrintReport ReceiptPrinting::reportOf(PrintReason reason, const QString &detail) const {
    PrintReport report{reason, {}, detail, {}, {}, false, {}};
    if (!m_printer)
        return report;
    report.file = m_printer->outputFormat() == QPrinter::PdfFormat;
    if (report.file)
        report.target = m_printer->outputFileName();
    else
        report.target = m_printer->printerName();
    return report;
}

std::optional<QByteArray> ReceiptPrinting::renderPdf(const ReceiptPage &page,
                                                     PageProblem &problem) {
    // The toolkit's PDF engine goes on after a failed write and ends as if all was
    // well, and a write cut short by a full disk counts as no error at all. So the
    // document is made in memory first (a page is some tens of kilobytes) and then
    // written where it goes, where every byte is accounted for. A queue gets the
    // same PDF that the toolkit's own CUPS engine would send it.
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&document);
        writer.setPageLayout(m_printer->pageLayout());
        writer.setResolution(m_printer->resolution());
        writer.setTitle(m_printer->docName());
        writer.setCreator(m_printer->creator());
        writer.setPdfVersion(m_printer->pdfVersion());

        Printer printer(writer);
        printer.setObserver(m_observer);
        if (!renderReceiptPage(page, printer) || !printer.EndDoc()) {
            problem = printer.problem();
            return std::nullopt;
        }
    }
    return document.data();
}

} // namespace zelvur
