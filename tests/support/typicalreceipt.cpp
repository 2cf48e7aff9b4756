/*
 * Loads the expected texts of one receipt from a JSON file and brings them into the window in two
 * ways: written into its fields at once, or typed as key events. Both ways, and the check of the
 * totals, draw on the same texts, so a changed file changes input and expectation together. A file
 * that cannot be used ends the program through qFatal, so callers have no error to handle. Typing
 * relies on the window to move the focus after each Enter, which is why it must begin in Text4;
 * clearReceipt puts the focus there for another round.
 */
#include "typicalreceipt.h"

#include "receiptfields.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zelvur::testsupport {

QStringList ReceiptTexts::firstRow() const {
    // Eleven lines, 1 + 3 + 1 + 3 + 3. The order must be the one Enter follows in the window,
    // since typeFirstRow does not look at which field it is typing into.
    return QStringList{number} + seller + QStringList{payment} + payer +
           QStringList{description, quantity, price};
}

namespace {

// The file is read where it lies in the source tree, so that changing it rebuilds
// nothing.
QJsonObject typicalReceiptFile() {
    QFile file(QStringLiteral(ZELVUR_TYPICAL_RECEIPT_JSON));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", ZELVUR_TYPICAL_RECEIPT_JSON);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse error leaves a null document, which is no object either, so this one test covers
    // broken JSON and a file whose top level is, say, an array.
    if (!document.isObject())
        qFatal("%s: %s", ZELVUR_TYPICAL_RECEIPT_JSON, qPrintable(error.errorString()));
    return document.object();
}

QString textOf(const QJsonObject &object, const char *key) {
    const QJsonValue value = object.value(QLatin1StringView(key));
    // A missing key gives an undefined value and fails here too, as does a number: the quantity
    // must stand in the file as "2", not 2.
    if (!value.isString())
        qFatal("%s: no text \"%s\"", ZELVUR_TYPICAL_RECEIPT_JSON, key);
    return value.toString();
}

QStringList linesOf(const QJsonObject &object, const char *key) {
    QStringList lines;
    for (const QJsonValue &line : object.value(QLatin1StringView(key)).toArray())
        lines.append(line.toString());
    if (lines.size() != 3)
        qFatal("%s: \"%s\" is not three lines", ZELVUR_TYPICAL_RECEIPT_JSON, key);
    return lines;
}

} // namespace

const ReceiptTexts &typicalReceipt() {
    // Read on the first call only, and kept until the program ends, so the reference handed out
    // may be held. A bad file therefore shows itself at the first use, not at startup.
    static const ReceiptTexts receipt = [] {
        const QJsonObject file = typicalReceiptFile();
        ReceiptTexts r;
        r.number = textOf(file, "number");
        r.seller = linesOf(file, "seller");
        r.payment = textOf(file, "payment");
        r.payer = linesOf(file, "payer");
        r.description = textOf(file, "description");
        r.quantity = textOf(file, "quantity");
        r.price = textOf(file, "price");
        r.place = textOf(file, "place");
        r.signer = textOf(file, "signer");
        r.lineSum = textOf(file, "lineSum");
        r.freight = textOf(file, "freight");
        r.fee = textOf(file, "fee");
        r.exMoms = textOf(file, "exMoms");
        r.inkMoms = textOf(file, "inkMoms");
        r.total = textOf(file, "total");
        r.date = textOf(file, "date");
        r.time = textOf(file, "time");
        return r;
    }();
    return receipt;
}

void fillTypicalReceipt(ReceiptFields &fields) {
    const ReceiptTexts &r = typicalReceipt();
    fields.setText(Field::Text4, r.number);
    fields.setText(Field::Label9, r.date);
    fields.setText(Field::Label10, r.time);
    fields.setText(Field::Text1, r.seller[0]);
    fields.setText(Field::Text2, r.seller[1]);
    fields.setText(Field::Text3, r.seller[2]);
    fields.setText(Field::Combo1, r.payment);
    fields.setText(Field::Text45, r.payer[0]);
    fields.setText(Field::Text46, r.payer[1]);
    fields.setText(Field::Text47, r.payer[2]);
    fields.setText(Field::txtSpec, 0, r.description);
    fields.setText(Field::txtAnt, 0, r.quantity);
    fields.setText(Field::txtPris, 0, r.price);
    // The line sum, like the totals further down, is written from the file, not left to the window
    // to compute.
    fields.setText(Field::txtSumma, 0, r.lineSum);
    fields.setText(Field::Text43, r.place);
    fields.setText(Field::Text63, r.freight);
    fields.setText(Field::Text62, r.fee);
    fields.setText(Field::ExMoms, r.exMoms);
    fields.setText(Field::InkMoms, r.inkMoms);
    fields.setText(Field::SummaTotalt, r.total);
    fields.setText(Field::Text44, r.signer);
}

bool hasTypicalTotals(const ReceiptFields &fields) {
    const ReceiptTexts &r = typicalReceipt();
    // Compared as texts, blanks included: " 25,00" and "25,00" are different sums here.
    return fields.text(Field::txtSumma, 0) == r.lineSum && fields.text(Field::ExMoms) == r.exMoms &&
           fields.text(Field::InkMoms) == r.inkMoms && fields.text(Field::SummaTotalt) == r.total;
}

void clearReceipt(ZelvurWindow &window) {
    // Text4 first gets its focus back, then everything is emptied: the focus moves
    // of the clearing then start no check.
    window.control(u"Text4")->setFocus(Qt::OtherFocusReason);
    ReceiptFields &fields = window.fields();
    for (int f = 0; f < FieldCount; ++f) {
        const Field field = Field(f);
        // The date and time belong to the clock, and Label8, the signature box, is not filled by
        // fillTypicalReceipt.
        if (field == Field::Label9 || field == Field::Label10 || field == Field::Label8)
            continue;
        // An item field holds one text per row; the others have row 0 alone.
        const int rows = isItemField(field) ? ItemRowCount : 1;
        for (int row = 0; row < rows; ++row)
            fields.setText(field, row, QString());
    }
}

bool typeText(const QString &text) {
    // The target stays the same for the whole text, wherever the focus goes meanwhile.
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return false;
    // QTest's key tables know ASCII only.
    for (const char32_t c : text.toUcs4()) {
        // Code points, not UTF-16 units, are looped over, so a surrogate pair arrives as one
        // event. A line break is kept out of the first branch so that it is sent as text.
        if (c < 0x80 && c != U'\n')
            QTest::keyClick(target, char(c));
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                                Qt::NoModifier);
    }
    return true;
}

void pressEnter() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

bool typeFirstRow(const ReceiptTexts &receipt) {
    for (const QString &line : receipt.firstRow()) {
        // The focus is looked up anew for each line. On failure the lines typed before it stay in
        // the window.
        if (!typeText(line))
            return false;
        pressEnter();
    }
    return true;
}

bool typeRest(ZelvurWindow &window, const ReceiptTexts &receipt) {
    // No more items: the user clicks into the place field.
    QTest::mouseClick(window.control(u"Text43"), Qt::LeftButton);
    if (!typeText(receipt.place))
        return false;
    pressEnter();
    pressEnter(); // freight: empty becomes "0"
    pressEnter(); // fee: empty becomes "0", then the totals
    // The window should have moved the focus to the name field after the fee. Only that some
    // widget has the focus is checked, not which one.
    if (!typeText(receipt.signer))
        return false;
    pressEnter();
    return true;
}

bool typeReceipt(ZelvurWindow &window, const ReceiptTexts &receipt) {
    return typeFirstRow(receipt) && typeRest(window, receipt);
}

} // namespace zelvur::testsupport
