#pragma once

#include "receiptpage.h"

#include <QString>

#include <memory>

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
// message the caller shows; the next click starts on a fresh printer with the
// user's choices. Nothing on the window is read after the page or changed.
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

    // The printer the dialog is shown on, made when it is first needed: a printer
    // asks the print system for its queues, which start-up need not wait for. It
    // keeps the user's choices from one click to the next (after a failure it is a
    // new printer with those choices).
    QPrinter &printer();

    // Sees every text printed from now on; nullptr for none. Not owned.
    void setObserver(PrintObserver *observer) { m_observer = observer; }

    static inline const QString FailureTitle = QStringLiteral("Utskrift misslyckades");

private:
    static std::unique_ptr<QPrinter> newPrinter();
    // Each gives the reason of a failure, or an empty text once the page arrived.
    QString printToFile(const ReceiptPage &page);
    QString printToQueue(const ReceiptPage &page);
    QString failurePrompt(const QString &reason) const;
    void renewPrinter();

    const ReceiptFields &m_fields;
    CaptionLookup m_caption;
    PrinterDialog &m_dialog;
    QWidget *m_window;
    std::unique_ptr<QPrinter> m_printer;
    PrintObserver *m_observer = nullptr;
};

} // namespace zelvur
