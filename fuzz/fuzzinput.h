#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zelvur::fuzz {

// Stops the run with the finding; libFuzzer then saves the input as a crash file.
[[noreturn]] inline void fail(const char *what, const QString &detail) {
    std::fprintf(stderr, "fuzz check failed: %s\n  %s\n", what, detail.toUtf8().constData());
    std::abort();
}

// Turns raw fuzzer bytes into a text. Even `mode`: the bytes are UTF-8, so that a
// seed file is readable as it stands. Odd `mode`: the bytes are UTF-16 code units,
// which reaches lone surrogates and every other code unit a text box can hold.
inline QString textFrom(std::uint8_t mode, const std::uint8_t *data, std::size_t size) {
    if (mode % 2 == 0)
        return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(data[2 * i] | (data[2 * i + 1] << 8)));
    return text;
}

// The locale that `byte` picks: '0' to '6' (as a seed file holds them) are the
// locales in this order. Swedish and English are the locales of the receipt; the
// others bring other digits (Arabic-Indic, Persian), other minus signs and other
// decimal separators (U+066B under ar_EG and fa_IR).
inline const QLocale &localeFrom(std::uint8_t byte) {
    static const std::array<QLocale, 7> all{
        QLocale(QLocale::Swedish, QLocale::Sweden),
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale::c(),
        QLocale(QLocale::German, QLocale::Switzerland),
        QLocale(QLocale::French, QLocale::France),
        QLocale(QLocale::Arabic, QLocale::Egypt),
        QLocale(QLocale::Persian, QLocale::Iran),
    };
    return all[std::uint8_t(byte - '0') % all.size()];
}

// A text as escaped code units, for the failure message.
inline QString escaped(const QString &text) {
    QString out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return u'"' + out + u'"';
}

} // namespace zelvur::fuzz
