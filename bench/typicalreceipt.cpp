#include "typicalreceipt.h"

#include "zelvurwindow.h"

using namespace Qt::StringLiterals;

namespace zelvur::bench {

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

} // namespace zelvur::bench
