#pragma once

#include "receiptfields.h"

#include <QString>
#include <QStringView>

#include <span>

namespace zelvur {

struct TotalsFailure;

// Where Enter sends the focus, and the required-field checks that stop the user
// on a missing entry. Both are constant tables; ZelvurWindow runs them.

// Which rows of a control array an Enter step applies to (ignored for single
// controls).
enum class FromRows { Any, AllButLast, Last };

// The row of the target control: none for a single control, the row that Enter
// was pressed in, the next one, or row 0.
enum class ToRow { None, Same, Next, First };

// What runs before the focus moves; a failure keeps the focus where it is.
enum class BeforeMove {
    Nothing,
    EnterChecks,    // the Enter checks of the field; a missing entry stops the move
    DefaultFreight, // an empty freight becomes "0"
    ComputeTotals,  // the totals; a failure is reported and stops the move
};

struct EnterStep {
    QStringView from;
    FromRows rows;
    QStringView to;
    ToRow toRow;
    BeforeMove before;
};

// The Enter step for the control `name` (at `row` for an array member), or null
// when Enter does nothing there.
const EnterStep *findEnterStep(QStringView name, int row);

enum class CheckTrigger {
    LostFocus, // the focus passes from `starter` to another control of the window
    Enter,     // Enter in `starter`
};

// When `tested` is the empty string, a critical message box with `prompt` and
// `title`, then the focus to `target`. For an array starter, `tested` and
// `target` are taken at the starter's row.
struct RequiredFieldCheck {
    CheckTrigger trigger;
    QStringView starter;
    Field tested;
    QStringView prompt;
    QStringView title;
    QStringView target;
};

std::span<const RequiredFieldCheck> requiredFieldChecks();

// The message box of a failed ComputeTotals; `fieldName` is the accessible name of
// the field that holds no amount.
struct TotalsMessage {
    QString prompt;
    QString title;
};
TotalsMessage totalsFailureMessage(const TotalsFailure &failure, const QString &fieldName);

} // namespace zelvur
