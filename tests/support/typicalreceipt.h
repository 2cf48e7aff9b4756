#pragma once

// The typical receipt of one item row, defined once in typicalreceipt.json beside
// this file, which the end-to-end driver tests/e2e/x11_receipt.py reads too: the
// texts the user enters and what the window computes from them. The suites and the
// benchmark programs either type it into the real window with real key events, as
// the user enters it (line by line with Enter, a click into the place field after
// the item row, Enter through freight and fee, the signer's name), or fill it into
// a receipt's fields at once. Every expected text of it comes from here.

#include <QString>
#include <QStringList>

namespace zelvur {
class ReceiptFields;
class ZelvurWindow;
} // namespace zelvur

namespace zelvur::testsupport {

struct ReceiptTexts {
    // Entered, in the order Enter walks them.
    QString number;
    QStringList seller; // name, street, postal address
    QString payment;
    QStringList payer; // name, street, postal address
    QString description, quantity, price;
    QString place;
    QString signer;

    // Computed by the window: row 0's line sum, the freight and fee that an empty
    // field becomes, and the three totals.
    QString lineSum, freight, fee;
    QString exMoms, inkMoms, total;

    // The clock's labels, for a receipt filled without the window's clock.
    QString date, time;

    // What Enter walks from the number in Text4 to the price of row 0.
    QStringList firstRow() const;
};

// A seller and a payer, one item row of quantity and price, a place, freight and
// fee left empty (both become "0"), a signer, and the totals the window computes.
const ReceiptTexts &typicalReceipt();

// Every field of the typical receipt as the window holds it once the receipt is
// entered and its totals computed, the signature box left empty; the date and time
// labels hold the receipt's own.
void fillTypicalReceipt(ReceiptFields &fields);

// Whether the line sum and the totals are the typical receipt's.
bool hasTypicalTotals(const ReceiptFields &fields);

// Empties every field the user types into and the result labels, and puts the
// focus back into Text4, so that the receipt can be typed again.
void clearReceipt(ZelvurWindow &window);

// One key event per character at the focused widget, as a keyboard sends them:
// ASCII with its key code, anything else (å, a line break, an emoji of two code
// units) as the event's text alone. False, and nothing sent, when no widget has
// the focus.
[[nodiscard]] bool typeText(const QString &text);

// Return at the focused widget.
void pressEnter();

// The first row of `receipt` (ReceiptTexts::firstRow), each line typed and followed
// by Enter, from Text4 (where the focus must stand). The Enter after the price
// computes the line sum and leaves the focus in row 1's description. False when at
// a line no widget had the focus.
[[nodiscard]] bool typeFirstRow(const ReceiptTexts &receipt = typicalReceipt());

// The rest: a click into the place field, the place and Enter, Enter through
// freight and fee (both become "0", then the totals), the signer's name and
// Enter, which puts the focus on Command1. False as typeFirstRow.
[[nodiscard]] bool typeRest(ZelvurWindow &window, const ReceiptTexts &receipt = typicalReceipt());

// typeFirstRow, then typeRest.
[[nodiscard]] bool typeReceipt(ZelvurWindow &window,
                               const ReceiptTexts &receipt = typicalReceipt());

} // namespace zelvur::testsupport
