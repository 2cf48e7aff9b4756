#pragma once

#include "receiptprinting.h"

#include <QMetaObject>

namespace zelvur {

class ZelvurWindow;

// Makes the print button of a window print the window's receipt: its fields and
// captions, through its printer dialog and message boxes, for as long as this
// object lives. It must not outlive the window.
class WindowPrinting {
public:
    explicit WindowPrinting(ZelvurWindow &window);
    ~WindowPrinting();

    WindowPrinting(const WindowPrinting &) = delete;
    WindowPrinting &operator=(const WindowPrinting &) = delete;

    ReceiptPrinting &printing() { return m_printing; }

private:
    ReceiptPrinting m_printing;
    QMetaObject::Connection m_connection;
};

} // namespace zelvur
