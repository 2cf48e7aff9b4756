// Every finite double written by AmountToText reads back through ParseAmount as
// the same number to 15 significant digits, under a Swedish and an English locale.
#include "amount.h"
#include "fuzzinput.h"

#include <array>
#include <cmath>
#include <cstring>

using namespace zelvur;

namespace {

// The 15 significant digits that the round trip must keep, in a form that is
// equal for two doubles exactly when those digits are.
QString significant(double value) {
    return QString::number(value, 'g', 15);
}

} // namespace

// Input: a first byte 't' makes the rest a C-locale number text (so the fuzzer
// reaches decimal-looking values such as 12.5 easily); otherwise the first eight
// bytes are the bit pattern of the double, missing bytes taken as zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    double value = 0;
    if (size > 0 && data[0] == 't') {
        bool ok = false;
        value =
            QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).toDouble(&ok);
        if (!ok)
            return 0;
    } else {
        std::array<std::uint8_t, sizeof(double)> bits{};
        std::memcpy(bits.data(), data, std::min(size, bits.size()));
        std::memcpy(&value, bits.data(), sizeof value);
    }
    if (!std::isfinite(value))
        return 0;

    static const std::array<QLocale, 2> locales{
        QLocale(QLocale::Swedish, QLocale::Sweden),
        QLocale(QLocale::English, QLocale::UnitedStates),
    };
    for (const QLocale &locale : locales) {
        const QString text = AmountToText(value, locale);
        const std::optional<double> back = ParseAmount(text, locale);
        const QString detail = locale.name() + u' ' + significant(value) + QStringLiteral(" -> ") +
                               fuzz::escaped(text);
        if (!back)
            fuzz::fail("ParseAmount rejected a text written by AmountToText", detail);
        if (significant(*back) != significant(value))
            fuzz::fail("the round trip changed the number",
                       detail + QStringLiteral(" -> ") + significant(*back));
    }
    return 0;
}
