#include "printerdialog.h"

#include <QPrintDialog>
#include <QPrinter>

namespace zelvur {

bool QtPrinterDialog::ShowPrinter(QPrinter &printer, QWidget *parent) {
    QPrintDialog dialog(&printer, parent);
    // One page, one copy set: nothing to choose but the printer and its options.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace zelvur
