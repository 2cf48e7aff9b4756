#include "windowprinting.h"

#include "zelvurwindow.h"

#include <QObject>

namespace zelvur {

WindowPrinting::WindowPrinting(ZelvurWindow &window, PrinterDialog &dialog)
    : m_window(window)
    , m_printing(
          window.fields(), [&window](QStringView name) { return window.caption(name); }, dialog,
          &window)
    , m_connection(
          QObject::connect(&window, &ZelvurWindow::printRequested, &window, [this] { print(); })) {}

WindowPrinting::~WindowPrinting() {
    QObject::disconnect(m_connection);
}

ReceiptPrinting::Result WindowPrinting::print() {
    ReceiptPrinting::Result result = m_printing.print();
    if (result.outcome == ReceiptPrinting::Outcome::Failed) {
        m_window.messageBoxes().critical(&m_window, result.prompt, result.title);
    }
    return result;
}

} // namespace zelvur
