#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace zelvur {

// Amounts live as texts in the receipt's fields and become doubles only while a
// computation runs. These are the conversions between the two.

// Reads an amount typed by the user or written by AmountToText. Both "," and "."
// are taken as the decimal separator of a text with a single separator; digit
// grouping is never accepted. "-" and the locale's own minus sign (U+2212 in
// Swedish) both mark a negative amount. Surrounding blanks are ignored.
// Returns nothing for a text that is not a finite number, the empty text included.
std::optional<double> ParseAmount(const QString &text, const QLocale &locale = QLocale::system());

// The locale's text of an amount: no leading blank, no grouping, at most 15
// significant digits, no trailing zeros, no separator for a whole number.
QString AmountToText(double value, const QLocale &locale = QLocale::system());

// A sign position ("-" or one blank) followed by the amount with a decimal point,
// whatever the locale; otherwise as AmountToText.
QString AmountToSignedText(double value);

// Turns every "." of `text`, and every decimal separator of `locale`, into ","
// and completes the decimals to at least two: ",00" is appended when there is no
// separator, "0" when exactly one character follows the last one. Characters are
// counted as code points. Rewrites `text` in place and returns the result.
QString FormatAmount(QString &text, const QLocale &locale = QLocale::system());

} // namespace zelvur
