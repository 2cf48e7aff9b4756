#pragma once

// What the benchmark programs add to the shared test support (tests/support): the
// check that the typical receipt came out, and the clearing between two runs of
// it. The receipt itself is typed by testsupport::typeReceipt with
// testsupport::plainReceipt(): number, seller, "Kort", payer, one item row
// (2 x 12,50), a click into the place field, place, freight and fee left empty,
// the signer's name, from Text4 (where the focus must stand) to the Enter that puts
// the focus on Command1.

#include "platformdoubles.h"
#include "typedreceipt.h"

namespace zelvur {
class ZelvurWindow;
}

namespace zelvur::bench {

// Whether the totals show what the typical receipt gives: " 25,00", " 6,25", "31,25".
bool hasTypicalTotals(ZelvurWindow &window);

// Empties every field the user types into and the result labels, and puts the
// focus back into Text4, so that the receipt can be typed again.
void clearReceipt(ZelvurWindow &window);

} // namespace zelvur::bench
