#include "platform.h"

#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace zelvur {

void QtMessageBoxes::critical(QWidget *parent, const QString &prompt, const QString &title) {
    QMessageBox box(QMessageBox::Critical, title, prompt, QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // Back to the window the box stood over, also where no window manager does it.
    if (parent)
        parent->window()->activateWindow();
}

bool QtPrinterDialog::ShowPrinter(QPrinter &printer, QWidget *parent) {
    QPrintDialog dialog(&printer, parent);
    // One page, one copy set: nothing to choose but the printer and its options.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace zelvur
