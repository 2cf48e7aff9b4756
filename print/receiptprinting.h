#pragma once

#include "receiptpage.h"

#include <memory>

class QPrinter;
class QWidget;

namespace zelvur {

class MessageBoxes;
class PrinterDialog;
class PrintObserver;

// The print button's action. A click takes the receipt's page as it stands,
// shows the printer dialog and, if the user confirms it, prints the page as one
// document of one page on the printer chosen there. Cancelling prints nothing.
// A printer that cannot be opened or fails while printing is reported in a
// critical message box; the receipt is left as it was and can be printed again.
// Nothing on the window is changed.
class ReceiptPrinting {
public:
    enum class Outcome { Printed, Cancelled, Failed };

    // `window` parents the dialog and the message box; all references must outlive
    // this object.
    ReceiptPrinting(const ReceiptFields &fields, CaptionLookup caption, PrinterDialog &dialog,
                    MessageBoxes &messages, QWidget *window = nullptr);
    ~ReceiptPrinting();

    ReceiptPrinting(const ReceiptPrinting &) = delete;
    ReceiptPrinting &operator=(const ReceiptPrinting &) = delete;

    // The click of the print button.
    Outcome print();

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
    QString failurePrompt() const;
    void renewPrinter();

    const ReceiptFields &m_fields;
    CaptionLookup m_caption;
    PrinterDialog &m_dialog;
    MessageBoxes &m_messages;
    QWidget *m_window;
    std::unique_ptr<QPrinter> m_printer;
    PrintObserver *m_observer = nullptr;
};

} // namespace zelvur
