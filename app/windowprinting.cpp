#include "windowprinting.h"

#include "zelvurwindow.h"

#include <QApplication>
#include <QObject>
#include <QTimer>

namespace zelvur {

WindowPrinting::WindowPrinting(ZelvurWindow &window, PrinterDialog &dialog)
    : m_window(window)
    , m_printing(
          window.fields(), [&window](QStringView name) { return window.caption(name); }, dialog,
          &window)
    , m_connection(
          QObject::connect(&window, &ZelvurWindow::printRequested, &window, [this] { print(); })) {
    m_printing.setJobReporter([this](const ReceiptPrinting::Result &report) { tell(report); });
}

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

// What became of a job is told once nothing modal is open: the user is not
// interrupted in a message box of the entry checks or in the printer dialog.
void WindowPrinting::tell(const ReceiptPrinting::Result &report) {
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        QTimer::singleShot(RetellMs, &m_context, [this, report] { tell(report); });
        return;
    }
    m_window.messageBoxes().critical(&m_window, report.prompt, report.title);
}

} // namespace zelvur
