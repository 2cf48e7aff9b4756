#include "platform.h"

#include <QMessageBox>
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

} // namespace zelvur
