#pragma once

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

class QtPrinterDialog final : public PrinterDialog {
public:
    bool ShowPrinter(QPrinter &printer, QWidget *parent) override;
};

} // namespace zelvur
