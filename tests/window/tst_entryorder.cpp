// The keyboard path through the receipt window: where Enter sends the focus, the
// required-field checks and the chains they set off, the line sums and totals
// raised on the way, and the typical receipt from the first key to the totals.

#include "typicalreceipt.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

namespace {

// Message texts as the recorder writes them: "prompt | title | focus".
QString number(const char *focus) {
    // The last part names the control that has the focus while the message is up, which need not
    // be where the focus ends: number("Text1") is the message seen once the focus has gone on to
    // Text1.
    return u"Du glömde ange Nummer!!! | Nummer saknas | "_s + QLatin1StringView(focus);
}
// Seller and payer share this text word for word, so a row tells the two checks apart by the focus
// at the message and by where the focus ends up.
QString nameAndAddress(const char *focus) {
    return u"Du glömde ange Namn, Adress och Postadress!!! | Namn, Adress och Postadress saknas | "_s +
           QLatin1StringView(focus);
}
QString paymentMethod(const char *focus) {
    return u"Du glömde ange Betalningssätt!!! | Betalningssätt saknas | "_s +
           QLatin1StringView(focus);
}
QString place(const char *focus) {
    return u"Du glömde ange Ort!!! | Ort saknas | "_s + QLatin1StringView(focus);
}
QString quantity(const char *focus) {
    return u"Du glömde ange Antal!!! | Antal saknas | "_s + QLatin1StringView(focus);
}

// Carries out the action column of a data row on the fixture's window. "click Text43" loses its
// first six characters and clicks Text43. A word outside the three forms fails the test by name,
// so a slip in a table cannot pass for a key without effect.
void act(const Fixture &f, const QString &action) {
    if (action == u"Enter")
        f.press(Qt::Key_Return);
    else if (action == u"Tab")
        f.press(Qt::Key_Tab);
    else if (action.startsWith(u"click "))
        f.click(action.mid(6));
    else
        QFAIL(qPrintable(u"unknown action "_s + action));
}

} // namespace

// A slot with a _data partner runs once per row of that partner, and each run builds a Fixture of
// its own, so no text or focus carries over from row to row. checks and chains differ only in
// their rows: both use the columns of scenarioColumns and the steps of runScenario.
class TestEntryOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enterPath_data();
    void enterPath();
    void checks_data();
    void checks();
    void chains_data();
    void chains();
    void lineSum_data();
    void lineSum();
    void totalsFailure_data();
    void totalsFailure();
    void typicalReceipt_data();
    void typicalReceipt();
    void realMessageBoxes();
    void otherWindows_data();
    void otherWindows();

private:
    // These two stand outside the slots section, since QtTest would otherwise run them as tests of
    // their own.
    void scenarioColumns();
    void runScenario();
};

// Each row is a single key press: the control it starts from, the key, its modifiers and the
// control expected to have the focus afterwards. Key and modifiers travel as int, hence the casts
// in the rows: a streamed value has to match the type of its column.
void TestEntryOrder::enterPath_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("to");

    const int none = Qt::NoModifier, enter = Qt::Key_Return;
    const QStringList path{u"Text4"_s,  u"Text1"_s,  u"Text2"_s,  u"Text3"_s,
                           u"Combo1"_s, u"Text45"_s, u"Text46"_s, u"Text47"_s};
    // Pairs each control with its successor and stops one short of the end: eight names give seven
    // rows, the last being Text46 to Text47.
    for (qsizetype i = 0; i + 1 < path.size(); ++i)
        QTest::addRow("%s", qPrintable(path[i])) << path[i] << enter << none << path[i + 1];
    QTest::newRow("Text47") << u"Text47"_s << enter << none << u"txtSpec(0)"_s;
    // Samples the first row, one in the middle and the last two. Row 8 shows the step into the
    // last row, row 9 the way out of the grid.
    for (int row : {0, 4, 8, 9}) {
        QTest::addRow("txtSpec(%d)", row)
            << u"txtSpec(%1)"_s.arg(row) << enter << none << u"txtAnt(%1)"_s.arg(row);
        QTest::addRow("txtAnt(%d)", row)
            << u"txtAnt(%1)"_s.arg(row) << enter << none << u"txtPris(%1)"_s.arg(row);
    }
    // Row 9 is left out because there is no txtSpec(10) to move to; its price field has its own
    // row below.
    for (int row : {0, 4, 8})
        QTest::addRow("txtPris(%d)", row)
            << u"txtPris(%1)"_s.arg(row) << enter << none << u"txtSpec(%1)"_s.arg(row + 1);
    QTest::newRow("txtPris(9), the last row") << u"txtPris(9)"_s << enter << none << u"Text43"_s;
    QTest::newRow("Text43") << u"Text43"_s << enter << none << u"Text63"_s;
    QTest::newRow("Text63") << u"Text63"_s << enter << none << u"Text62"_s;
    QTest::newRow("Text62") << u"Text62"_s << enter << none << u"Text44"_s;
    QTest::newRow("Text44") << u"Text44"_s << enter << none << u"Command1"_s;

    // The keypad's Enter arrives with a key code of its own and the keypad modifier. This row and
    // the four after it hold that neither the code nor Shift, Ctrl or Alt changes the target.
    QTest::newRow("keypad Enter") << u"Text1"_s << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                  << u"Text2"_s;
    QTest::newRow("Shift+Enter") << u"txtSpec(3)"_s << enter << int(Qt::ShiftModifier)
                                 << u"txtAnt(3)"_s;
    QTest::newRow("Ctrl+Enter") << u"Text45"_s << enter << int(Qt::ControlModifier) << u"Text46"_s;
    QTest::newRow("Alt+Enter") << u"Text43"_s << enter << int(Qt::AltModifier) << u"Text63"_s;
    QTest::newRow("Ctrl+Shift keypad Enter")
        << u"Combo1"_s << int(Qt::Key_Enter)
        << int(Qt::KeypadModifier | Qt::ControlModifier | Qt::ShiftModifier) << u"Text45"_s;

    // The line sums are Tab stops but not part of the Enter path, so Enter leaves the focus where
    // it is.
    QTest::newRow("Enter in a line sum: no move")
        << u"txtSumma(2)"_s << enter << none << u"txtSumma(2)"_s;
    QTest::newRow("letter key: no move") << u"Text4"_s << int(Qt::Key_A) << none << u"Text4"_s;
    QTest::newRow("space: no move")
        << u"txtAnt(1)"_s << int(Qt::Key_Space) << none << u"txtAnt(1)"_s;
    QTest::newRow("Escape: no move") << u"Text62"_s << int(Qt::Key_Escape) << none << u"Text62"_s;
    QTest::newRow("Down: no move") << u"Text3"_s << int(Qt::Key_Down) << none << u"Text3"_s;
}

void TestEntryOrder::enterPath() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, to);

    Fixture f;
    QVERIFY(f.ok);
    // With a required field empty, the move could raise a message and send the focus elsewhere,
    // and the row would no longer test the path alone.
    f.fillCheckedFields();
    // Enter in Text62 computes the totals before it moves on, and an empty Text63 makes that fail
    // with a message. The row from Text62 to Text44 therefore needs an amount here.
    f.set(u"Text63"_s, u"0"_s);
    f.set(u"Text62"_s, u"0"_s);
    f.at(from)->setFocus();
    // Makes sure the start was reached; otherwise a "no move" row could fail or pass for the wrong
    // reason.
    QCOMPARE(f.focus(), from);

    f.press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.focus(), to);
    QCOMPARE(f.recorder.withFocus(), QStringList());
}

// Values in a row are matched to these columns by position, while runScenario fetches them by
// name. A new column or another order therefore touches the rows of both checks_data and
// chains_data.
void TestEntryOrder::scenarioColumns() {
    QTest::addColumn<QStringList>("settings"); // after every checked field was filled
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("texts"); // expected afterwards, "name=text"
}

// Plays one row: fill, set the focus, blank the fields the row is about, act, then compare the
// messages, the final focus and the texts. The messages are compared with the focus each was shown
// at, so a check that fires at the wrong moment fails even if its text is right.
void TestEntryOrder::runScenario() {
    QFETCH(QStringList, settings);
    QFETCH(QString, start);
    QFETCH(QString, action);
    QFETCH(QStringList, shown);
    QFETCH(QString, end);
    QFETCH(QStringList, texts);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    // The focus is set before the settings are applied. A new window has the focus in Text4, so
    // emptying Text4 first and then moving to Text3 would already raise the number message during
    // the preparation.
    f.at(start)->setFocus();
    QCOMPARE(f.focus(), start);
    f.apply(settings);
    QCOMPARE(f.recorder.withFocus(), QStringList());

    act(f, action);
    QCOMPARE(f.recorder.withFocus(), shown);
    QCOMPARE(f.focus(), end);
    for (const QString &expected : texts) {
        // An entry splits into control name and text, so "Text62=" expects Text62 to be empty.
        const auto [name, text] = splitSetting(expected);
        QCOMPARE(f.text(name), text);
    }
}

void TestEntryOrder::checks_data() {
    scenarioColumns();
    const QStringList nothing;

    // Each check, failing.
    QTest::newRow("number, on leaving Text4")
        << QStringList{u"Text4="_s} << u"Text4"_s << u"Tab"_s << QStringList{number("Text1")}
        << u"Text4"_s << nothing;
    // Enter has already moved the focus to Combo1 when the message appears. The focus then goes to
    // Text1, the first of the seller's fields, and not back to Text3, which was the empty one.
    QTest::newRow("seller, on leaving Text3, back to Text1")
        << QStringList{u"Text3="_s} << u"Text3"_s << u"Enter"_s
        << QStringList{nameAndAddress("Combo1")} << u"Text1"_s << nothing;
    // Combo1 is tested when Text45 is left, one step later on the path, so the message finds the
    // focus in Text46.
    QTest::newRow("payment method, on leaving Text45")
        << QStringList{u"Combo1="_s} << u"Text45"_s << u"Enter"_s
        << QStringList{paymentMethod("Text46")} << u"Combo1"_s << nothing;
    QTest::newRow("payer, on leaving Text47, tests Text45")
        << QStringList{u"Text45="_s} << u"Text47"_s << u"Enter"_s
        << QStringList{nameAndAddress("txtSpec(0)")} << u"Text45"_s << nothing;
    // Leaving Text63 writes the default 0 before the place is tested, so the 0 stays although the
    // focus is sent back. The focus passes through Text62 on the way, and the empty texts show
    // that this neither fills in the fee nor computes the totals.
    QTest::newRow("place, on leaving Text63, after the freight default")
        << QStringList{u"Text43="_s} << u"Text63"_s << u"Enter"_s << QStringList{place("Text62")}
        << u"Text43"_s << QStringList{u"Text63=0"_s, u"Text62="_s, u"ExMoms="_s, u"SummaTotalt="_s};
    // Unlike the checks above, this one runs on the key press and not on the loss of focus: the
    // message appears with the focus still in txtAnt(4), and there is nothing to move back.
    QTest::newRow("quantity, on Enter, focus stays")
        << QStringList{u"txtAnt(4)="_s} << u"txtAnt(4)"_s << u"Enter"_s
        << QStringList{quantity("txtAnt(4)")} << u"txtAnt(4)"_s << nothing;

    // What they do not test.
    QTest::newRow("a blank is no missing number")
        << QStringList{u"Text4= "_s} << u"Text4"_s << u"Tab"_s << nothing << u"Text1"_s << nothing;
    // The message names all three seller fields, yet an empty name and address pass as long as
    // Text3 has text.
    QTest::newRow("seller: only Text3 is read")
        << QStringList{u"Text1="_s, u"Text2="_s} << u"Text3"_s << u"Enter"_s << nothing
        << u"Combo1"_s << nothing;
    QTest::newRow("payment method: leaving the combo box tests nothing")
        << QStringList{u"Combo1="_s} << u"Combo1"_s << u"Enter"_s << nothing << u"Text45"_s
        << nothing;
    QTest::newRow("payer: an empty Text47 is not tested")
        << QStringList{u"Text47="_s} << u"Text47"_s << u"Enter"_s << nothing << u"txtSpec(0)"_s
        << nothing;
    // One blank counts as text, just as it does for the number in Text4: the test is for an empty
    // field, without trimming.
    QTest::newRow("quantity of one blank moves on")
        << QStringList{u"txtAnt(0)= "_s} << u"txtAnt(0)"_s << u"Enter"_s << nothing
        << u"txtPris(0)"_s << nothing;
    // Tab and, in the next row, a click take the focus away without the Enter key that sets off
    // the quantity check.
    QTest::newRow("quantity: Tab leaves it without a message")
        << QStringList{u"txtAnt(2)="_s} << u"txtAnt(2)"_s << u"Tab"_s << nothing << u"txtPris(2)"_s
        << nothing;
    QTest::newRow("quantity: a click leaves it without a message")
        << QStringList{u"txtAnt(2)="_s} << u"txtAnt(2)"_s << u"click Text43"_s << nothing
        << u"Text43"_s << nothing;
    QTest::newRow("empty description moves to the quantity")
        << QStringList{u"txtSpec(5)="_s} << u"txtSpec(5)"_s << u"Enter"_s << nothing
        << u"txtAnt(5)"_s << nothing;
    QTest::newRow("name clarification: empty, Enter to Command1")
        << QStringList{u"Text44="_s} << u"Text44"_s << u"Enter"_s << nothing << u"Command1"_s
        << nothing;
}

// QtTest pairs a test with its data by name, so each table needs a slot of its own even though the
// steps are shared.
void TestEntryOrder::checks() {
    runScenario();
}

// A check that sends the focus back makes another control lose it, and that loss can set off a
// check in turn. These rows follow such chains until a control is left that tests nothing or finds
// its field filled.
void TestEntryOrder::chains_data() {
    scenarioColumns();
    const QStringList nothing;

    QTest::newRow("Enter in an empty Text4")
        << QStringList{u"Text4="_s} << u"Text4"_s << u"Enter"_s << QStringList{number("Text1")}
        << u"Text4"_s << nothing;
    QTest::newRow("click from an empty Text4")
        << QStringList{u"Text4="_s} << u"Text4"_s << u"click txtSumma(7)"_s
        << QStringList{number("txtSumma(7)")} << u"Text4"_s << nothing;
    // Text4 is empty too but never has the focus in this run, so its check stays silent.
    QTest::newRow("Enter in an empty Text3 with Text4 empty")
        << QStringList{u"Text3="_s, u"Text4="_s} << u"Text3"_s << u"Enter"_s
        << QStringList{nameAndAddress("Combo1")} << u"Text1"_s << nothing;
    // The seller check fires with the focus in Text4 and sends it to Text1. That leaves the empty
    // Text4, so the number check fires at Text1 and brings the focus back. Leaving Text1 tests
    // nothing, and the chain ends.
    QTest::newRow("click from an empty Text3 into an empty Text4")
        << QStringList{u"Text3="_s, u"Text4="_s} << u"Text3"_s << u"click Text4"_s
        << QStringList{nameAndAddress("Text4"), number("Text1")} << u"Text4"_s << nothing;
    // Text45 is tested only when the focus leaves it again.
    QTest::newRow("Enter in Text47 with the payer and the payment method empty")
        << QStringList{u"Text45="_s, u"Combo1="_s} << u"Text47"_s << u"Enter"_s
        << QStringList{nameAndAddress("txtSpec(0)")} << u"Text45"_s << nothing;
    QTest::newRow("then Enter in the empty Text45")
        << QStringList{u"Text45="_s, u"Combo1="_s} << u"Text45"_s << u"Enter"_s
        << QStringList{paymentMethod("Text46")} << u"Combo1"_s << nothing;
    // Text4 is left for Text47: number. Going back leaves Text47: payer, which sends the focus to
    // Text45. That leaves Text4: number again. Going back leaves Text45: payment method, which
    // sends the focus to Combo1. That leaves Text4 a third time: number. The last way back leaves
    // Combo1, which tests nothing.
    QTest::newRow("longest chain: click into Text47")
        << QStringList{u"Text4="_s, u"Text45="_s, u"Combo1="_s} << u"Text4"_s << u"click Text47"_s
        << QStringList{number("Text47"), nameAndAddress("Text4"), number("Text45"),
                       paymentMethod("Text4"), number("Combo1")}
        << u"Text4"_s << nothing;
}

void TestEntryOrder::chains() {
    runScenario();
}

void TestEntryOrder::lineSum_data() {
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("lineSum");

    // Amounts are typed with a decimal comma and the sum drops trailing zeros: 2 times 12,50 shows
    // as 25, while 3 times 12,25 keeps its decimals as 36,75.
    QTest::newRow("Enter") << u"2"_s << u"12,50"_s << u"Enter"_s << u"25"_s;
    QTest::newRow("Tab") << u"3"_s << u"12,25"_s << u"Tab"_s << u"36,75"_s;
    QTest::newRow("click") << u"2"_s << u"0,5"_s << u"click Text4"_s << u"1"_s;
    QTest::newRow("price no amount keeps the earlier sum")
        << u"2"_s << u"tolv"_s << u"Enter"_s << u"earlier"_s;
    QTest::newRow("empty quantity keeps the earlier sum")
        << QString() << u"5"_s << u"Tab"_s << u"earlier"_s;
}

void TestEntryOrder::lineSum() {
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, action);
    QFETCH(QString, lineSum);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    // A text no calculation would produce, so a sum left alone can be told from one that was
    // cleared or computed.
    f.set(u"txtSumma(6)"_s, u"earlier"_s);
    f.set(u"txtAnt(6)"_s, quantity);
    f.set(u"txtPris(6)"_s, price);
    f.at(u"txtPris(6)"_s)->setFocus();
    QCOMPARE(f.text(u"txtSumma(6)"_s), u"earlier"_s); // entering computes nothing
    act(f, action);
    // The rows that expect "earlier" would also hold if the price had never been left, so the move
    // itself is checked.
    QVERIFY(f.focus() != u"txtPris(6)");
    QCOMPARE(f.text(u"txtSumma(6)"_s), lineSum);
    // A price or quantity that is no amount is passed over in silence, without a message.
    QCOMPARE(f.recorder.withFocus(), QStringList());
}

void TestEntryOrder::totalsFailure_data() {
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("shown");

    // Text62 at the end is the focus at the message: the totals fail before Enter has moved on.
    // The %1 takes the name the message gives the faulty amount.
    const QString notAnAmount =
        u"Summan kan inte räknas ut: %1 är inget belopp!!! | Belopp saknas | Text62"_s;
    QTest::newRow("freight never defaulted")
        << QStringList{u"Text63="_s, u"Text62=0"_s} << notAnAmount.arg(u"Frakt"_s);
    QTest::newRow("freight of letters")
        << QStringList{u"Text63=tio"_s, u"Text62=0"_s} << notAnAmount.arg(u"Frakt"_s);
    // Two blanks are not replaced by a default, whereas typicalReceipt shows an empty Text62
    // turning into 0.
    QTest::newRow("fee of blanks")
        << QStringList{u"Text63=0"_s, u"Text62=  "_s} << notAnAmount.arg(u"Fakturaavgift"_s);
    // Control indexes start at 0 and the rows in messages at 1, so txtSumma(2) is reported as row
    // 3.
    QTest::newRow("line sum of row 3")
        << QStringList{u"Text63=0"_s, u"Text62=0"_s, u"txtSumma(2)=x"_s}
        << notAnAmount.arg(u"Rad 3, summa"_s);
    // Each 1e308 fits a double, but their sum of 2e308 lies above its largest value, about
    // 1.8e308. The overflow gets a message of its own and is not blamed on one field.
    QTest::newRow("sum beyond a double")
        << QStringList{u"Text63=0"_s, u"Text62=0"_s, u"txtSumma(0)=1e308"_s, u"txtSumma(1)=1e308"_s}
        << u"Summan blir för stor!!! | Summan för stor | Text62"_s;
}

void TestEntryOrder::totalsFailure() {
    QFETCH(QStringList, settings);
    QFETCH(QString, shown);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    f.apply(settings);
    // Three different markers show that a failure leaves the earlier totals alone, with none of
    // the three overwritten halfway.
    f.set(u"ExMoms"_s, u"a"_s);
    f.set(u"InkMoms"_s, u"b"_s);
    f.set(u"SummaTotalt"_s, u"c"_s);
    f.at(u"Text62"_s)->setFocus();
    f.press(Qt::Key_Return);
    QCOMPARE(f.recorder.withFocus(), QStringList{shown});
    QCOMPARE(f.focus(), u"Text62"_s);
    QCOMPARE(f.text(u"ExMoms"_s), u"a"_s);
    QCOMPARE(f.text(u"InkMoms"_s), u"b"_s);
    QCOMPARE(f.text(u"SummaTotalt"_s), u"c"_s);
}

void TestEntryOrder::typicalReceipt_data() {
    QTest::addColumn<bool>("byTab");
    QTest::newRow("click into the place field") << false;
    QTest::newRow("Tab to the place field") << true;
}

// The typical receipt, key by key, under the Swedish locale of the test
// environment, with the payment method picked from the list.
void TestEntryOrder::typicalReceipt() {
    QFETCH(bool, byTab);
    // The amounts are typed and compared with a decimal comma, so a wrong locale should fail here
    // and not later at some sum.
    QCOMPARE(QLocale::system().decimalPoint(), u","_s);
    // The qualifier is needed: inside the class the plain name means this test method, which hides
    // the function.
    const ReceiptTexts &receipt = testsupport::typicalReceipt();

    Fixture f;
    QVERIFY(f.ok);
    QSignalSpy printed(f.window.get(), &ZelvurWindow::printRequested);
    QCOMPARE(f.focus(), u"Text4"_s);
    // The number and the seller's lines go in along the Enter path from Text4, so the check after
    // the loop also confirms that each Enter moved one field on.
    for (const QString &line : QStringList{receipt.number} + receipt.seller) {
        QVERIFY(typeText(line));
        f.press(Qt::Key_Return);
    }
    QCOMPARE(f.focus(), u"Combo1"_s);
    // The box starts without a current entry, so the first Down picks the first entry and the
    // second Down the next.
    f.press(Qt::Key_Down); // Kontant
    f.press(Qt::Key_Down); // Kort
    QCOMPARE(f.text(u"Combo1"_s), receipt.payment);
    f.press(Qt::Key_Return);
    for (const QString &line : receipt.payer) {
        QVERIFY(typeText(line));
        f.press(Qt::Key_Return);
    }
    QCOMPARE(f.focus(), u"txtSpec(0)"_s);
    for (const QString &entry : {receipt.description, receipt.quantity, receipt.price}) {
        QVERIFY(typeText(entry));
        f.press(Qt::Key_Return);
    }
    QCOMPARE(f.focus(), u"txtSpec(1)"_s);
    QCOMPARE(f.text(u"txtSumma(0)"_s), receipt.lineSum);

    // By Tab the way leads through the rest of the grid: from txtSpec(1) there are nine rows of
    // four fields, 36 presses, past empty quantities and prices that must raise no message.
    if (byTab) {
        while (f.focus() != u"Text43")
            f.press(Qt::Key_Tab);
    } else {
        f.click(u"Text43"_s);
    }
    QCOMPARE(f.focus(), u"Text43"_s);
    QVERIFY(typeText(receipt.place));
    f.press(Qt::Key_Return);
    QCOMPARE(f.focus(), u"Text63"_s);
    f.press(Qt::Key_Return);
    QCOMPARE(f.text(u"Text63"_s), u"0"_s);
    QCOMPARE(f.focus(), u"Text62"_s);
    // Leaving the freight only fills in its 0. The totals wait until Text62 is left with Enter.
    QCOMPARE(f.text(u"ExMoms"_s), QString());
    f.press(Qt::Key_Return);
    QCOMPARE(f.text(u"Text62"_s), u"0"_s);
    QCOMPARE(f.text(u"ExMoms"_s), receipt.exMoms);
    QCOMPARE(f.text(u"InkMoms"_s), receipt.inkMoms);
    QCOMPARE(f.text(u"SummaTotalt"_s), receipt.total);
    QCOMPARE(f.focus(), u"Text44"_s);
    QVERIFY(typeText(receipt.signer));
    f.press(Qt::Key_Return);
    QCOMPARE(f.focus(), u"Command1"_s);
    // Reaching the button does not press it; it takes a second Enter to print.
    QCOMPARE(printed.size(), 0);
    f.press(Qt::Key_Return);
    QCOMPARE(printed.size(), 1);
    QCOMPARE(f.recorder.withFocus(), QStringList());
}

// The longest chain once more, with Qt's own message boxes opening and taking the
// focus: opening a box and coming back from it are no focus losses.
void TestEntryOrder::realMessageBoxes() {
    // Declared before the fixture, which is given its address, and so destroyed after it.
    QtMessageBoxes boxes;
    Fixture f({.boxes = &boxes});
    QVERIFY(f.ok);
    f.fillCheckedFields();
    // The same three empty fields as in the longest row of chains_data, so the same five messages
    // are expected.
    for (const char *name : {"Text4", "Text45", "Combo1"})
        f.set(QLatin1StringView(name), QString());

    QStringList shown;
    const ModalWatch closer(
        [&](QWidget *modal) {
            // A modal window of another kind is reported as not handled and gets no line in the
            // list.
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return false;
            const bool critical = box->icon() == QMessageBox::Critical;
            const qsizetype buttons = box->buttons().size();
            // focusWidget() of the receipt window gives its own focus child even while the box is
            // the active window. A box of the wrong kind gets a suffix, so the comparison below
            // fails and shows why.
            shown.append(u"%1 | %2 | %3%4"_s.arg(
                box->text(), box->windowTitle(),
                nameOf(controlOf(*f.window, f.window->focusWidget())),
                critical && buttons == 1 ? QString() : u" (not one critical button)"_s));
            // The line is taken before the click, since closing the box lets the check go on, move
            // the focus and perhaps open the next box.
            box->button(QMessageBox::Ok)->click();
            return true;
        },
        ModalWatch::Each::Yes);

    f.click(u"Text47"_s);
    QTRY_COMPARE(shown.size(), 5);
    QCOMPARE(shown, (QStringList{number("Text47"), nameAndAddress("Text4"), number("Text45"),
                                 paymentMethod("Text4"), number("Combo1")}));
    // The focus is back only once the receipt window is active again, which can take a moment
    // after the last box closes.
    QTRY_COMPARE(f.focus(), u"Text4"_s);
    QTest::qWait(100); // room for a box that should not come
    QCOMPARE(shown.size(), 5);
    QCOMPARE(f.focus(), u"Text4"_s);
}

// Another window taking the focus (another program, say) is no focus loss of
// the control that had it: coming back to that control shows nothing. Coming
// back onto a different control is a focus move like any other.
void TestEntryOrder::otherWindows_data() {
    QTest::addColumn<QString>("backOnto");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("back to the same control") << u"Text4"_s << QStringList();
    // Text4 is empty and has lost the focus to Text1 by the time the window is active again, so
    // its check fires then, with the focus in Text1.
    QTest::newRow("back onto another control") << u"Text1"_s << QStringList{number("Text1")};
}

void TestEntryOrder::otherWindows() {
    QFETCH(QString, backOnto);
    QFETCH(QStringList, shown);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    f.set(u"Text4"_s, QString());
    QCOMPARE(f.focus(), u"Text4"_s);

    // Without a parent this is a top-level window of its own, which can take the activation from
    // the receipt window.
    QWidget other;
    other.setWindowTitle(u"Ett annat program"_s);
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(f.recorder.withFocus(), QStringList());

    // The window's focus child is set while another window is active, as a click
    // that brings the window back would do, and only then the window is activated.
    f.at(backOnto)->setFocus(Qt::MouseFocusReason);
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QCOMPARE(f.recorder.withFocus(), shown);
    // Both rows end here: in one the focus never left Text4, in the other the number check sent it
    // back.
    QCOMPARE(f.focus(), u"Text4"_s);
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(TestEntryOrder)
#include "tst_entryorder.moc"
