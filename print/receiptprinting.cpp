#include "receiptprinting.h"

#include "cupsqueue.h"
#include "printerdialog.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Why a file could not be begun in `folder`, as this process's own user sees it.
QString openFailure(const QFileInfo &folder) {
    const QString name = QDir::toNativeSeparators(folder.filePath());
    const QByteArray native = QFile::encodeName(folder.filePath());
    struct stat status;
    if (::stat(native.constData(), &status) != 0) {
        return errno == EACCES ? u"Du har inte behörighet att skriva i mappen %1"_s.arg(name)
                               : u"Mappen %1 finns inte"_s.arg(name);
    }
    if (!S_ISDIR(status.st_mode)) {
        return u"Mappen %1 finns inte"_s.arg(name);
    }
    if (::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        if (errno == EROFS) {
            return u"Disken är skrivskyddad"_s;
        }
        return u"Du har inte behörighet att skriva i mappen %1"_s.arg(name);
    }
    if (QStorageInfo(folder.filePath()).bytesAvailable() == 0) {
        return u"Disken är full"_s;
    }
    return u"Det går inte att skapa filer i mappen %1"_s.arg(name);
}

// Why a file that was begun in `folder` could not be completed.
QString writeFailure(const QSaveFile &file, const QFileInfo &folder) {
    if (file.error() == QFileDevice::ResourceError ||
        QStorageInfo(folder.filePath()).bytesAvailable() == 0) {
        return u"Disken är full"_s;
    }
    if (!QFileInfo::exists(folder.filePath())) {
        return u"Mappen %1 finns inte längre"_s.arg(QDir::toNativeSeparators(folder.filePath()));
    }
    return u"Filen kunde inte skrivas färdigt"_s;
}

} // namespace

ReceiptPrinting::ReceiptPrinting(const ReceiptFields &fields, CaptionLookup caption,
                                 PrinterDialog &dialog, QWidget *window)
    : m_fields(fields)
    , m_caption(std::move(caption))
    , m_dialog(dialog)
    , m_window(window) {}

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

ReceiptPrinting::Result ReceiptPrinting::print() {
    // The page carries the texts of this moment; whatever changes while the
    // dialog is open (the clock, for one) stays off it.
    const ReceiptPage page = resolveReceiptPage(m_fields, m_caption);

    if (!m_dialog.ShowPrinter(printer(), m_window)) {
        return {Outcome::Cancelled, {}, {}};
    }

    const QString reason =
        m_printer->outputFormat() == QPrinter::PdfFormat ? printToFile(page) : printToQueue(page);
    if (reason.isEmpty()) {
        return {Outcome::Printed, {}, {}};
    }
    Result failed{Outcome::Failed, failurePrompt(reason), FailureTitle};
    renewPrinter();
    return failed;
}

QString ReceiptPrinting::printToFile(const ReceiptPage &page) {
    const QString path = m_printer->outputFileName();
    if (path.isEmpty()) {
        return u"Ingen fil är vald"_s;
    }
    const QFileInfo folder(QFileInfo(path).absolutePath());

    // The toolkit's PDF engine goes on after a failed write and ends as if all was
    // well, and a write cut short by a full disk counts as no error at all. So the
    // document is made in memory first (a page is some tens of kilobytes) and then
    // written here, where every byte is accounted for.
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
            return asReason(printer.errorString());
        }
    }
    const QByteArray &bytes = document.data();

    // Written beside the target and renamed over it only once complete: a file
    // that cannot be completed leaves the earlier one as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return openFailure(folder);
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            file.cancelWriting();
            return writeFailure(file, folder);
        }
        written += n;
    }
    if (!file.commit()) {
        return writeFailure(file, folder);
    }
    if (QFileInfo(path).size() != bytes.size()) {
        return u"Filen kunde inte skrivas färdigt"_s;
    }
    return {};
}

QString ReceiptPrinting::printToQueue(const ReceiptPage &page) {
    const QString queue = m_printer->printerName();
    if (queue.isEmpty()) {
        return u"Ingen skrivare är vald"_s;
    }
    if (QString problem = cups::queueProblem(queue); !problem.isEmpty()) {
        return problem;
    }
    Printer printer(*m_printer);
    printer.setObserver(m_observer);
    if (!renderReceiptPage(page, printer) || !printer.EndDoc()) {
        // A queue that went away or a scheduler that stopped while the page was
        // being made says so more plainly than the engine.
        if (QString problem = cups::queueProblem(queue); !problem.isEmpty()) {
            return problem;
        }
        return asReason(printer.errorString());
    }
    // Ending the painter handed the job over in this thread: did the scheduler take it?
    return cups::handoverProblem();
}

void ReceiptPrinting::renewPrinter() {
    // A printer engine that failed may stay in a state that refuses new choices;
    // the next click starts on a fresh printer with the same choices.
    std::unique_ptr<QPrinter> renewed = newPrinter();
    renewed->setOutputFormat(m_printer->outputFormat());
    if (m_printer->outputFormat() == QPrinter::NativeFormat) {
        renewed->setPrinterName(m_printer->printerName());
    }
    renewed->setOutputFileName(m_printer->outputFileName());
    renewed->setPageLayout(m_printer->pageLayout());
    m_printer = std::move(renewed);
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
