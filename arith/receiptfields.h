#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace zelvur {

// Every data-bearing field of a receipt, named by the control that shows it, in
// the order in which the page prints them. The four item columns are arrays of
// ItemRowCount members, addressed by row index.
enum class Field {
    Text4,       // receipt number
    Label9,      // current date
    Label10,     // current time
    Text1,       // seller: name
    Text2,       // seller: street address
    Text3,       // seller: postal address
    Combo1,      // payment method
    Text45,      // payer: name
    Text46,      // payer: street address
    Text47,      // payer: postal address
    txtSpec,     // item description, per row
    txtAnt,      // item quantity, per row
    txtPris,     // item unit price, per row
    txtSumma,    // item line sum, per row
    Text43,      // place
    Text63,      // freight
    Text62,      // invoice fee
    InkMoms,     // VAT
    ExMoms,      // sum excluding VAT
    SummaTotalt, // total
    Label8,      // signature box, never written
    Text44,      // name clarification
};

inline constexpr int FieldCount = int(Field::Text44) + 1;
inline constexpr int ItemRowCount = 10;

constexpr bool isItemField(Field field) {
    return field == Field::txtSpec || field == Field::txtAnt || field == Field::txtPris ||
           field == Field::txtSumma;
}

// The control name of a field: "Text4", "txtSpec", ...
QString fieldName(Field field);
std::optional<Field> fieldFromName(QStringView name);

// One item row: the four item fields at one index.
struct ItemRow {
    QString txtSpec;
    QString txtAnt;
    QString txtPris;
    QString txtSumma;
};

// The receipt's texts. The window implements it over its controls, so that
// reading a field reads what the control shows and writing it changes the
// display at once; MemoryReceiptFields holds the texts without a window.
// `row` addresses the member of an item field and is ignored for the others.
class ReceiptFields {
public:
    virtual ~ReceiptFields() = default;

    QString text(Field field, int row = 0) const { return readField(field, row); }
    void setText(Field field, const QString &text) { writeField(field, 0, text); }
    void setText(Field field, int row, const QString &text) { writeField(field, row, text); }

    ItemRow itemRow(int row) const;

protected:
    virtual QString readField(Field field, int row) const = 0;
    virtual void writeField(Field field, int row, const QString &text) = 0;
};

class MemoryReceiptFields final : public ReceiptFields {
protected:
    QString readField(Field field, int row) const override;
    void writeField(Field field, int row, const QString &text) override;

private:
    QString &slot(Field field, int row);
    const QString &slot(Field field, int row) const;

    std::array<QString, FieldCount> m_single;
    std::array<std::array<QString, ItemRowCount>, 4> m_items;
};

} // namespace zelvur
