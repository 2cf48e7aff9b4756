#include "zelvurwindow.h"

#include "controllook.h"

#include "controls.h"
#include "entryorder.h"
#include "receiptops.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

// The clock's labels are written once a second.
constexpr int ClockIntervalMs = 1000;

bool isEnterKey(const QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The combo box whose list `list` is; the open list is a popup window of its own.
QComboBox *boxOf(const QAbstractItemView *list) {
    for (QWidget *w = list->parentWidget(); w; w = w->parentWidget()) {
        if (auto *box = qobject_cast<QComboBox *>(w))
            return box->view() == list ? box : nullptr;
    }
    return nullptr;
}

// The payment-method box. Over a typed text its list opens with the entry equal
// to that text as the current one, or none when no entry is equal to it, so that
// opening the list and leaving it with Enter keep what was typed. Over an empty
// field it opens as Qt opens it, on the box's current entry or the first one, so
// that Down and Enter pick from there.
class PaymentBox final : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override {
        QComboBox::showPopup();
        if (currentText().isEmpty())
            return;
        const int entry = findText(currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        view()->setCurrentIndex(entry < 0 ? QModelIndex()
                                          : model()->index(entry, modelColumn(), rootModelIndex()));
    }
};

// Qt hands a label to assistive technology by its accessible name only; the
// text it shows (a total, the time) goes along as the description.
void showOnLabel(QLabel *label, const QString &text) {
    label->setText(text);
    label->setAccessibleDescription(text);
}

} // namespace

// ReceiptFields over the controls: a text box's text, the combo box's edit text,
// a label's text. Nothing is stored here.
class ZelvurWindow::Fields final : public ReceiptFields {
public:
    explicit Fields(const ZelvurWindow &window)
        : m_window(window) {}

protected:
    QString readField(Field field, int row) const override {
        QWidget *widget = controlFor(field, row);
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            return edit->text();
        if (auto *combo = qobject_cast<QComboBox *>(widget))
            return combo->currentText();
        if (auto *label = qobject_cast<QLabel *>(widget))
            return label->text();
        return {};
    }

    void writeField(Field field, int row, const QString &text) override {
        QWidget *widget = controlFor(field, row);
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            edit->setText(text);
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            combo->setEditText(text);
        else if (auto *label = qobject_cast<QLabel *>(widget))
            showOnLabel(label, text);
    }

private:
    QWidget *controlFor(Field field, int row) const {
        QWidget *widget = m_window.control(fieldName(field), isItemField(field) ? row : -1);
        Q_ASSERT(widget);
        return widget;
    }

    const ZelvurWindow &m_window;
};

ZelvurWindow::ZelvurWindow(const Platform &platform, QWidget *parent)
    : QWidget(parent)
    , m_messageBoxes(platform.messageBoxes)
    , m_clock(platform.clock)
    , m_timer(new QTimer(this))
    , m_fields(std::make_unique<Fields>(*this)) {
    setObjectName(WindowName.toString());
    setWindowTitle(u"Zelvur"_s);
    setFont(defaultFont());
    resize(pixels(ClientWidth), pixels(ClientHeight));

    buildControls();
    setTabOrder();

    connect(qApp, &QApplication::focusChanged, this, &ZelvurWindow::onFocusChanged);
    connect(m_timer, &QTimer::timeout, this, &ZelvurWindow::tick);
    connect(printButton(), &QPushButton::clicked, this, &ZelvurWindow::printRequested);
    connect(qobject_cast<QPushButton *>(control(u"Command2")), &QPushButton::clicked, this,
            &QWidget::close);

    m_timer->setObjectName(u"Timer1"_s);
    m_timer->setInterval(ClockIntervalMs);
    m_timer->start();
    load();
    control(u"Text4")->setFocus();
}

ZelvurWindow::~ZelvurWindow() {
    // The controls give up the focus as they are destroyed; by then this is no
    // longer a whole ZelvurWindow, so no focus change may reach its handler.
    disconnect(qApp, &QApplication::focusChanged, this, &ZelvurWindow::onFocusChanged);
}

QFont ZelvurWindow::defaultFont() {
    return defaultControlFont();
}

void ZelvurWindow::buildControls() {
    for (const ControlSpec &spec : controlTable()) {
        QWidget *parentWidget = spec.parent == WindowName ? this : control(spec.parent);
        Q_ASSERT(parentWidget);
        if (QWidget *widget = createControl(spec, parentWidget)) {
            widget->setGeometry(pixelRect(spec.left, spec.top, spec.width, spec.height));
            addControl(widget, spec.name, -1, spec.font, spec.accessibleName);
        }
    }
    buildItemGrid();
}

// The frames' caption is set into the top border line, as the Windows style
// draws it (Fusion puts it above the line).
QStyle *ZelvurWindow::frameStyle() {
    if (!m_frameStyle) {
        m_frameStyle = QStyleFactory::create(u"Windows"_s);
        if (m_frameStyle)
            m_frameStyle->setParent(this);
    }
    return m_frameStyle ? m_frameStyle : style();
}

QWidget *ZelvurWindow::createControl(const ControlSpec &spec, QWidget *parent) {
    const QString caption = spec.caption.toString();
    switch (spec.kind) {
    case ControlKind::Frame: {
        auto *frame = new QGroupBox(caption, parent);
        frame->setStyle(frameStyle());
        return frame;
    }
    case ControlKind::TextBox: {
        auto *edit = new QLineEdit(parent);
        edit->setMaxLength(std::numeric_limits<int>::max());
        if (spec.look.alignment == Alignment::Right)
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return edit;
    }
    case ControlKind::Label: {
        auto *label = new QLabel(caption, parent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(
            Qt::AlignTop |
            (spec.look.alignment == Alignment::Right ? Qt::AlignRight : Qt::AlignLeft));
        if (spec.look.border == Border::Single)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        if (spec.look.background != Background::Platform) {
            // Only these two roles are the label's own; a dark desktop palette
            // must not put its light text on the fixed light background.
            QPalette palette = label->palette();
            palette.setColor(QPalette::Window, backgroundColor(spec.look.background));
            palette.setColor(QPalette::WindowText, FixedTextColor);
            label->setPalette(palette);
            label->setAutoFillBackground(true);
        }
        return label;
    }
    case ControlKind::ComboBox: {
        auto *combo = new PaymentBox(parent);
        combo->setEditable(true);
        // What is typed stays exactly as typed: no inline completion, no
        // case-insensitive matching on Enter, and the list never grows.
        combo->setCompleter(nullptr);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
        // Focus by click and keyboard only: a wheel turn while scrolling past
        // the form must not take the focus (and run the focus-loss checks).
        combo->setFocusPolicy(Qt::StrongFocus);
        // Enter on the open list moves on as Enter on the closed box does.
        combo->view()->installEventFilter(this);
        return combo;
    }
    case ControlKind::Button: {
        auto *button = new QPushButton(caption, parent);
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    }
    }
    return nullptr;
}

void ZelvurWindow::addControl(QWidget *widget, QStringView name, int index, const FontSpec &font,
                              QStringView accessibleName) {
    widget->setObjectName(name.toString());
    if (index >= 0)
        widget->setProperty(IndexProperty, index);
    widget->setFont(controlFont(font));
    if (!accessibleName.isEmpty()) {
        widget->setAccessibleName(index >= 0 ? accessibleName.toString().arg(index + 1)
                                             : accessibleName.toString());
    }
    if (widget->focusPolicy() != Qt::NoFocus)
        widget->installEventFilter(this);
    m_controls.insert({name.toString(), index}, widget);
}

void ZelvurWindow::buildItemGrid() {
    QWidget *frame = control(ItemGridParent);
    for (int row = 0; row < ItemRowCount; ++row) {
        for (const ItemArraySpec &array : itemArrayTable()) {
            auto *edit = new QLineEdit(frame);
            edit->setMaxLength(std::numeric_limits<int>::max());
            edit->setGeometry(
                pixelRect(array.left, ItemRowTop + row * ItemRowStep, array.width, ItemRowHeight));
            addControl(edit, array.name, row, array.font, array.accessibleName);
        }
    }
}

void ZelvurWindow::setTabOrder() {
    QList<QWidget *> stops;
    for (QStringView name : tabOrder()) {
        if (name != ItemGridStops) {
            stops.append(control(name));
            continue;
        }
        for (int row = 0; row < ItemRowCount; ++row) {
            for (const ItemArraySpec &array : itemArrayTable())
                stops.append(control(array.name, row));
        }
    }
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void ZelvurWindow::load() {
    auto *combo = qobject_cast<QComboBox *>(control(u"Combo1"));
    for (const QString &entry : {u"Kontant"_s, u"Kort"_s, u"Check"_s, u"Övrigt"_s})
        combo->addItem(entry);
    combo->setCurrentIndex(-1);
    combo->clearEditText();
}

void ZelvurWindow::tick() {
    // Fixed formats in the C locale: month first, 24 hours, whatever the user's
    // regional settings.
    m_fields->setText(Field::Label9, m_clock.today().toString(u"MM-dd-yyyy"_s));
    m_fields->setText(Field::Label10, m_clock.now().toString(u"HH:mm:ss"_s));
}

QWidget *ZelvurWindow::control(QStringView name, int index) const {
    return m_controls.value({name.toString(), index}, nullptr);
}

ReceiptFields &ZelvurWindow::fields() {
    return *m_fields;
}

const ReceiptFields &ZelvurWindow::fields() const {
    return *m_fields;
}

QString ZelvurWindow::caption(QStringView controlName) const {
    QWidget *widget = control(controlName);
    if (auto *frame = qobject_cast<QGroupBox *>(widget))
        return frame->title();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QPushButton *>(widget))
        return button->text();
    return {};
}

MessageBoxes &ZelvurWindow::messageBoxes() {
    return m_messageBoxes;
}

QPushButton *ZelvurWindow::printButton() const {
    return qobject_cast<QPushButton *>(control(u"Command1"));
}

int ZelvurWindow::indexOf(const QWidget *control) {
    const QVariant index = control->property(IndexProperty);
    return index.isValid() ? index.toInt() : -1;
}

// The control that `widget` is or belongs to (the combo box's own line edit
// belongs to Combo1); null for widgets of other windows, message boxes and popups.
QWidget *ZelvurWindow::controlOf(QWidget *widget) const {
    if (!widget || widget->window() != this)
        return nullptr;
    for (QWidget *w = widget; w && w != this; w = w->parentWidget()) {
        if (control(w->objectName(), indexOf(w)) == w)
            return w;
    }
    return nullptr;
}

// An event of the payment-method box itself (its open list is watched in
// eventFilter). Returns true when the event must go no further.
bool ZelvurWindow::filterPaymentMethod(QComboBox *combo, QEvent *event) {
    // A wheel turn over the box while it does not have the focus changes nothing.
    // The focus, when the box has it, stands in the box's own line edit.
    if (event->type() == QEvent::Wheel) {
        const QWidget *focus = QApplication::focusWidget();
        return !focus || (focus != combo && !combo->isAncestorOf(focus));
    }
    // The press that gave the box the focus set off a check: the check's message
    // has been answered and the focus stands where the check put it, so the
    // press opens no list that would take the next keys.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return m_checkAnsweredInput;
    return false;
}

bool ZelvurWindow::eventFilter(QObject *watched, QEvent *event) {
    if (auto *combo = qobject_cast<QComboBox *>(watched);
        combo && filterPaymentMethod(combo, event))
        return true;
    // Enter on the open list: with an entry current, the list picks it and closes
    // on the shortcut check that comes before the key, and the key itself then
    // still reaches the list. With no entry current (the typed text is none of
    // them), the list is closed here and the box keeps its text. Either way this
    // Enter then moves on along the path, once, as from the closed box. Every
    // other way of changing the box, an arrow key, the wheel or a click on an
    // entry, moves no focus.
    if (auto *list = qobject_cast<QAbstractItemView *>(watched)) {
        QComboBox *box = isEnterKey(event) ? boxOf(list) : nullptr;
        if (!box)
            return false;
        if (list->isVisible()) {
            if (list->currentIndex().isValid())
                return false;
            box->hidePopup();
        }
        enterPressed(box);
        return false;
    }
    // Enter is only looked at, never consumed or changed.
    if (!isEnterKey(event))
        return false;
    if (auto *button = qobject_cast<QPushButton *>(watched)) {
        // No button is a default button, so Qt itself would not press it on
        // Enter outside a dialog.
        if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
            button->click();
    } else if (auto *widget = qobject_cast<QWidget *>(watched)) {
        enterPressed(widget);
    }
    return false;
}

// A focus loss is the focus passing to another control of this window. Focus
// that goes to a message box, a popup or another program changes nothing, and
// coming back to the same control is no loss. The previous control's handler runs
// at once, and any focus move it makes is handled here again before it returns.
void ZelvurWindow::onFocusChanged(QWidget *, QWidget *now) {
    QWidget *current = controlOf(now);
    if (!current || current == m_lastControl)
        return;
    QWidget *previous = m_lastControl;
    m_lastControl = current;
    if (previous)
        lostFocus(previous);
}

void ZelvurWindow::lostFocus(QWidget *control) {
    if (control->objectName() == fieldName(Field::txtPris))
        UpdateLineSum(*m_fields, indexOf(control));
    runChecks(CheckTrigger::LostFocus, control);
}

void ZelvurWindow::enterPressed(QWidget *from) {
    const int row = indexOf(from);
    const EnterStep *step = findEnterStep(from->objectName(), row);
    if (!step)
        return;

    switch (step->before) {
    case BeforeMove::Nothing:
        break;
    case BeforeMove::EnterChecks:
        if (runChecks(CheckTrigger::Enter, from))
            return;
        break;
    case BeforeMove::DefaultFreight:
        DefaultFreight(*m_fields);
        break;
    case BeforeMove::ComputeTotals:
        if (const std::optional<TotalsFailure> failure = ComputeTotals(*m_fields)) {
            reportTotalsFailure(*failure);
            return;
        }
        break;
    }

    int toRow = -1;
    switch (step->toRow) {
    case ToRow::None:
        break;
    case ToRow::Same:
        toRow = row;
        break;
    case ToRow::Next:
        toRow = row + 1;
        break;
    case ToRow::First:
        toRow = 0;
        break;
    }
    if (QWidget *to = control(step->to, toRow))
        moveFocus(to);
}

// A focus move of the program, shown as keyboard navigation shows it (a button's
// focus frame included); the text and its selection stay as they are.
void ZelvurWindow::moveFocus(QWidget *to) {
    to->setFocus(Qt::OtherFocusReason);
    setAttribute(Qt::WA_KeyboardFocusChange);
    to->update();
}

// Runs the check that `trigger` on `starter` starts, if any. Returns true when
// its text was missing: the message has been shown and the focus moved.
bool ZelvurWindow::runChecks(CheckTrigger trigger, QWidget *starter) {
    const QString name = starter->objectName();
    const int row = indexOf(starter);
    for (const RequiredFieldCheck &check : requiredFieldChecks()) {
        if (check.trigger != trigger || check.starter != name)
            continue;
        if (!m_fields->text(check.tested, row).isEmpty())
            return false;
        closeLists();
        m_messageBoxes.critical(this, check.prompt.toString(), check.title.toString());
        if (QWidget *target = control(check.target, row))
            moveFocus(target);
        // What set off the check may still be on its way (a press on the payment
        // box's arrow); it has been answered. Cleared once it has been handled.
        m_checkAnsweredInput = true;
        QTimer::singleShot(0, this, [this] { m_checkAnsweredInput = false; });
        QTimer::singleShot(0, this, &ZelvurWindow::announceFocus);
        return true;
    }
    return false;
}

// The window is active again, after a message box say. Qt tells assistive
// technology of a focus change only while the window is active, and a window
// manager hands the activation back after the box has closed, when the focus may
// already have moved on: a screen reader would then keep the control that had
// the focus when the box opened. The control that has the focus now is told once
// more, after the activation has been handled.
void ZelvurWindow::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, &ZelvurWindow::announceFocus);
}

void ZelvurWindow::announceFocus() {
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isActiveWindow() || !controlOf(focus))
        return;
    QAccessibleEvent event(focus, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

// An open payment list holds the keyboard and would take the keys meant for the
// field that a check's message sends the focus to.
void ZelvurWindow::closeLists() {
    for (QWidget *widget : std::as_const(m_controls)) {
        if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->view()->isVisible())
            combo->hidePopup();
    }
}

void ZelvurWindow::reportTotalsFailure(const TotalsFailure &failure) {
    QWidget *field =
        control(fieldName(failure.field), isItemField(failure.field) ? failure.row : -1);
    const QString name = field ? field->accessibleName() : fieldName(failure.field);
    const TotalsMessage message = totalsFailureMessage(failure, name);
    m_messageBoxes.critical(this, message.prompt, message.title);
}

} // namespace zelvur
