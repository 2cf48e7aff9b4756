#include "hardeningsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zelvur::hardening {

namespace {

// A clock that stands still, so that the date and time labels do not change
// between two snapshots of the receipt.
Clock stoppedClock() {
    Clock clock;
    clock.today = [] { return QDate(2024, 3, 15); };
    clock.now = [] { return QTime(10, 30, 0); };
    return clock;
}

} // namespace

Harness::Harness()
    : m_window(std::make_unique<ZelvurWindow>(Platform{messageBoxes, dialog, stoppedClock()})) {
    m_printing = std::make_unique<WindowPrinting>(*m_window);
    m_printing->printing().setObserver(&observer);
}

Harness::~Harness() = default;

bool Harness::show() {
    m_window->show();
    m_window->activateWindow();
    return QTest::qWaitForWindowActive(m_window.get());
}

QString Harness::focusName(int *row) const {
    // The focus may stand in an inner widget of a control (the combo box's line
    // edit): the control is the nearest ancestor that the window knows by name.
    for (QWidget *w = QApplication::focusWidget(); w && w != m_window.get();
         w = w->parentWidget()) {
        const QVariant index = w->property(ZelvurWindow::IndexProperty);
        const int i = index.isValid() ? index.toInt() : -1;
        if (!w->objectName().isEmpty() && m_window->control(w->objectName(), i) == w) {
            if (row)
                *row = i;
            return w->objectName();
        }
    }
    return {};
}

void Harness::click(QStringView name, int index) {
    QWidget *control = m_window->control(name, index);
    Q_ASSERT(control);
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
}

void Harness::enterText(const QString &text, Entry entry) {
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    if (entry == Entry::Pasted) {
        QGuiApplication::clipboard()->setText(text);
        if (text.isEmpty())
            QTest::keyClick(target, Qt::Key_Delete);
        else
            QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        return;
    }
    if (text.isEmpty()) {
        QTest::keyClick(target, Qt::Key_Delete);
        return;
    }
    // One key event per character, as a keyboard sends them: ASCII with its key
    // code, anything else (an emoji is one character of two code units) as the
    // event's text alone.
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80 && c != U'\n')
            QTest::keyClick(target, char(c));
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                                Qt::NoModifier);
    }
}

void Harness::pressEnter() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

void Harness::typeFirstRow() {
    for (const QString &text : {u"1001"_s, u"Zelvur AB"_s, u"Storgatan 1"_s, u"123 45 Lund"_s,
                                u"Kort"_s, u"Anna Andersson"_s, u"Lillgatan 2"_s, u"543 21 Ystad"_s,
                                u"Pennor"_s, u"2"_s, u"12,50"_s}) {
        enterText(text, Entry::Typed);
        pressEnter();
    }
}

void Harness::typeRest() {
    click(u"Text43");
    enterText(u"Lund"_s, Entry::Typed);
    pressEnter();
    pressEnter();
    pressEnter();
    enterText(u"Anna Andersson"_s, Entry::Typed);
    pressEnter();
}

QString slotName(Field field, int row) {
    return isItemField(field) ? u"%1[%2]"_s.arg(fieldName(field)).arg(row) : fieldName(field);
}

QHash<QString, QString> Harness::snapshot() const {
    QHash<QString, QString> texts;
    const ReceiptFields &fields = m_window->fields();
    for (int f = 0; f < FieldCount; ++f) {
        const Field field = Field(f);
        const int rows = isItemField(field) ? ItemRowCount : 1;
        for (int row = 0; row < rows; ++row)
            texts.insert(slotName(field, row), fields.text(field, row));
    }
    return texts;
}

} // namespace zelvur::hardening
