/*
 * Supplies two fixed receipts and types either one into the window as key events, sent to
 * whichever widget has the focus. Apart from the click into the place field, the window's own
 * reaction to Enter decides where the next line lands. The steps therefore work only in this
 * order, starting in the number field.
 */
#include "typedreceipt.h"

#include "zelvurwindow.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zelvur::testsupport {

TypedReceipt typicalReceipt() {
    return {{u"1042"_s, u"Zelvur Handel AB"_s, u"Storgatan 12"_s, u"123 45 Stockholm"_s, u"Kort"_s,
             u"Anna Ek"_s, u"Björkvägen 3"_s, u"543 21 Göteborg"_s, u"Skruvdragare"_s, u"2"_s,
             u"12,50"_s},
            u"Stockholm"_s,
            u"Anna Ek"_s};
}

TypedReceipt plainReceipt() {
    return {{u"1001"_s, u"Zelvur AB"_s, u"Storgatan 1"_s, u"123 45 Lund"_s, u"Kort"_s,
             u"Anna Andersson"_s, u"Lillgatan 2"_s, u"543 21 Ystad"_s, u"Pennor"_s, u"2"_s,
             u"12,50"_s},
            u"Lund"_s,
            u"Anna Andersson"_s};
}

bool typeText(const QString &text) {
    // Looked up once: the whole text goes to this widget, even if a key moves the focus on the
    // way.
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return false;
    // QTest's key tables know ASCII only.
    for (const char32_t c : text.toUcs4()) {
        // In "Björkvägen 3" the ö (0xF6) and ä (0xE4) take the second branch, the other ten
        // characters the first.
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

bool typeFirstRow(const TypedReceipt &receipt) {
    for (const QString &line : receipt.head) {
        if (!typeText(line))
            return false;
        pressEnter();
    }
    return true;
}

bool typeRest(ZelvurWindow &window, const TypedReceipt &receipt) {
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

bool typeReceipt(ZelvurWindow &window, const TypedReceipt &receipt) {
    // When the first row fails, the window is not touched further.
    return typeFirstRow(receipt) && typeRest(window, receipt);
}

} // namespace zelvur::testsupport
