// ParseAmount on any text under a handful of locales: it must never crash and
// never hand back an infinity or a NaN.
#include "amount.h"
#include "fuzzinput.h"

#include <array>
#include <cmath>

using namespace zelvur;

namespace {

// Swedish and English are the locales of the receipt; the others bring other
// digits (Arabic-Indic, Persian), other minus signs and other separators.
const std::array<QLocale, 7> &locales() {
    static const std::array<QLocale, 7> all{
        QLocale(QLocale::Swedish, QLocale::Sweden),
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale::c(),
        QLocale(QLocale::German, QLocale::Switzerland),
        QLocale(QLocale::French, QLocale::France),
        QLocale(QLocale::Arabic, QLocale::Egypt),
        QLocale(QLocale::Persian, QLocale::Iran),
    };
    return all;
}

} // namespace

// Input: byte 0 picks the locale, byte 1 the encoding (see textFrom), the rest is
// the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    const QLocale &locale = locales()[data[0] % locales().size()];
    const QString text = fuzz::textFrom(data[1], data + 2, size - 2);

    const std::optional<double> value = ParseAmount(text, locale);
    if (value && !std::isfinite(*value))
        fuzz::fail("ParseAmount returned a value that is not finite",
                   locale.name() + u' ' + fuzz::escaped(text));
    return 0;
}
