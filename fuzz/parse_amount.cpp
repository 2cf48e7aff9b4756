// ParseAmount on any text under a handful of locales: it must never crash and
// never hand back an infinity or a NaN.
#include "amount.h"
#include "fuzzinput.h"

#include <cmath>

using namespace zelvur;

// Input: byte 0 picks the locale (see localeFrom), byte 1 the encoding (see
// textFrom), the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    const QLocale &locale = fuzz::localeFrom(data[0]);
    const QString text = fuzz::textFrom(data[1], data + 2, size - 2);

    const std::optional<double> value = ParseAmount(text, locale);
    if (value && !std::isfinite(*value))
        fuzz::fail("ParseAmount returned a value that is not finite",
                   locale.name() + u' ' + fuzz::escaped(text));
    return 0;
}
