#include "harness.h"

#include "typicalreceipt.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zelvur::testsupport {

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
    : m_window(std::make_unique<ZelvurWindow>(Platform{messageBoxes, stoppedClock()})) {
    m_printing = std::make_unique<WindowPrinting>(*m_window, dialog);
    m_printing->printing().setObserver(&observer);
    dialog.answer = [](QPrinter &) { return true; };
}

Harness::~Harness() = default;

bool Harness::show() {
    return showAndActivate(*m_window);
}

QString Harness::focusName() const {
    // The focus may stand in an inner widget of a control (the combo box's line
    // edit): the control is the nearest ancestor that the window knows by name.
    return nameOf(controlOf(*m_window, QApplication::focusWidget()));
}

void Harness::click(const QString &name) {
    QWidget *control = controlByName(*m_window, name);
    Q_ASSERT(control);
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
}

void Harness::enterText(const QString &text, Entry entry) {
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(target, Qt::Key_Delete);
    } else if (entry == Entry::Pasted) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    } else {
        typeText(text);
    }
}

void Harness::pressEnter() {
    testsupport::pressEnter();
}

void Harness::typeFirstRow() {
    testsupport::typeFirstRow();
}

void Harness::typeRest() {
    testsupport::typeRest(*m_window);
}

QHash<QString, QString> Harness::snapshot() const {
    QHash<QString, QString> texts;
    const ReceiptFields &fields = m_window->fields();
    for (int f = 0; f < FieldCount; ++f) {
        const Field field = Field(f);
        // The clock goes on while a print waits for the print system.
        if (field == Field::Label9 || field == Field::Label10)
            continue;
        const int rows = isItemField(field) ? ItemRowCount : 1;
        for (int row = 0; row < rows; ++row)
            texts.insert(nameOf(field, row), fields.text(field, row));
    }
    return texts;
}

} // namespace zelvur::testsupport
