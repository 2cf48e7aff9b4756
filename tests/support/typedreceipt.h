#pragma once

// A receipt of one item row typed into the real window with real key events, as
// the user enters it: line by line with Enter, a click into the place field after
// the item row, Enter through freight and fee, the signer's name.

#include <QString>
#include <QStringList>

namespace zelvur {
class ZelvurWindow;
}

namespace zelvur::testsupport {

struct TypedReceipt {
    // The lines that Enter walks from the number in Text4 to the price of row 0:
    // number, the seller's three lines, payment method, the payer's three lines,
    // description, quantity and price.
    QStringList head;
    QString place;
    QString signer;
};

// The typical receipt, as fillTypicalReceipt of the printing suites fills it:
// 1042, "Zelvur Handel AB" of Stockholm, "Kort", "Anna Ek" of "Björkvägen 3",
// "Skruvdragare" 2 x 12,50, place "Stockholm", signed "Anna Ek".
TypedReceipt typicalReceipt();

// The same receipt with other texts, all of them ASCII: 1001, "Zelvur AB" of Lund,
// "Kort", "Anna Andersson" of Ystad, "Pennor" 2 x 12,50, place "Lund", signed
// "Anna Andersson". Freight and fee left empty, both give the totals " 25,00",
// " 6,25" and "31,25".
TypedReceipt plainReceipt();

// One key event per character at the focused widget, as a keyboard sends them:
// ASCII with its key code, anything else (å, a line break, an emoji of two code
// units) as the event's text alone. False, and nothing sent, when no widget has
// the focus.
bool typeText(const QString &text);

// Return at the focused widget.
void pressEnter();

// The head of `receipt`, each line typed and followed by Enter, from Text4 (where
// the focus must stand). The Enter after the price computes the line sum and
// leaves the focus in row 1's description. False when at a line no widget had
// the focus.
bool typeFirstRow(const TypedReceipt &receipt);

// The rest: a click into the place field, the place and Enter, Enter through
// freight and fee (both become "0", then the totals), the signer's name and
// Enter, which puts the focus on Command1. False as typeFirstRow.
bool typeRest(ZelvurWindow &window, const TypedReceipt &receipt);

// typeFirstRow, then typeRest.
bool typeReceipt(ZelvurWindow &window, const TypedReceipt &receipt);

} // namespace zelvur::testsupport
