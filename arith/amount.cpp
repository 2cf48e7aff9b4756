#include "amount.h"

#include <QRegularExpression>

#include <cmath>

namespace zelvur {

namespace {

constexpr int SignificantDigits = 15;

// Rounded to 15 digits, a magnitude above this steps past the largest double and
// would no longer read back; such values are written with all their digits.
constexpr double LargestFifteenDigitSafe = 1.79769313486231e308;

QString numberText(const QLocale &locale, double value) {
    const int precision = std::fabs(value) > LargestFifteenDigitSafe
                              ? int(QLocale::FloatingPointShortest)
                              : SignificantDigits;
    return locale.toString(value, 'g', precision);
}

// Rewrites an amount text in the locale's own symbols into plain ASCII: digits
// 0-9, "-" and "+", "e" for the exponent and "." for every decimal separator.
QString toPlainNumber(QString text, const QLocale &locale) {
    // The exponent first: it may itself contain digits, as Swedish "×10^" does.
    const QString exponential = locale.exponential();
    if (!exponential.isEmpty())
        text.replace(exponential, QStringLiteral("e"), Qt::CaseInsensitive);
    const QString negative = locale.negativeSign();
    if (!negative.isEmpty())
        text.replace(negative, QStringLiteral("-"));
    const QString positive = locale.positiveSign();
    if (!positive.isEmpty())
        text.replace(positive, QStringLiteral("+"));
    const QString decimal = locale.decimalPoint();
    if (!decimal.isEmpty())
        text.replace(decimal, QStringLiteral("."));

    const QString zero = locale.zeroDigit();
    const char32_t localeZero = zero.isEmpty() ? U'0' : zero.toUcs4().value(0, U'0');

    QString plain;
    plain.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c >= localeZero && c <= localeZero + 9)
            plain.append(QChar(u'0' + char16_t(c - localeZero)));
        else if (c == U'\u2212')
            plain.append(u'-');
        else if (c == U',')
            plain.append(u'.');
        else
            plain.append(QString::fromUcs4(&c, 1));
    }
    return plain;
}

} // namespace

std::optional<double> ParseAmount(const QString &text, const QLocale &locale) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    // One optional sign, digits with at most one separator, an optional exponent:
    // nothing else, so that no grouping character is ever read as part of a number.
    static const QRegularExpression plainAmount(
        QStringLiteral(R"(\A[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\z)"));
    const QString plain = toPlainNumber(trimmed, locale);
    if (!plainAmount.match(plain).hasMatch())
        return std::nullopt;

    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString AmountToText(double value, const QLocale &locale) {
    QLocale ungrouped = locale;
    ungrouped.setNumberOptions(ungrouped.numberOptions() | QLocale::OmitGroupSeparator);
    return numberText(ungrouped, value);
}

QString AmountToSignedText(double value) {
    const QString magnitude = numberText(QLocale::c(), std::fabs(value));
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + magnitude;
}

QString FormatAmount(QString &text, const QLocale &locale) {
    // The locale's own separator (U+066B under ar_EG and fa_IR) counts as a point.
    // Every locale of Qt's has a separator of one code unit; a longer one would
    // not be a character of its own here and is left alone.
    const QString decimal = locale.decimalPoint();
    const QChar localePoint = decimal.size() == 1 ? decimal.front() : QChar(u'.');

    // Positions count characters: a surrogate pair (a digit of Chakma or Adlam,
    // say) is one character, and so is a lone surrogate.
    const qsizetype units = text.size();
    qsizetype characters = 0;
    qsizetype lastComma = -1;
    for (qsizetype i = 0; i < units; ++i, ++characters) {
        if (text[i].isHighSurrogate() && i + 1 < units && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (text[i] == u'.' || text[i] == localePoint)
            text[i] = u',';
        if (text[i] == u',')
            lastComma = characters;
    }
    if (lastComma < 0)
        text.append(QStringLiteral(",00"));
    else if (lastComma == characters - 2)
        text.append(u'0');
    return text;
}

} // namespace zelvur
