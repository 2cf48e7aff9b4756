/*
 * Pins down how amounts become text and text becomes amounts, mostly as tables of rows run by the
 * function of the same name. AmountToText writes a locale's own text, AmountToSignedText a
 * locale-free one with a sign position, and FormatAmount turns either into display form with a
 * decimal comma. ParseAmount reads both written forms back, which the round trip checks to 15
 * significant digits. FormatAmount also stores its result in the variable it is given, so the
 * tests hand it a fresh copy for every call whose input matters.
 */
#include "amount.h"

#include <QTest>

#include <cmath>

using namespace zelvur;
using namespace Qt::StringLiterals;

// The expected column of parseAmount holds an optional, where nullopt stands for text that must
// not parse; the declaration makes that type known to Qt's meta-type system.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
const QString Minus = u"\u2212"_s; // how Qt writes the minus sign of sv_SE
}

class TestAmount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatAmount_data();
    void formatAmount();
    void formatAmountKeepsEverythingButPoints();
    void formatAmountOfLocaleSeparator_data();
    void formatAmountOfLocaleSeparator();
    void formatAmountOfLocaleDigits_data();
    void formatAmountOfLocaleDigits();
    void amountToText_data();
    void amountToText();
    void amountToSignedText_data();
    void amountToSignedText();
    void parseAmount_data();
    void parseAmount();
    void roundTrip_data();
    void roundTrip();
};

// The rows follow one rule: points become commas, then the characters after the last comma are
// counted. No comma at all appends ",00", exactly one character after it appends "0", and any
// other count appends nothing. So "12.5" becomes "12,5", has one decimal and ends as "12,50".
void TestAmount::formatAmount_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole number gets ,00") << u"12"_s << u"12,00"_s;
    QTest::newRow("one decimal gets a 0") << u"12.5"_s << u"12,50"_s;
    QTest::newRow("sign blank kept") << u" 12.5"_s << u" 12,50"_s;
    QTest::newRow("two decimals unchanged") << u"12,25"_s << u"12,25"_s;
    QTest::newRow("three decimals not shortened") << u"12,125"_s << u"12,125"_s;
    // Only the "0" after the second comma counts, so one more 0 is appended; the "5" between the
    // commas plays no part.
    QTest::newRow("last of several commas decides") << u"1,5,0"_s << u"1,5,00"_s;
    QTest::newRow("every point becomes a comma") << u"1.5.0"_s << u"1,5,00"_s;
    // A comma with nothing behind it is not the same as no comma: zero characters follow, and the
    // text stays as it is.
    QTest::newRow("trailing comma gets nothing") << u"12,"_s << u"12,"_s;
    QTest::newRow("minus kept, no blank") << u"-3.5"_s << u"-3,50"_s;
    QTest::newRow("signed whole number") << u" 100"_s << u" 100,00"_s;
    QTest::newRow("signed three decimals") << u" 8.875"_s << u" 8,875"_s;
    // Empty input is not special: it holds no comma, so it gets ",00" like a whole number.
    QTest::newRow("empty text") << QString() << u",00"_s;
    QTest::newRow("single digit") << u"5"_s << u"5,00"_s;
    QTest::newRow("signed zero") << u" 0"_s << u" 0,00"_s;
    QTest::newRow("signed negative") << u"-10"_s << u"-10,00"_s;
    QTest::newRow("comma then point") << u"1,2.34"_s << u"1,2,34"_s;
    QTest::newRow("locale minus kept") << Minus + u"12,5"_s << Minus + u"12,50"_s;

    // Characters, not UTF-16 code units: a digit outside the Basic Multilingual
    // Plane is one character of two code units.
    QTest::newRow("one Chakma decimal gets a 0")
        << u"\U00011137\U00011138,\U0001113B"_s << u"\U00011137\U00011138,\U0001113B0"_s;
    QTest::newRow("two Chakma decimals unchanged")
        << u"\U00011137\U00011138,\U0001113B\U00011136"_s
        << u"\U00011137\U00011138,\U0001113B\U00011136"_s;
    QTest::newRow("Adlam point becomes a comma, one decimal gets a 0")
        << u" \U0001E951\U0001E952.\U0001E955"_s << u" \U0001E951\U0001E952,\U0001E9550"_s;
    // The comma is at index 4 of 6 code units but at index 2 of 4 characters. Length and position
    // must come from the same way of counting, or the single decimal would be missed.
    QTest::newRow("Adlam digits before the comma, one decimal gets a 0")
        << u"\U0001E951\U0001E952,5"_s << u"\U0001E951\U0001E952,50"_s;
    QTest::newRow("Adlam digits before the comma, two decimals unchanged")
        << u"\U0001E951\U0001E952,50"_s << u"\U0001E951\U0001E952,50"_s;
    QTest::newRow("character outside the BMP, no separator")
        << u"\U0001F600"_s << u"\U0001F600,00"_s;
    // A high surrogate without its partner still counts as one character, so malformed text
    // follows the same rule and gets the 0.
    QTest::newRow("lone surrogate after the comma is one character")
        << u"12,"_s + QChar(0xD800) << u"12,"_s + QChar(0xD800) + u"0"_s;
    // Two low surrogates do not form a pair; they pass through unchanged and must not disturb the
    // search for the separator.
    QTest::newRow("lone surrogates before the comma")
        << QString(QChar(0xDC00)) + QChar(0xDC00) + u".5"_s
        << QString(QChar(0xDC00)) + QChar(0xDC00) + u",50"_s;
}

// What the totals show under a locale whose digits lie outside the BMP: a
// locale text of one decimal gets the appended 0.
void TestAmount::formatAmountOfLocaleDigits_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("Chakma") << u"ccp"_s;
    QTest::newRow("Adlam") << u"ff_Adlm"_s;
}

void TestAmount::formatAmountOfLocaleDigits() {
    QFETCH(QString, locale);
    const QLocale l(locale);
    // Guards the premise of the row: were the locale's digits single code units, the test would
    // pass without reaching the case it is meant for.
    QVERIFY2(l.zeroDigit().size() == 2, qPrintable(l.name())); // a digit of two code units

    QString text = AmountToText(12.5, l);
    // 12.5 gives two digits, a separator and one decimal, hence four characters, although
    // QString::size() reports more because it counts code units.
    QCOMPARE(text.toUcs4().size(), 4);
    // Built from a copy and before the call below, since FormatAmount overwrites the text it is
    // given.
    const QString expected = QString(text).replace(u'.', u',') + u"0"_s;
    QCOMPARE(FormatAmount(text), expected);
}

// Under the test environment's locale and under locales whose own separator is
// neither "." nor ",": the same results, as none of these texts holds U+066B.
void TestAmount::formatAmount() {
    QFETCH(QString, input);
    QFETCH(QString, expected);

    for (const QLocale &locale :
         {QLocale::system(), QLocale::c(), QLocale(u"ar_EG"_s), QLocale(u"fa_IR"_s)}) {
        // A fresh copy for every locale: the call rewrites its argument, and a second pass over
        // finished text would no longer test the raw input.
        QString variable = input;
        const QString returned = FormatAmount(variable, locale);
        // QVERIFY2 is used so that a failure names the locale; the data row alone does not tell
        // which pass of the loop went wrong.
        QVERIFY2(returned == expected, qPrintable(locale.name() + u": "_s + returned));
        QCOMPARE(variable, returned);
    }
    QString variable = input;
    QCOMPARE(FormatAmount(variable), expected); // the user's locale by default
}

// The locale's own decimal separator is read like a point, so that a total in
// that locale's text carries one decimal part; elsewhere it is an ordinary
// character.
void TestAmount::formatAmountOfLocaleSeparator_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    const QString arabicPoint = u"\u066B"_s;
    // U+066B is turned into a comma before the decimals are counted. Two digits then follow it, so
    // nothing is appended, and the digits themselves stay Arabic-Indic.
    QTest::newRow("ar_EG two decimals unchanged but for the comma")
        << u"ar_EG"_s << u"\u0663\u0661\u066B\u0662\u0665"_s << u"\u0663\u0661,\u0662\u0665"_s;
    QTest::newRow("ar_EG one decimal gets a 0")
        << u"ar_EG"_s << u"\u0661\u0662\u066B\u0665"_s << u"\u0661\u0662,\u06650"_s;
    QTest::newRow("ar_EG whole number gets ,00")
        << u"ar_EG"_s << u"\u0663\u0661"_s << u"\u0663\u0661,00"_s;
    // The minus sign of this locale is two characters, U+061C and a hyphen; both stand before the
    // digits and are left alone.
    QTest::newRow("ar_EG locale minus kept")
        << u"ar_EG"_s << u"\u061C-\u0661\u0662\u066B\u0665"_s << u"\u061C-\u0661\u0662,\u06650"_s;
    QTest::newRow("ar_EG point and locale separator both become commas")
        << u"ar_EG"_s << u"1.5"_s + arabicPoint + u"25"_s << u"1,5,25"_s;
    QTest::newRow("ar_EG signed text with a point") << u"ar_EG"_s << u" 8.875"_s << u" 8,875"_s;
    QTest::newRow("fa_IR two decimals unchanged but for the comma")
        << u"fa_IR"_s << u"\u06F3\u06F1\u066B\u06F2\u06F5"_s << u"\u06F3\u06F1,\u06F2\u06F5"_s;
    QTest::newRow("fa_IR one decimal gets a 0")
        << u"fa_IR"_s << u"\u06F1\u06F2\u066B\u06F5"_s << u"\u06F1\u06F2,\u06F50"_s;
    // Under sv_SE the text holds no separator at all, so it is treated as a whole number and gets
    // ",00".
    QTest::newRow("sv_SE U+066B is no separator")
        << u"sv_SE"_s << u"1"_s + arabicPoint + u"5"_s << u"1"_s + arabicPoint + u"5,00"_s;
    // Here "5" and U+066B are two ordinary characters after the comma, which makes the text
    // complete. The next row gives the same input to ar_EG, where U+066B becomes a trailing comma
    // with nothing behind it.
    QTest::newRow("C U+066B after the comma is a second decimal")
        << u"C"_s << u"12,5"_s + arabicPoint << u"12,5"_s + arabicPoint;
    QTest::newRow("ar_EG U+066B after the comma is the last separator")
        << u"ar_EG"_s << u"12,5"_s + arabicPoint << u"12,5,"_s;
}

void TestAmount::formatAmountOfLocaleSeparator() {
    QFETCH(QString, locale);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    QString variable = input;
    const QString returned = FormatAmount(variable, QLocale(locale));
    QCOMPARE(returned, expected);
    QCOMPARE(variable, returned);
}

// Only "." changes, into ",", and only at the end is anything appended.
void TestAmount::formatAmountKeepsEverythingButPoints() {
    const QString input = u"a.b, c-\u2212.xy"_s;
    QString variable = input;
    const QString result = FormatAmount(variable);
    // Together with the equal size below, the matching start means the result is exactly the input
    // with its points replaced.
    QVERIFY(result.startsWith(QString(input).replace(u'.', u',')));
    QCOMPARE(result.size(), input.size()); // two characters follow the last comma: nothing added
}

void TestAmount::amountToText_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("sv whole number") << u"sv_SE"_s << 25.0 << u"25"_s;
    QTest::newRow("sv fraction") << u"sv_SE"_s << 36.75 << u"36,75"_s;
    QTest::newRow("sv negative uses locale minus") << u"sv_SE"_s << -4.5 << Minus + u"4,5"_s;
    QTest::newRow("de negative uses hyphen") << u"de_DE"_s << -4.5 << u"-4,5"_s;
    QTest::newRow("en fraction") << u"en_US"_s << 36.75 << u"36.75"_s;
    QTest::newRow("sv no grouping") << u"sv_SE"_s << 1234567.5 << u"1234567,5"_s;
    QTest::newRow("en no grouping") << u"en_US"_s << 1234567.0 << u"1234567"_s;
    // As a double, 3 * 0.1 is 0.30000000000000004. The excess lies beyond the 15th significant
    // digit, so it must not show in the text.
    QTest::newRow("sv binary noise hidden: 3 x 0.1") << u"sv_SE"_s << 3 * 0.1 << u"0,3"_s;
    QTest::newRow("sv binary noise hidden: 0.1 + 0.2") << u"sv_SE"_s << 0.1 + 0.2 << u"0,3"_s;
    QTest::newRow("sv zero") << u"sv_SE"_s << 0.0 << u"0"_s;
    // The sign bit of -0.0 must not reach the text, or a sum that cancels out could be shown as a
    // negative zero.
    QTest::newRow("sv negative zero") << u"sv_SE"_s << -0.0 << u"0"_s;
    QTest::newRow("sv below one") << u"sv_SE"_s << 0.25 << u"0,25"_s;
}

void TestAmount::amountToText() {
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(AmountToText(value, QLocale(locale)), expected);
}

// A value that is not negative gets a blank where the minus would stand, and a negative one gets a
// plain hyphen, not U+2212. The separator is a point; FormatAmount later turns " 8.875" into "
// 8,875".
void TestAmount::amountToSignedText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("positive whole") << 100.0 << u" 100"_s;
    QTest::newRow("positive fraction") << 8.875 << u" 8.875"_s;
    QTest::newRow("zero") << 0.0 << u" 0"_s;
    QTest::newRow("negative zero") << -0.0 << u" 0"_s;
    QTest::newRow("negative") << -10.0 << u"-10"_s;
    QTest::newRow("no grouping") << 1234567.5 << u" 1234567.5"_s;
    QTest::newRow("binary noise hidden") << 0.1 + 0.2 << u" 0.3"_s;
}

// The signed text is the same under every locale, the user's included.
void TestAmount::amountToSignedText() {
    QFETCH(double, value);
    QFETCH(QString, expected);

    const QLocale saved;
    // AmountToSignedText takes no locale, so the default locale is the way a user's setting could
    // leak in. ar_EG is the sharpest probe, having its own digits, separator and minus sign.
    for (const auto &name : {u"sv_SE"_s, u"en_US"_s, u"ar_EG"_s}) {
        QLocale::setDefault(QLocale(name));
        QCOMPARE(AmountToSignedText(value), expected);
    }
    QLocale::setDefault(saved);
}

void TestAmount::parseAmount_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("expected");

    // A typed empty optional, because a value streamed into a row must have exactly the type of
    // its column; a bare std::nullopt would not match.
    const std::optional<double> fails;
    QTest::newRow("sv comma") << u"sv_SE"_s << u"12,50"_s << std::optional(12.5);
    QTest::newRow("sv point") << u"sv_SE"_s << u"12.50"_s << std::optional(12.5);
    // A single comma or point is the decimal separator under either locale, so "12,50" can never
    // turn into 1250.
    QTest::newRow("en comma is decimal, never grouping")
        << u"en_US"_s << u"12,50"_s << std::optional(12.5);
    QTest::newRow("en point") << u"en_US"_s << u"12.50"_s << std::optional(12.5);
    QTest::newRow("sv hyphen minus") << u"sv_SE"_s << u"-4,5"_s << std::optional(-4.5);
    QTest::newRow("en U+2212 minus") << u"en_US"_s << Minus + u"4.5"_s << std::optional(-4.5);
    QTest::newRow("plus sign") << u"sv_SE"_s << u"+3"_s << std::optional(3.0);
    QTest::newRow("surrounding blanks") << u"sv_SE"_s << u" 12 "_s << std::optional(12.0);
    QTest::newRow("surrounding no-break spaces")
        << u"sv_SE"_s << u"\u00a012\u00a0"_s << std::optional(12.0);
    QTest::newRow("trailing separator") << u"sv_SE"_s << u"12,"_s << std::optional(12.0);
    QTest::newRow("leading separator") << u"sv_SE"_s << u",5"_s << std::optional(0.5);
    QTest::newRow("plain exponent") << u"sv_SE"_s << u"1e3"_s << std::optional(1000.0);
    // The exponent form with "×10^" has to be readable because AmountToText switches to exponents
    // for large values, as the round trip does with 1e20.
    QTest::newRow("sv exponent form") << u"sv_SE"_s << u"1,5×10^+20"_s << std::optional(1.5e20);
    QTest::newRow("empty") << u"sv_SE"_s << QString() << fails;
    QTest::newRow("blanks only") << u"sv_SE"_s << u"   "_s << fails;
    QTest::newRow("letters") << u"sv_SE"_s << u"tolv"_s << fails;
    QTest::newRow("amount with unit") << u"sv_SE"_s << u"12 kr"_s << fails;
    // The words for infinity and not-a-number are refused, so a parsed amount is a finite number.
    QTest::newRow("inf") << u"en_US"_s << u"inf"_s << fails;
    QTest::newRow("nan") << u"en_US"_s << u"nan"_s << fails;
    // 1e400 exceeds the largest double, about 1.8e308, and has to fail instead of coming back as
    // infinity.
    QTest::newRow("beyond double range") << u"sv_SE"_s << u"1e400"_s << fails;
    // With two separators it is unclear which one is decimal, so the text is refused rather than
    // guessed at. Blank grouping below is refused too, which fits AmountToText writing no
    // grouping.
    QTest::newRow("two separators") << u"en_US"_s << u"1,234.5"_s << fails;
    QTest::newRow("blank grouping") << u"sv_SE"_s << u"1 234"_s << fails;
    QTest::newRow("no-break space grouping") << u"sv_SE"_s << u"1\u00a0234"_s << fails;
    QTest::newRow("lone minus") << u"sv_SE"_s << u"-"_s << fails;
    QTest::newRow("lone separator") << u"sv_SE"_s << u","_s << fails;
    QTest::newRow("hex") << u"en_US"_s << u"0x10"_s << fails;
    QTest::newRow("two signs") << u"sv_SE"_s << u"--5"_s << fails;
}

void TestAmount::parseAmount() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    QCOMPARE(ParseAmount(text, QLocale(locale)), expected);
}

void TestAmount::roundTrip_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");

    const QStringList locales = {u"sv_SE"_s, u"en_US"_s, u"de_DE"_s, u"ar_EG"_s, u"fa_IR"_s};
    // The extremes test more than size: to 15 digits the largest double rounds up to
    // 1.79769313486232e308, which is already above the double range, yet its text must still read
    // back.
    const QList<std::pair<const char *, double>> values = {
        {"zero", 0.0},
        {"negative fraction", -4.5},
        {"large, exponent form", 1e20},
        {"small negative, exponent form", -1.5e-7},
        {"seven digits and a half", 1234567.5},
        {"largest double", 1.7976931348623157e308},
        {"most negative double", -1.7976931348623157e308},
        {"smallest subnormal", 4.9406564584124654e-324},
        {"binary noise", 0.1 + 0.2},
        {"sixteen digits", 1234567890123456.0},
    };
    for (const QString &locale : locales) {
        for (const auto &[name, value] : values)
            QTest::addRow("%s %s", qPrintable(locale), name) << locale << value;
    }
}

// Every text that AmountToText writes reads back to the same value to 15
// significant digits; so does every signed text.
void TestAmount::roundTrip() {
    QFETCH(QString, locale);
    QFETCH(double, value);

    const QLocale loc(locale);
    // Exact equality would be too strict, as 15 digits do not hold every double: 1234567890123456
    // is written as 1.23456789012346e+15 and reads back as 1234567890123460. Cut to 15 digits,
    // both sides agree.
    const auto fifteenDigits = [](double v) { return QString::number(v, 'g', 15); };

    const std::optional<double> fromText = ParseAmount(AmountToText(value, loc), loc);
    QVERIFY(fromText);
    QCOMPARE(fifteenDigits(*fromText), fifteenDigits(value));
    // The signed text always has a point and Latin digits but is read under the row's locale, so
    // ParseAmount must accept that form, leading blank included, even where the locale writes
    // differently.
    const std::optional<double> fromSigned = ParseAmount(AmountToSignedText(value), loc);
    QVERIFY(fromSigned);
    QCOMPARE(fifteenDigits(*fromSigned), fifteenDigits(value));
}

QTEST_GUILESS_MAIN(TestAmount)
#include "tst_amount.moc"
