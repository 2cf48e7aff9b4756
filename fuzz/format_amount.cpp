// FormatAmount on any text within its defined length, under a handful of locales:
// it turns "." and the locale's own decimal separator into "," and changes no
// other character, appends exactly ",00", "0" or nothing by the position of the
// last separator, counted in characters (code points; a lone surrogate is one
// character), and leaves the caller's variable equal to the returned text.
#include "amount.h"
#include "fuzzinput.h"

using namespace zelvur;

namespace {

// FormatAmount counts positions in qsizetype, so any length is in its domain; longer
// texts than this only make each run slower without reaching another branch.
constexpr qsizetype MaxLength = 32766; // characters

} // namespace

// Input: byte 0 picks the locale (see localeFrom), byte 1 the encoding (see
// textFrom), the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    const QLocale &locale = fuzz::localeFrom(data[0]);
    const QString input = fuzz::textFrom(data[1], data + 2, size - 2);
    // One element per character; toUcs4 turns each lone surrogate into one U+FFFD.
    const QList<uint> characters = input.toUcs4();
    if (characters.size() > MaxLength)
        return 0;

    // Every locale of Qt's has a separator of one code unit outside the surrogates.
    const QString decimal = locale.decimalPoint();
    if (decimal.size() != 1 || decimal.front().isSurrogate())
        fuzz::fail("the locale's decimal separator is not one character", locale.name());
    const QChar localePoint = decimal.front();
    const auto isPoint = [&](char32_t c) { return c == u'.' || c == localePoint.unicode(); };

    QString variable = input;
    const QString result = FormatAmount(variable, locale);
    const QString detail = locale.name() + u' ' + fuzz::escaped(input) + QStringLiteral(" -> ") +
                           fuzz::escaped(result);

    if (variable != result)
        fuzz::fail("the caller's variable differs from the returned text",
                   detail + QStringLiteral(" / ") + fuzz::escaped(variable));

    // The last character that was a point or "," before the call decides the suffix.
    const qsizetype n = characters.size();
    qsizetype last = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (isPoint(characters[i]) || characters[i] == u',')
            last = i;
    }
    const QString suffix = last < 0        ? QStringLiteral(",00")
                           : last == n - 2 ? QStringLiteral("0")
                                           : QString();
    const qsizetype units = input.size();
    if (result.size() != units + suffix.size() || !result.endsWith(suffix))
        fuzz::fail("the appended decimals break the length rules", detail);

    // Code unit by code unit: the points and "," are single units, so a
    // replacement never touches half of a surrogate pair.
    for (qsizetype i = 0; i < units; ++i) {
        const bool point = isPoint(input[i].unicode());
        const bool same = result[i] == input[i];
        const bool pointToComma = point && result[i] == u',';
        if (!same && !pointToComma)
            fuzz::fail("a character other than a point was changed", detail);
        if (point && !pointToComma)
            fuzz::fail("a point was left in the text", detail);
    }
    return 0;
}
