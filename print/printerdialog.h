#pragma once

#include "printreason.h"

#include <QString>

class QPrinter;
class QWidget;

namespace zelvur {

// The system's printer-selection dialog (CommonDialog1). Shows the dialog
// modally on `printer`, which the user's choices are applied to, and tells
// whether the user confirmed it.
class PrinterDialog {
public:
    virtual ~PrinterDialog() = default;
    virtual bool ShowPrinter(QPrinter &printer, QWidget *parent) = 0;
};

// The words of the dialog's refusal of a file name that names no regular file:
// `kind` is what `path` names (a FIFO, a device, a socket, a folder or something
// else). The window gives them from its table of print messages.
using FileRefusalText = QString (*)(FileProblem::Kind kind, const QString &path);

// Qt's own dialog, which refuses a file name that names no regular file and says
// why under the field, on its OK button's tool tip and to a screen reader.
class QtPrinterDialog final : public PrinterDialog {
public:
    explicit QtPrinterDialog(FileRefusalText refusalText)
        : m_refusalText(refusalText) {}
    bool ShowPrinter(QPrinter &printer, QWidget *parent) override;

private:
    FileRefusalText m_refusalText;
};

} // namespace zelvur
