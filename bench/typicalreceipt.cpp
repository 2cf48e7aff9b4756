#include "typicalreceipt.h"

#include "zelvurwindow.h"

#include <QApplication>
#include <QPrinter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zelvur::bench {

namespace {

void type(const QString &text) {
    if (!text.isEmpty())
        QTest::keyClicks(QApplication::focusWidget(), text);
}

void enter() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

void typeAndEnter(const QString &text) {
    type(text);
    enter();
}

} // namespace

bool AcceptToPdf::ShowPrinter(QPrinter &printer, QWidget *) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_path);
    ++shown;
    return true;
}

void typeTypicalReceipt(ZelvurWindow &window) {
    typeAndEnter(u"1001"_s);
    typeAndEnter(u"Zelvur AB"_s);
    typeAndEnter(u"Storgatan 1"_s);
    typeAndEnter(u"123 45 Lund"_s);
    typeAndEnter(u"Kort"_s);
    typeAndEnter(u"Anna Andersson"_s);
    typeAndEnter(u"Lillgatan 2"_s);
    typeAndEnter(u"543 21 Ystad"_s);
    typeAndEnter(u"Pennor"_s);
    typeAndEnter(u"2"_s);
    typeAndEnter(u"12,50"_s);
    // No more items: the user clicks into the place field.
    QTest::mouseClick(window.control(u"Text43"), Qt::LeftButton);
    typeAndEnter(u"Lund"_s);
    enter(); // freight: empty becomes "0"
    enter(); // fee: empty becomes "0", then the totals
    typeAndEnter(u"Anna Andersson"_s);
}

bool hasTypicalTotals(ZelvurWindow &window) {
    const ReceiptFields &fields = window.fields();
    return fields.text(Field::txtSumma, 0) == u"25"_s &&
           fields.text(Field::ExMoms) == u" 25,00"_s && fields.text(Field::InkMoms) == u" 6,25"_s &&
           fields.text(Field::SummaTotalt) == u"31,25"_s;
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

bool showAndActivate(QWidget &window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace zelvur::bench
