#include "receiptprinting.h"

#include "cupsqueue.h"
#include "joboptions.h"
#include "pdffile.h"
#include "printerdialog.h"
#include "printsystemwait.h"

#include <QBuffer>
#include <QDir>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QScopedValueRollback>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

// The printer's error as the reason of the message: without its full stop.
QString asReason(QString error) {
    if (error.endsWith(u'.')) {
        error.chop(1);
    }
    return error.isEmpty() ? u"Skrivaren rapporterade ett fel"_s : error;
}

// What following a job found, as the message for the user.
ReceiptPrinting::Result jobMessage(const PrintReport &report) {
    const QString &queue = report.target;
    const QString reason = cups::printerReasonText(report.printerReasons, report.printerMessage);
    const QString why = reason.isEmpty() ? QString() : u" (%1)"_s.arg(reason);
    const auto failed = [](const QString &prompt, const QString &title) {
        return ReceiptPrinting::Result{ReceiptPrinting::Outcome::Failed, prompt, title};
    };
    switch (report.reason) {
    case PrintReason::JobWaitsInStoppedQueue:
        return failed(u"Kvittot väntar i kön på skrivaren %1, som är stoppad%2. Det skrivs ut "
                      u"först när skrivaren startas igen!!!"_s.arg(queue, why),
                      ReceiptPrinting::WaitingTitle);
    case PrintReason::JobNotPrinted:
        if (reason.isEmpty())
            return failed(u"Kvittot skrevs inte ut på skrivaren %1. Skrivaren avbröt "
                          u"utskriften!!!"_s.arg(queue),
                          ReceiptPrinting::FailureTitle);
        return failed(u"Kvittot skrevs inte ut på skrivaren %1: %2!!!"_s.arg(queue, reason),
                      ReceiptPrinting::FailureTitle);
    case PrintReason::JobCancelled:
        return failed(u"Kvittot skrevs inte ut på skrivaren %1: utskriften avbröts!!!"_s.arg(queue),
                      ReceiptPrinting::FailureTitle);
    case PrintReason::JobStillPrinting:
        return failed(u"Kvittot skrivs fortfarande ut på skrivaren %1%2!!!"_s.arg(queue, why),
                      ReceiptPrinting::WaitingTitle);
    case PrintReason::JobPrintedAfterAll:
        return failed(u"Kvittot har nu skrivits ut på skrivaren %1!!!"_s.arg(queue),
                      ReceiptPrinting::PrintedTitle);
    case PrintReason::JobNotFollowed:
        return failed(
            u"Det gick inte att få veta om kvittot skrevs ut på skrivaren %1. %2!!!"_s.arg(
                queue, cups::NoAnswer),
            ReceiptPrinting::UnknownTitle);
    case PrintReason::JobStillWaiting:
    default:
        return failed(u"Kvittot har ännu inte skrivits ut på skrivaren %1 utan väntar kvar i "
                      u"kön%2!!!"_s.arg(queue, why),
                      ReceiptPrinting::WaitingTitle);
    }
}

} // namespace

ReceiptPrinting::ReceiptPrinting(const ReceiptFields &fields, CaptionLookup caption,
                                 PrinterDialog &dialog, QWidget *window)
    : m_fields(fields)
    , m_caption(std::move(caption))
    , m_dialog(dialog)
    , m_window(window)
    , m_follower(m_client) {}

ReceiptPrinting::~ReceiptPrinting() = default;

QPrinter &ReceiptPrinting::printer() {
    if (!m_printer) {
        m_printer = newPrinter();
    }
    return *m_printer;
}

std::unique_ptr<QPrinter> ReceiptPrinting::newPrinter() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The name of the job in the printer's queue and of the PDF's creator.
    printer->setDocName(u"Kvitto"_s);
    printer->setCreator(u"Zelvur"_s);
    return printer;
}

void ReceiptPrinting::setJobReporter(std::function<void(const Result &)> reporter) {
    m_follower.setReporter([reporter = std::move(reporter)](const PrintReport &report) {
        if (reporter)
            reporter(jobMessage(report));
    });
}

void ReceiptPrinting::setLimits(std::chrono::milliseconds answerLimit,
                                std::chrono::milliseconds followLimit,
                                std::chrono::milliseconds pollInterval) {
    m_answerLimit = answerLimit;
    m_client.setLimit(answerLimit);
    m_follower.setLimits(followLimit, pollInterval,
                         pollInterval *
                             (JobFollower::LongestInterval / JobFollower::FirstInterval));
}

ReceiptPrinting::Result ReceiptPrinting::print() {
    // One print at a time: a click while one waits for the print system does nothing.
    if (m_busy)
        return {Outcome::Cancelled, {}, {}};
    const QScopedValueRollback busy(m_busy, true);

    // The page carries the texts of this moment; whatever changes while the
    // dialog is open (the clock, for one) stays off it.
    const ReceiptPage page = resolveReceiptPage(m_fields, m_caption);

    if (std::optional<Result> problem = printSystemProblem(true))
        return *problem;
    if (!m_dialog.ShowPrinter(printer(), m_window)) {
        return {Outcome::Cancelled, {}, {}};
    }
    // A printer that the toolkit cannot find leaves it printing to a file of no name;
    // where the print system stopped answering while the dialog was open, that is
    // what the user is told, not that no file was chosen.
    if (m_printer->outputFormat() == QPrinter::PdfFormat && m_printer->outputFileName().isEmpty()) {
        if (std::optional<Result> problem = printSystemProblem(false))
            return *problem;
    }

    QString reason;
    bool cancelled = false;
    if (const std::optional<QByteArray> pdf = renderPdf(page, reason)) {
        reason = m_printer->outputFormat() == QPrinter::PdfFormat ? printToFile(*pdf)
                                                                  : printToQueue(*pdf, cancelled);
    }
    if (cancelled)
        return {Outcome::Cancelled, {}, {}};
    if (reason.isEmpty()) {
        return {Outcome::Printed, {}, {}};
    }
    return {Outcome::Failed, failurePrompt(reason), FailureTitle};
}

// The toolkit's printer and its dialog ask the print system for its printers on
// this thread and wait for the answer without a limit. So the print system is
// asked first, on a thread of its own: one that takes the connection and does not
// answer stops the print here. Where there is none at all, the dialog still offers
// a file. Where it answers, the toolkit's own requests on this thread are bounded
// as well, for a scheduler that stops answering while the dialog is open.
std::optional<ReceiptPrinting::Result> ReceiptPrinting::printSystemProblem(bool beforeDialog) {
    cups::Limit limit(m_answerLimit);
    cups::Presence reach = cups::Presence::Cancelled;
    if (!waitForPrintSystem(m_window, limit, [&] { reach = cups::reach(limit); }) ||
        reach == cups::Presence::Cancelled)
        return Result{Outcome::Cancelled, {}, {}};
    if (reach == cups::Presence::Silent)
        return Result{Outcome::Failed, u"Kvittot kunde inte skrivas ut. %1!!!"_s.arg(NoAnswer),
                      FailureTitle};
    if (reach == cups::Presence::Answers && beforeDialog)
        cups::boundToolkitRequests(m_answerLimit);
    return std::nullopt;
}

std::optional<QByteArray> ReceiptPrinting::renderPdf(const ReceiptPage &page, QString &reason) {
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
            reason = asReason(printer.errorString());
            return std::nullopt;
        }
    }
    return document.data();
}

QString ReceiptPrinting::printToFile(const QByteArray &bytes) {
    const QString path = m_printer->outputFileName();
    if (path.isEmpty()) {
        return u"Ingen fil är vald"_s;
    }
    return writeFileAtomically(path, bytes);
}

// Hands the document to the queue on a thread of its own, within the answer
// limit, and follows the job once the queue has taken it.
QString ReceiptPrinting::printToQueue(const QByteArray &pdf, bool &cancelled) {
    const QString queue = m_printer->printerName();
    if (queue.isEmpty()) {
        return u"Ingen skrivare är vald"_s;
    }
    const cups::Job job{queue, m_printer->docName(), pdf, jobOptions(*m_printer)};
    cups::Limit limit(m_answerLimit);
    cups::Submission handover;
    waitForPrintSystem(m_window, limit, [&] { handover = cups::submit(job, limit); });
    if (handover.jobId > 0) {
        m_follower.follow(queue, handover.jobId);
        return {};
    }
    cancelled = handover.cancelled || limit.cancelled();
    return handover.problem.isEmpty() ? NoAnswer : handover.problem;
}

QString ReceiptPrinting::failurePrompt(const QString &reason) const {
    if (m_printer->outputFormat() == QPrinter::PdfFormat &&
        !m_printer->outputFileName().isEmpty()) {
        return u"Kvittot kunde inte skrivas till filen %1. %2!!!"_s.arg(
            QDir::toNativeSeparators(m_printer->outputFileName()), reason);
    }
    if (m_printer->outputFormat() == QPrinter::NativeFormat &&
        !m_printer->printerName().isEmpty()) {
        return u"Kvittot kunde inte skrivas ut på %1. %2!!!"_s.arg(m_printer->printerName(),
                                                                   reason);
    }
    return u"Kvittot kunde inte skrivas ut. %1!!!"_s.arg(reason);
}

} // namespace zelvur
