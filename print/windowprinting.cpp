/*
 * Connects the window's printRequested signal to print() on the ReceiptPrinting held here; as that
 * slot captures this object, the destructor disconnects it before the members go.
 */
#include "windowprinting.h"

#include "zelvurwindow.h"

#include <QObject>

namespace zelvur {

WindowPrinting::WindowPrinting(ZelvurWindow &window)
    : m_printing(
          window.fields(), [&window](QStringView name) { return window.caption(name); },
          window.commonDialog(), window.messageBoxes(), &window)
    , m_connection(QObject::connect(&window, &ZelvurWindow::printRequested, &window,
                                    [this] { m_printing.print(); })) {}

WindowPrinting::~WindowPrinting() {
    QObject::disconnect(m_connection);
}

} // namespace zelvur
