/*
 * Maps each field to its control name and back, and keeps a receipt's texts in memory. The enum
 * value doubles as an index: it picks the name directly, and for the item fields it also gives the
 * column. Reads and writes both end in one slot lookup.
 */
#include "receiptfields.h"

#include <QtGlobal>

namespace zelvur {

namespace {

// Indexed by the enum value, so the order must match Field exactly.
constexpr std::array<QStringView, FieldCount> FieldNames = {
    u"Text4",   u"Label9",      u"Label10", u"Text1",  u"Text2",   u"Text3",
    u"Combo1",  u"Text45",      u"Text46",  u"Text47", u"txtSpec", u"txtAnt",
    u"txtPris", u"txtSumma",    u"Text43",  u"Text63", u"Text62",  u"InkMoms",
    u"ExMoms",  u"SummaTotalt", u"Label8",  u"Text44",
};

// Relies on the four item fields being consecutive in Field: txtSpec (10) gives column 0, txtSumma
// (13) gives 3.
constexpr int itemColumn(Field field) {
    return int(field) - int(Field::txtSpec);
}

} // namespace

QString fieldName(Field field) {
    return FieldNames[std::size_t(field)].toString();
}

std::optional<Field> fieldFromName(QStringView name) {
    for (std::size_t i = 0; i < FieldNames.size(); ++i) {
        if (FieldNames[i] == name)
            return Field(i);
    }
    return std::nullopt;
}

ItemRow ReceiptFields::itemRow(int row) const {
    return {text(Field::txtSpec, row), text(Field::txtAnt, row), text(Field::txtPris, row),
            text(Field::txtSumma, row)};
}

QString MemoryReceiptFields::readField(Field field, int row) const {
    return slot(field, row);
}

void MemoryReceiptFields::writeField(Field field, int row, const QString &text) {
    slot(field, row) = text;
}

// The cast is sound because this overload runs only on a non-const object.
QString &MemoryReceiptFields::slot(Field field, int row) {
    return const_cast<QString &>(std::as_const(*this).slot(field, row));
}

const QString &MemoryReceiptFields::slot(Field field, int row) const {
    if (!isItemField(field))
        return m_single[std::size_t(field)];
    // Q_ASSERT disappears in release builds, so callers must keep row within 0 to 9.
    Q_ASSERT(row >= 0 && row < ItemRowCount);
    return m_items[std::size_t(itemColumn(field))][std::size_t(row)];
}

} // namespace zelvur
