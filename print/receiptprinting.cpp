#include "receiptprinting.h"

#include "platform.h"

#include <QPrinter>

using namespace Qt::StringLiterals;

namespace zelvur {

ReceiptPrinting::ReceiptPrinting(const ReceiptFields &fields, CaptionLookup caption,
                                 PrinterDialog &dialog, MessageBoxes &messages, QWidget *window)
    : m_fields(fields)
    , m_caption(std::move(caption))
    , m_dialog(dialog)
    , m_messages(messages)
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

ReceiptPrinting::Outcome ReceiptPrinting::print() {
    // The page carries the texts of this moment; whatever changes while the
    // dialog is open (the clock, for one) stays off it.
    const ReceiptPage page = resolveReceiptPage(m_fields, m_caption);

    if (!m_dialog.ShowPrinter(printer(), m_window)) {
        return Outcome::Cancelled;
    }

    Printer printer(*m_printer);
    printer.setObserver(m_observer);
    if (renderReceiptPage(page, printer) && printer.EndDoc()) {
        return Outcome::Printed;
    }
    m_messages.critical(m_window, failurePrompt(), FailureTitle);
    renewPrinter();
    return Outcome::Failed;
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

QString ReceiptPrinting::failurePrompt() const {
    if (m_printer->outputFormat() == QPrinter::PdfFormat &&
        !m_printer->outputFileName().isEmpty()) {
        return u"Kvittot kunde inte skrivas till filen %1!!!"_s.arg(m_printer->outputFileName());
    }
    if (m_printer->outputFormat() == QPrinter::NativeFormat &&
        !m_printer->printerName().isEmpty()) {
        return u"Kvittot kunde inte skrivas ut på %1!!!"_s.arg(m_printer->printerName());
    }
    return u"Kvittot kunde inte skrivas ut!!!"_s;
}

} // namespace zelvur
