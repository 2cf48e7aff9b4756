#pragma once

#include "platform.h"

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace zelvur {
class ZelvurWindow;
}

namespace zelvur::bench {

// Message boxes that only count: the typical receipt shows none, so a count above
// zero means the run did not do what it measures.
class CountingMessageBoxes final : public MessageBoxes {
public:
    void critical(QWidget *, const QString &prompt, const QString &) override { prompts << prompt; }
    QStringList prompts;
};

// The printer dialog, accepted at once with the output going to a PDF file.
class AcceptToPdf final : public PrinterDialog {
public:
    explicit AcceptToPdf(QString path)
        : m_path(std::move(path)) {}
    bool ShowPrinter(QPrinter &printer, QWidget *parent) override;
    int shown = 0;

private:
    QString m_path;
};

// Types the typical receipt into `window` with real key events, from the receipt
// number in Text4 (where the focus must stand) to the Enter that puts the focus
// on Command1: number, seller, "Kort", payer, one item row (2 x 12,50), a click
// into the place field, place, freight and fee left empty, the signer's name.
void typeTypicalReceipt(ZelvurWindow &window);

// Whether the totals show what the typical receipt gives: " 25,00", " 6,25", "31,25".
bool hasTypicalTotals(ZelvurWindow &window);

// Empties every field the user types into and the result labels, and puts the
// focus back into Text4, so that the receipt can be typed again.
void clearReceipt(ZelvurWindow &window);

// Shows `window`, makes it the active window and waits until it is.
bool showAndActivate(QWidget &window);

} // namespace zelvur::bench
