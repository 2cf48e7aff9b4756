/*
 * Does the receipt's arithmetic on texts: amounts are read from the fields, parsed, computed as
 * doubles and written back as display texts. UpdateLineSum fills the line sums that ComputeTotals
 * later adds up. ComputeTotals supplies a missing fee itself but not a missing freight, so
 * DefaultFreight has to run first if an empty freight is to count as zero. No state is kept
 * between calls; everything lives in the fields passed in.
 */
#include "receiptops.h"

#include "amount.h"

#include <cmath>

namespace zelvur {

namespace {

// VAT rate as the factor applied to the sum excluding VAT.
constexpr double VatFactor = 0.25;

// What an empty freight or fee becomes.
const QString DefaultAmountText = QStringLiteral("0");

} // namespace

void UpdateLineSum(ReceiptFields &fields, int row, const QLocale &locale) {
    const QString price = fields.text(Field::txtPris, row);
    const QString quantity = fields.text(Field::txtAnt, row);
    const std::optional<double> q = ParseAmount(quantity, locale);
    if (!q)
        return;
    const std::optional<double> p = ParseAmount(price, locale);
    if (!p)
        return;
    const double lineSum = *p * *q;
    // Two finite factors can still overflow to infinity, for example 1e200 times 1e200.
    if (!std::isfinite(lineSum))
        return;
    fields.setText(Field::txtSumma, row, AmountToText(lineSum, locale));
}

void DefaultFreight(ReceiptFields &fields) {
    if (fields.text(Field::Text63).isEmpty())
        fields.setText(Field::Text63, DefaultAmountText);
}

std::optional<TotalsFailure> ComputeTotals(ReceiptFields &fields, const QLocale &locale) {
    using Reason = TotalsFailure::Reason;

    // Must come before the fee is read below, or an empty fee would fail to parse.
    if (fields.text(Field::Text62).isEmpty())
        fields.setText(Field::Text62, DefaultAmountText);

    double itemSum = 0;
    for (int row = 0; row < ItemRowCount; ++row) {
        const QString lineSum = fields.text(Field::txtSumma, row);
        // Only a truly empty line sum is skipped. One made of blanks reaches ParseAmount, which
        // rejects it, and the row is reported.
        if (lineSum.isEmpty())
            continue;
        const std::optional<double> value = ParseAmount(lineSum, locale);
        if (!value)
            return TotalsFailure{Reason::NotAnAmount, Field::txtSumma, row};
        itemSum = *value + itemSum;
    }

    const QString freightText = fields.text(Field::Text63);
    const QString feeText = fields.text(Field::Text62);
    const std::optional<double> freight = ParseAmount(freightText, locale);
    if (!freight)
        return TotalsFailure{Reason::NotAnAmount, Field::Text63};
    const std::optional<double> fee = ParseAmount(feeText, locale);
    if (!fee)
        return TotalsFailure{Reason::NotAnAmount, Field::Text62};

    // Line sums of 100, freight 50 and fee 0 give a sum of 150, VAT 37.5 and a total of 187.5.
    double sum = *freight + itemSum;
    sum = *fee + sum;
    const double vat = sum * VatFactor;
    const double total = vat + sum;
    // An overflow in any addition shows up here as inf or nan.
    if (!std::isfinite(sum) || !std::isfinite(vat) || !std::isfinite(total))
        return TotalsFailure{Reason::OutOfRange};

    // FormatAmount edits its argument, hence the non-const locals. A sum of 150 becomes " 150,00"
    // with a leading blank as its sign position, and VAT of 37.5 becomes " 37,50". Decimals beyond
    // two are kept, not rounded.
    QString exMoms = AmountToSignedText(sum);
    QString inkMoms = AmountToSignedText(vat);
    QString summaTotalt = AmountToText(total, locale);
    const QString exMomsText = FormatAmount(exMoms, locale);
    const QString inkMomsText = FormatAmount(inkMoms, locale);
    const QString totalText = FormatAmount(summaTotalt, locale);

    // Written only after every check has passed, so a failure leaves the earlier results in place.
    fields.setText(Field::ExMoms, exMomsText);
    fields.setText(Field::InkMoms, inkMomsText);
    fields.setText(Field::SummaTotalt, totalText);
    return std::nullopt;
}

} // namespace zelvur
