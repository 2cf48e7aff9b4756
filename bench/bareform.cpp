/*
 * Builds the receipt form from the control tables, one plain Qt widget per entry, followed by the
 * item grid row by row. Helpers create each widget by its kind, and the constructor then places it
 * and gives it its name and font. A map from control name to widget finds each parent, so a parent
 * has to be created before its children.
 */
#include "bareform.h"

#include "controllook.h"
#include "controls.h"
#include "receiptfields.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

#include <limits>

using namespace Qt::StringLiterals;

namespace zelvur::bench {

namespace {

QLineEdit *lineEdit(QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    // QLineEdit stops at 32767 characters by default; this lifts that limit.
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

QLabel *label(const ControlSpec &spec, QWidget *parent) {
    auto *label = new QLabel(spec.caption.toString(), parent);
    // Without this QLabel guesses the format, and a caption that looks like markup would be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignTop |
                        (spec.look.alignment == Alignment::Right ? Qt::AlignRight : Qt::AlignLeft));
    if (spec.look.border == Border::Single)
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    if (spec.look.background != Background::Platform) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, backgroundColor(spec.look.background));
        palette.setColor(QPalette::WindowText, FixedTextColor);
        label->setPalette(palette);
        // A label does not paint its own background unless told to, so the Window colour set above
        // would not show.
        label->setAutoFillBackground(true);
    }
    return label;
}

QComboBox *paymentBox(QWidget *parent) {
    auto *combo = new QComboBox(parent);
    // Has to come first: lineEdit() below returns null while the box is not editable.
    combo->setEditable(true);
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    combo->setFocusPolicy(Qt::StrongFocus);
    for (const QString &entry : {u"Kontant"_s, u"Kort"_s, u"Check"_s, u"Övrigt"_s})
        combo->addItem(entry);
    // Adding the first entry to an empty box selects it, so the selection is cleared after the
    // loop to start with no payment method chosen.
    combo->setCurrentIndex(-1);
    combo->clearEditText();
    return combo;
}

// The constructor uses the result without a null check, so a new ControlKind needs a case of its
// own here.
QWidget *createControl(const ControlSpec &spec, QWidget *parent, QStyle *frameStyle) {
    switch (spec.kind) {
    case ControlKind::Frame: {
        auto *frame = new QGroupBox(spec.caption.toString(), parent);
        // setStyle does not take ownership; the style must outlive its use by the frame, which is
        // why the constructor parents it to the form.
        frame->setStyle(frameStyle);
        return frame;
    }
    case ControlKind::TextBox: {
        QLineEdit *edit = lineEdit(parent);
        if (spec.look.alignment == Alignment::Right)
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return edit;
    }
    case ControlKind::Label:
        return label(spec, parent);
    case ControlKind::ComboBox:
        return paymentBox(parent);
    case ControlKind::Button: {
        auto *button = new QPushButton(spec.caption.toString(), parent);
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    }
    }
    return nullptr;
}

// A control's font as bare Qt sets it: the same family, size, style hint and style as
// the window's, set plainly. The window's check of what the system draws the family
// in (window/receiptface.h) is the program's own cost, not the floor's.
QFont plainFont(const FontSpec &spec) {
    QFont font = defaultControlFont();
    // Zero points means the default control font's family and size are kept. Weight, underline,
    // italic and strike-out are set below in either case, so none of them carries over from the
    // default.
    if (spec.points != 0) {
        font.setStyleHint(QFont::SansSerif);
        font.setFamilies({u"Comic Sans MS"_s});
        font.setPointSizeF(spec.points);
    }
    font.setWeight(spec.style == FontStyle::Bold ? QFont::Bold : QFont::Normal);
    font.setUnderline(spec.style == FontStyle::Underlined);
    font.setItalic(false);
    font.setStrikeOut(false);
    return font;
}

void name(QWidget *widget, QStringView objectName, const FontSpec &font,
          const QString &accessibleName) {
    widget->setObjectName(objectName.toString());
    widget->setFont(plainFont(font));
    // With no name set, Qt's accessibility support can still derive one from the widget itself,
    // such as a button's caption.
    if (!accessibleName.isEmpty())
        widget->setAccessibleName(accessibleName);
}

} // namespace

BareForm::BareForm() {
    setObjectName(WindowName.toString());
    setWindowTitle(u"Zelvur"_s);
    setFont(defaultControlFont());
    resize(pixels(ClientWidth), pixels(ClientHeight));

    // The factory returns null for a style it doesn't know, and otherwise hands ownership to the
    // caller. The fallback is the form's current style, which isn't ours and so is not reparented.
    QStyle *frameStyle = QStyleFactory::create(u"Windows"_s);
    if (frameStyle)
        frameStyle->setParent(this);
    else
        frameStyle = style();

    // Seeded with the form itself so that top-level controls find their parent. The keys are
    // views, not copies, so the names they point to must outlive the map.
    QHash<QStringView, QWidget *> byName{{WindowName, this}};
    for (const ControlSpec &spec : controlTable()) {
        // An unknown parent name yields null here, which would make the control a separate
        // top-level widget.
        QWidget *widget = createControl(spec, byName.value(spec.parent), frameStyle);
        widget->setGeometry(pixelRect(spec.left, spec.top, spec.width, spec.height));
        name(widget, spec.name, spec.font, spec.accessibleName.toString());
        byName.insert(spec.name, widget);
    }
    QWidget *grid = byName.value(ItemGridParent);
    for (int row = 0; row < ItemRowCount; ++row) {
        for (const ItemArraySpec &array : itemArrayTable()) {
            QLineEdit *edit = lineEdit(grid);
            edit->setGeometry(
                pixelRect(array.left, ItemRowTop + row * ItemRowStep, array.width, ItemRowHeight));
            // The four edits of a row differ by object name, but the ten edits of a column share
            // one. Only the accessible name tells rows apart, its placeholder taking the row
            // counted from 1, so index 0 reads as row 1.
            name(edit, array.name, array.font, array.accessibleName.toString().arg(row + 1));
        }
    }
}

} // namespace zelvur::bench
