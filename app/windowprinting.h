#pragma once

#include "receiptprinting.h"

#include <QMetaObject>
#include <QObject>

namespace zelvur {

class PrinterDialog;
class ZelvurWindow;

// Makes the print button of a window print the window's receipt: its fields and
// captions, through `dialog`, with a failure shown in the window's message box,
// and so is a job that a queue took but did not print, when that is known, for as
// long as this object lives. It must outlive neither the window nor the
// dialog.
class WindowPrinting {
public:
    WindowPrinting(ZelvurWindow &window, PrinterDialog &dialog);
    ~WindowPrinting();

    WindowPrinting(const WindowPrinting &) = delete;
    WindowPrinting &operator=(const WindowPrinting &) = delete;

    ReceiptPrinting &printing() { return m_printing; }

    // What a click of the print button does.
    ReceiptPrinting::Result print();

private:
    static constexpr int RetellMs = 300;
    void tell(const ReceiptPrinting::Result &report);

    ZelvurWindow &m_window;
    QObject m_context; // ends a report's waiting with this object
    ReceiptPrinting m_printing;
    QMetaObject::Connection m_connection;
};

} // namespace zelvur
