/*
 * Checks the receipt arithmetic on in-memory fields, without a window. The data flows in one
 * direction: UpdateLineSum multiplies a row's quantity and price into its line sum, DefaultFreight
 * fills an empty freight, and ComputeTotals adds line sums, freight and fee and writes three
 * result labels. ComputeTotals returns nullopt on success and otherwise a failure naming the
 * reason and, for unreadable text, the field. Amounts pass between the steps as text in the
 * fields, so each step must be able to read what the one before it wrote.
 */
#include "amount.h"
#include "receiptfields.h"
#include "receiptops.h"

#include <QTest>

using namespace zelvur;
using namespace Qt::StringLiterals;

// Lets the failure table carry the optional that ComputeTotals returns, so a row's expectation is
// compared with the result as a whole.
Q_DECLARE_METATYPE(std::optional<zelvur::TotalsFailure>)

namespace {

// Line sums by row; rows not listed stay empty.
using LineSums = QMap<int, QString>;

// A marker that no calculation could produce: finding it afterwards shows that the field was not
// written.
const QString Untouched = u"earlier"_s;

// Builds the input of ComputeTotals directly, with line sums as given text and no quantities or
// prices. Text63 takes the freight and Text62 the fee, either of which may be empty.
MemoryReceiptFields receiptWith(const LineSums &lineSums, const QString &freight,
                                const QString &fee) {
    MemoryReceiptFields fields;
    for (auto it = lineSums.cbegin(); it != lineSums.cend(); ++it)
        fields.setText(Field::txtSumma, it.key(), it.value());
    fields.setText(Field::Text63, freight);
    fields.setText(Field::Text62, fee);
    return fields;
}

} // namespace

class TestReceiptOps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fieldsAreAddressedByNameAndRow();
    void updateLineSum_data();
    void updateLineSum();
    void defaultFreight_data();
    void defaultFreight();
    void computeTotals_data();
    void computeTotals();
    void typicalReceiptUnderLocale_data();
    void typicalReceiptUnderLocale();
    void computeTotalsFailure_data();
    void computeTotalsFailure();
};

void TestReceiptOps::fieldsAreAddressedByNameAndRow() {
    for (int i = 0; i < FieldCount; ++i) {
        const Field field = Field(i);
        // Going from field to name and back for every index also shows that no two fields share a
        // name, since a shared one could lead back to only one of them.
        QCOMPARE(fieldFromName(fieldName(field)), std::optional(field));
    }
    QCOMPARE(fieldName(Field::SummaTotalt), u"SummaTotalt"_s);
    QCOMPARE(fieldFromName(u"Frame4"), std::nullopt);

    MemoryReceiptFields fields;
    // Every row gets a different text in two columns, so a mixed-up row or column would show in
    // the reads of row 7 below. Fields never set read as empty.
    for (int row = 0; row < ItemRowCount; ++row) {
        fields.setText(Field::txtSpec, row, u"spec %1"_s.arg(row));
        fields.setText(Field::txtSumma, row, u"sum %1"_s.arg(row));
    }
    fields.setText(Field::Text4, u"17"_s);
    QCOMPARE(fields.text(Field::Text4), u"17"_s);
    QCOMPARE(fields.itemRow(7).txtSpec, u"spec 7"_s);
    QCOMPARE(fields.itemRow(7).txtSumma, u"sum 7"_s);
    QCOMPARE(fields.itemRow(7).txtAnt, QString());
    QCOMPARE(fields.text(Field::Text1), QString());
}

void TestReceiptOps::updateLineSum_data() {
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("expected");

    // The line sum is the plain locale text, not the display form: 2 x 12,50 gives "25", not
    // "25,00".
    QTest::newRow("whole line sum has no decimals") << u"2"_s << u"12,50"_s << u"25"_s;
    QTest::newRow("line sum keeps the locale form") << u"3"_s << u"12,25"_s << u"36,75"_s;
    QTest::newRow("no binary noise") << u"3"_s << u"0,1"_s << u"0,3"_s;
    QTest::newRow("point typed as separator") << u"1.5"_s << u"4"_s << u"6"_s;
    QTest::newRow("negative quantity, locale minus") << u"-2"_s << u"5"_s << u"\u221210"_s;
    // A line sum is replaced only when quantity and price both parse and the product is finite;
    // otherwise the earlier text stays and is not cleared.
    QTest::newRow("empty quantity keeps earlier") << QString() << u"12"_s << Untouched;
    QTest::newRow("empty price keeps earlier") << u"2"_s << QString() << Untouched;
    QTest::newRow("blank quantity keeps earlier") << u" "_s << u"12"_s << Untouched;
    QTest::newRow("letters keep earlier") << u"två"_s << u"12"_s << Untouched;
    // Both factors parse, but 1e308 x 10 is beyond the double range, so this row fails at the
    // product and not at the reading.
    QTest::newRow("product beyond double keeps earlier") << u"1e308"_s << u"10"_s << Untouched;
}

void TestReceiptOps::updateLineSum() {
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, expected);

    MemoryReceiptFields fields;
    // All rows are filled first so that a write to the wrong row can be noticed; rows 3 and 5,
    // next to the updated row 4, are checked below.
    for (int row = 0; row < ItemRowCount; ++row)
        fields.setText(Field::txtSumma, row, Untouched);
    fields.setText(Field::txtAnt, 4, quantity);
    fields.setText(Field::txtPris, 4, price);

    UpdateLineSum(fields, 4, QLocale(u"sv_SE"_s));

    QCOMPARE(fields.text(Field::txtSumma, 4), expected);
    QCOMPARE(fields.text(Field::txtSumma, 3), Untouched);
    QCOMPARE(fields.text(Field::txtSumma, 5), Untouched);
    QCOMPARE(fields.text(Field::txtAnt, 4), quantity);
    QCOMPARE(fields.text(Field::txtPris, 4), price);
}

void TestReceiptOps::defaultFreight_data() {
    QTest::addColumn<QString>("freight");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty becomes 0") << QString() << u"0"_s;
    // Only truly empty text is defaulted. A blank stays, and ComputeTotals then reports it as not
    // an amount.
    QTest::newRow("blank is not empty") << u" "_s << u" "_s;
    QTest::newRow("amount kept") << u"49,50"_s << u"49,50"_s;
    QTest::newRow("letters kept") << u"fritt"_s << u"fritt"_s;
}

void TestReceiptOps::defaultFreight() {
    QFETCH(QString, freight);
    QFETCH(QString, expected);

    MemoryReceiptFields fields;
    fields.setText(Field::Text63, freight);
    DefaultFreight(fields);
    QCOMPARE(fields.text(Field::Text63), expected);
}

// The expected texts follow from one base, line sums plus freight plus fee. ExMoms shows the base,
// InkMoms a quarter of it and SummaTotalt their sum. The first two use the signed text, hence the
// leading blank, while the total uses the locale's text without one.
void TestReceiptOps::computeTotals_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<LineSums>("lineSums");
    QTest::addColumn<QString>("freight");
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QString>("feeAfter");
    QTest::addColumn<QString>("exMoms");
    QTest::addColumn<QString>("inkMoms");
    QTest::addColumn<QString>("summaTotalt");

    // Both locales write a decimal comma and give the same texts for amounts that are not
    // negative, so they share these rows; their minus signs differ, which is why negative sums
    // have rows of their own.
    for (const QString &locale : {u"sv_SE"_s, u"de_DE"_s}) {
        const QByteArray l = locale.toLatin1();
        QTest::addRow("%s one row", l.data())
            << locale << LineSums{{0, u"100"_s}} << u"0"_s << u"0"_s << u"0"_s << u" 100,00"_s
            << u" 25,00"_s << u"125,00"_s;
        // 25 + 10,5 is 35,5, a quarter of that is 8,875 and the total 44,375; the third decimal is
        // kept in both. Row 1 is not listed and stays empty, so an empty line sum is skipped and
        // is no error.
        QTest::addRow("%s VAT not rounded, empty fee becomes 0", l.data())
            << locale << LineSums{{0, u"25"_s}, {2, u"10,5"_s}} << u"0"_s << QString() << u"0"_s
            << u" 35,50"_s << u" 8,875"_s << u"44,375"_s;
        // Freight and fee belong to the base and are taxed with it: 20 + 50 + 25 is 95, VAT 23,75,
        // total 118,75.
        QTest::addRow("%s freight and fee added", l.data())
            << locale << LineSums{{0, u"20"_s}} << u"50"_s << u"25"_s << u"25"_s << u" 95,00"_s
            << u" 23,75"_s << u"118,75"_s;
        QTest::addRow("%s nothing to add", l.data())
            << locale << LineSums{} << u"0"_s << u"0"_s << u"0"_s << u" 0,00"_s << u" 0,00"_s
            << u"0,00"_s;
        QTest::addRow("%s line sums in every row", l.data())
            << locale << LineSums{{0, u"1"_s}, {1, u"2"_s}, {2, u"3"_s}, {3, u"4"_s}, {4, u"5"_s},
                                  {5, u"6"_s}, {6, u"7"_s}, {7, u"8"_s}, {8, u"9"_s}, {9, u"10"_s}}
            << u"0"_s << u"0"_s << u"0"_s << u" 55,00"_s << u" 13,75"_s << u"68,75"_s;
        QTest::addRow("%s point in typed amounts", l.data())
            << locale << LineSums{{1, u"10.5"_s}} << u"0.5"_s << u"1"_s << u"1"_s << u" 12,00"_s
            << u" 3,00"_s << u"15,00"_s;
    }
    // The total is the locale's text: its minus sign is the locale's own.
    QTest::newRow("de_DE negative sum") << u"de_DE"_s << LineSums{{0, u"-10"_s}} << u"0"_s << u"0"_s
                                        << u"0"_s << u"-10,00"_s << u"-2,50"_s << u"-12,50"_s;
    // The same -12,5 as in the row above, but sv_SE writes U+2212 in the total, while the two
    // signed texts keep the plain hyphen.
    QTest::newRow("sv_SE negative sum") << u"sv_SE"_s << LineSums{{0, u"-10"_s}} << u"0"_s << u"0"_s
                                        << u"0"_s << u"-10,00"_s << u"-2,50"_s << u"\u221212,50"_s;
    QTest::newRow("en_US display texts still use a comma")
        << u"en_US"_s << LineSums{{0, u"10.5"_s}} << u"0"_s << u"0"_s << u"0"_s << u" 10,50"_s
        << u" 2,625"_s << u"13,125"_s;
    // A locale whose own separator is neither "." nor ",": its total is still one
    // number with a decimal comma.
    QTest::newRow("ar_EG one decimal in the total")
        << u"ar_EG"_s << LineSums{{0, u"10"_s}} << u"0"_s << u"0"_s << u"0"_s << u" 10,00"_s
        << u" 2,50"_s << u"\u0661\u0662,\u06650"_s;
    // 35,5 plus its quarter 8,875 is 44,375. The total keeps Persian digits, with U+066B replaced
    // by a comma; three decimals follow, so no Latin 0 is appended as in the ar_EG row above.
    QTest::newRow("fa_IR three decimals in the total")
        << u"fa_IR"_s << LineSums{{0, u"35,5"_s}} << u"0"_s << u"0"_s << u"0"_s << u" 35,50"_s
        << u" 8,875"_s << u"\u06F4\u06F4,\u06F3\u06F7\u06F5"_s;
}

void TestReceiptOps::computeTotals() {
    QFETCH(QString, locale);
    QFETCH(LineSums, lineSums);
    QFETCH(QString, freight);
    QFETCH(QString, fee);
    QFETCH(QString, feeAfter);
    QFETCH(QString, exMoms);
    QFETCH(QString, inkMoms);
    QFETCH(QString, summaTotalt);

    MemoryReceiptFields fields = receiptWith(lineSums, freight, fee);
    QCOMPARE(ComputeTotals(fields, QLocale(locale)), std::nullopt);

    QCOMPARE(fields.text(Field::Text62), feeAfter);
    // The fee may be filled in by the call, but the freight must come out exactly as it went in.
    QCOMPARE(fields.text(Field::Text63), freight);
    QCOMPARE(fields.text(Field::ExMoms), exMoms);
    QCOMPARE(fields.text(Field::InkMoms), inkMoms);
    QCOMPARE(fields.text(Field::SummaTotalt), summaTotalt);
}

// The typical receipt (2 x 12,50, freight and fee empty) from its line sum to
// its totals, in the locale's digits where the locale has digits of its own.
void TestReceiptOps::typicalReceiptUnderLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("lineSum");
    QTest::addColumn<QString>("summaTotalt");

    QTest::newRow("sv_SE") << u"sv_SE"_s << u"25"_s << u"31,25"_s;
    QTest::newRow("en_US") << u"en_US"_s << u"25"_s << u"31,25"_s;
    // The line sum is stored in Arabic-Indic digits and ComputeTotals has to read it back, so this
    // row fails if reading handles Latin digits only.
    QTest::newRow("ar_EG, Arabic-Indic digits")
        << u"ar_EG"_s << u"\u0662\u0665"_s << u"\u0663\u0661,\u0662\u0665"_s;
    QTest::newRow("fa_IR, Persian digits")
        << u"fa_IR"_s << u"\u06F2\u06F5"_s << u"\u06F3\u06F1,\u06F2\u06F5"_s;
}

void TestReceiptOps::typicalReceiptUnderLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, lineSum);
    QFETCH(QString, summaTotalt);
    const QLocale l(locale);

    MemoryReceiptFields fields;
    fields.setText(Field::txtAnt, 0, u"2"_s);
    fields.setText(Field::txtPris, 0, u"12,50"_s);
    UpdateLineSum(fields, 0, l);
    QCOMPARE(fields.text(Field::txtSumma, 0), lineSum);
    // Needed before ComputeTotals, which fills an empty fee by itself but rejects an empty
    // freight.
    DefaultFreight(fields);
    QCOMPARE(ComputeTotals(fields, l), std::nullopt);

    // These two labels are expected in Latin digits for every row, as the signed text ignores the
    // locale; only the total follows it. The base is 2 x 12,50 = 25, its quarter 6,25 and the
    // total 31,25.
    QCOMPARE(fields.text(Field::ExMoms), u" 25,00"_s);
    QCOMPARE(fields.text(Field::InkMoms), u" 6,25"_s);
    QCOMPARE(fields.text(Field::SummaTotalt), summaTotalt);
}

void TestReceiptOps::computeTotalsFailure_data() {
    using Reason = TotalsFailure::Reason;
    QTest::addColumn<LineSums>("lineSums");
    QTest::addColumn<QString>("freight");
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QString>("feeAfter");
    QTest::addColumn<std::optional<TotalsFailure>>("failure");

    // Row 0 parses and row 3 does not, so the failure has to name the row at fault and not merely
    // the column.
    QTest::newRow("line sum of letters")
        << LineSums{{0, u"5"_s}, {3, u"fem"_s}} << u"0"_s << u"0"_s << u"0"_s
        << std::optional(TotalsFailure{Reason::NotAnAmount, Field::txtSumma, 3});
    // The empty fee is already "0" when the line sum in the last row fails, so the defaulting
    // comes before the line sums are read and is not undone.
    QTest::newRow("fee defaulted before the failing line sum")
        << LineSums{{9, u"-"_s}} << u"0"_s << QString() << u"0"_s
        << std::optional(TotalsFailure{Reason::NotAnAmount, Field::txtSumma, 9});
    QTest::newRow("freight never defaulted here")
        << LineSums{{0, u"5"_s}} << QString() << QString() << u"0"_s
        << std::optional(TotalsFailure{Reason::NotAnAmount, Field::Text63});
    QTest::newRow("freight of blanks")
        << LineSums{} << u"  "_s << u"0"_s << u"0"_s
        << std::optional(TotalsFailure{Reason::NotAnAmount, Field::Text63});
    // A fee of blanks is not empty: it gets no default, keeps its blank and is reported as
    // unreadable.
    QTest::newRow("fee of blanks")
        << LineSums{} << u"0"_s << u" "_s << u" "_s
        << std::optional(TotalsFailure{Reason::NotAnAmount, Field::Text62});
    // Each line sum parses, but together they make 2e308, above the largest double of about
    // 1.8e308. No single field is at fault, so the failure names none.
    QTest::newRow("line sums overflow")
        << LineSums{{0, u"1e308"_s}, {1, u"1e308"_s}} << u"0"_s << u"0"_s << u"0"_s
        << std::optional(TotalsFailure{Reason::OutOfRange});
    // The base of 1,5e308 still fits; adding its quarter gives 1,875e308, which does not. The
    // range check therefore has to cover the final total and not just the base.
    QTest::newRow("total overflows, sum does not")
        << LineSums{{0, u"1,5e308"_s}} << u"0"_s << u"0"_s << u"0"_s
        << std::optional(TotalsFailure{Reason::OutOfRange});
}

// A failure writes no result label: they keep what they showed.
void TestReceiptOps::computeTotalsFailure() {
    QFETCH(LineSums, lineSums);
    QFETCH(QString, freight);
    QFETCH(QString, fee);
    QFETCH(QString, feeAfter);
    QFETCH(std::optional<TotalsFailure>, failure);

    MemoryReceiptFields fields = receiptWith(lineSums, freight, fee);
    // The labels are given the marker before the call, so a result written ahead of the failure
    // would be seen, even if only one of the three were touched.
    for (const Field label : {Field::ExMoms, Field::InkMoms, Field::SummaTotalt})
        fields.setText(label, Untouched);

    QCOMPARE(ComputeTotals(fields, QLocale(u"sv_SE"_s)), failure);

    // The fee is the one field that a failing call may change, from empty to "0".
    QCOMPARE(fields.text(Field::Text62), feeAfter);
    QCOMPARE(fields.text(Field::Text63), freight);
    for (const Field label : {Field::ExMoms, Field::InkMoms, Field::SummaTotalt})
        QCOMPARE(fields.text(label), Untouched);
}

QTEST_GUILESS_MAIN(TestReceiptOps)
#include "tst_receiptops.moc"
