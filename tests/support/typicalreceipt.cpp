#include "typicalreceipt.h"

#include "receiptfields.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zelvur::testsupport {

QStringList ReceiptTexts::firstRow() const {
    return QStringList{number} + seller + QStringList{payment} + payer +
           QStringList{description, quantity, price};
}

const ReceiptTexts &typicalReceipt() {
    static const ReceiptTexts receipt = [] {
        ReceiptTexts r;
        r.number = u"1042"_s;
        r.seller = {u"Zelvur Handel AB"_s, u"Storgatan 12"_s, u"123 45 Stockholm"_s};
        r.payment = u"Kort"_s;
        r.payer = {u"Anna Ek"_s, u"Björkvägen 3"_s, u"543 21 Göteborg"_s};
        r.description = u"Skruvdragare"_s;
        r.quantity = u"2"_s;
        r.price = u"12,50"_s;
        r.place = u"Stockholm"_s;
        r.signer = u"Anna Ek"_s;
        r.lineSum = u"25"_s;
        r.freight = u"0"_s;
        r.fee = u"0"_s;
        r.exMoms = u" 25,00"_s;
        r.inkMoms = u" 6,25"_s;
        r.total = u"31,25"_s;
        r.date = u"05-17-2024"_s;
        r.time = u"14:32:07"_s;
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
        if (field == Field::Label9 || field == Field::Label10 || field == Field::Label8)
            continue;
        const int rows = isItemField(field) ? ItemRowCount : 1;
        for (int row = 0; row < rows; ++row)
            fields.setText(field, row, QString());
    }
}

bool typeText(const QString &text) {
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return false;
    // QTest's key tables know ASCII only.
    for (const char32_t c : text.toUcs4()) {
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
    if (!typeText(receipt.signer))
        return false;
    pressEnter();
    return true;
}

bool typeReceipt(ZelvurWindow &window, const ReceiptTexts &receipt) {
    return typeFirstRow(receipt) && typeRest(window, receipt);
}

} // namespace zelvur::testsupport
