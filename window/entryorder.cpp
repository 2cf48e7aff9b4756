/*
 * Holds the keyboard route through the receipt form and the checks on missing entries as constant
 * tables, and looks up rows in them. The window asks findEnterStep for the step of the focused
 * control, runs the work named there, then moves the focus; runChecks walks the other table on a
 * focus loss or on Enter. The tables keep no state, and both are tested against the control table
 * during compilation. The message texts for failed totals are also chosen here.
 */
#include "entryorder.h"

#include "controltable.h"
#include "receiptops.h"

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

// clang-format off
constexpr EnterStep EnterPath[] = {
    // focus in                         Enter moves the focus to
    {u"Text4",   FromRows::Any,        u"Text1",    ToRow::None,  BeforeMove::Nothing},
    {u"Text1",   FromRows::Any,        u"Text2",    ToRow::None,  BeforeMove::Nothing},
    {u"Text2",   FromRows::Any,        u"Text3",    ToRow::None,  BeforeMove::Nothing},
    {u"Text3",   FromRows::Any,        u"Combo1",   ToRow::None,  BeforeMove::Nothing},
    {u"Combo1",  FromRows::Any,        u"Text45",   ToRow::None,  BeforeMove::Nothing},
    {u"Text45",  FromRows::Any,        u"Text46",   ToRow::None,  BeforeMove::Nothing},
    {u"Text46",  FromRows::Any,        u"Text47",   ToRow::None,  BeforeMove::Nothing},
    {u"Text47",  FromRows::Any,        u"txtSpec",  ToRow::First, BeforeMove::Nothing},
    {u"txtSpec", FromRows::Any,        u"txtAnt",   ToRow::Same,  BeforeMove::Nothing},
    {u"txtAnt",  FromRows::Any,        u"txtPris",  ToRow::Same,  BeforeMove::EnterChecks},
    {u"txtPris", FromRows::AllButLast, u"txtSpec",  ToRow::Next,  BeforeMove::Nothing},
    {u"txtPris", FromRows::Last,       u"Text43",   ToRow::None,  BeforeMove::Nothing},
    {u"Text43",  FromRows::Any,        u"Text63",   ToRow::None,  BeforeMove::Nothing},
    {u"Text63",  FromRows::Any,        u"Text62",   ToRow::None,  BeforeMove::DefaultFreight},
    {u"Text62",  FromRows::Any,        u"Text44",   ToRow::None,  BeforeMove::ComputeTotals},
    {u"Text44",  FromRows::Any,        u"Command1", ToRow::None,  BeforeMove::Nothing},
};

// The tested field need not be the starter: leaving Text45 tests Combo1, and an empty one sends
// the focus back there. runChecks stops at the first entry whose trigger and starter match, so a
// second entry with the same pair would never run.
constexpr RequiredFieldCheck Checks[] = {
    {CheckTrigger::LostFocus, u"Text4",  Field::Text4,
     u"Du glömde ange Nummer!!!", u"Nummer saknas", u"Text4"},
    {CheckTrigger::LostFocus, u"Text3",  Field::Text3,
     u"Du glömde ange Namn, Adress och Postadress!!!", u"Namn, Adress och Postadress saknas", u"Text1"},
    {CheckTrigger::LostFocus, u"Text45", Field::Combo1,
     u"Du glömde ange Betalningssätt!!!", u"Betalningssätt saknas", u"Combo1"},
    {CheckTrigger::LostFocus, u"Text47", Field::Text45,
     u"Du glömde ange Namn, Adress och Postadress!!!", u"Namn, Adress och Postadress saknas", u"Text45"},
    {CheckTrigger::LostFocus, u"Text63", Field::Text43,
     u"Du glömde ange Ort!!!", u"Ort saknas", u"Text43"},
    {CheckTrigger::Enter,     u"txtAnt", Field::txtAnt,
     u"Du glömde ange Antal!!!", u"Antal saknas", u"txtAnt"},
};
// clang-format on

// A misspelt name in these tables would do nothing at run time: the build fails
// instead. A single control's step goes to a row only if it names an array, and
// an array's check names its target at the same row, so an array.
using controltable::isControl;
using controltable::isControlArray;

consteval bool enterPathNamesControls() {
    for (const EnterStep &step : EnterPath) {
        const bool fromArray = isControlArray(step.from);
        // A single control has row -1, which FromRows::Last can never match, so only Any is
        // allowed for it.
        if (!fromArray && (!isControl(step.from) || step.rows != FromRows::Any))
            return false;
        const bool toArray = step.toRow != ToRow::None;
        // The window finds controls by name and row together. An array name with row -1, or a
        // single name with a row, finds nothing and the focus would stay put.
        if (toArray ? !isControlArray(step.to) : !isControl(step.to))
            return false;
        // Same copies the starter's row, and -1 is no row of an array. Next needs no such test:
        // from a single control it gives -1 + 1 = 0, the first row.
        if (step.toRow == ToRow::Same && !fromArray)
            return false;
    }
    return true;
}
static_assert(enterPathNamesControls(), "the Enter path names a control that the table lacks");

consteval bool checksNameControls() {
    for (const RequiredFieldCheck &check : Checks) {
        const bool array = isControlArray(check.starter);
        if (!array && !isControl(check.starter))
            return false;
        if (array ? !isControlArray(check.target) : !isControl(check.target))
            return false;
    }
    return true;
}
static_assert(checksNameControls(), "a check names a control that the table lacks");

bool rowMatches(FromRows rows, int row) {
    switch (rows) {
    case FromRows::Any:
        return true;
    case FromRows::AllButLast:
        return row < ItemRowCount - 1;
    case FromRows::Last:
        // The exact complement of AllButLast, so the two txtPris steps never both match a row. It
        // also keeps Next, which adds 1, from running past the last row.
        return row >= ItemRowCount - 1;
    }
    return false;
}

} // namespace

// The first match wins. The pointer refers to the constant table, so it stays valid and the caller
// must not free it.
const EnterStep *findEnterStep(QStringView name, int row) {
    for (const EnterStep &step : EnterPath) {
        if (step.from == name && rowMatches(step.rows, row))
            return &step;
    }
    return nullptr;
}

std::span<const RequiredFieldCheck> requiredFieldChecks() {
    return Checks;
}

TotalsMessage totalsFailureMessage(const TotalsFailure &failure, const QString &fieldName) {
    switch (failure.reason) {
    // Only this reason uses fieldName, which replaces %1 in the prompt.
    case TotalsFailure::Reason::NotAnAmount:
        return {u"Summan kan inte räknas ut: %1 är inget belopp!!!"_s.arg(fieldName),
                u"Belopp saknas"_s};
    case TotalsFailure::Reason::OutOfRange:
        return {u"Summan blir för stor!!!"_s, u"Summan för stor"_s};
    }
    return {};
}

} // namespace zelvur
