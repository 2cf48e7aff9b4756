#pragma once

#include "receiptfields.h"

#include <QLocale>

#include <optional>

namespace zelvur {

// The line sum of item row `row` (quantity times unit price) written into its
// txtSumma as the locale's text. When the quantity or the price is no amount, or
// the product is not finite, nothing is written and the earlier line sum stays.
void UpdateLineSum(ReceiptFields &fields, int row, const QLocale &locale = QLocale::system());

// An empty freight field becomes "0"; anything else, blanks included, stays.
void DefaultFreight(ReceiptFields &fields);

// Why ComputeTotals wrote no result.
struct TotalsFailure {
    enum class Reason {
        NotAnAmount, // `field` (at `row` for a line sum) holds no amount
        OutOfRange,  // the sum, the VAT or the total is beyond the range of a double
    };
    Reason reason;
    Field field = Field::Text62;
    int row = 0;

    friend bool operator==(const TotalsFailure &, const TotalsFailure &) = default;
};

// An empty fee becomes "0"; then the line sums, the freight and the fee are
// added, the VAT is a quarter of that sum, and ExMoms, InkMoms and SummaTotalt
// get their display texts. On failure only the fee default has been written and
// the failure is returned; on success nothing is returned.
[[nodiscard]] std::optional<TotalsFailure> ComputeTotals(ReceiptFields &fields,
                                                         const QLocale &locale = QLocale::system());

} // namespace zelvur
