/*
 * Sets up one receipt window for a test, with doubles for its message boxes, clock and print
 * dialog, and drives it. Input goes two ways: keys and clicks travel through the widgets and set
 * off the window's own handling, while set, apply and fillCheckedFields write straight into its
 * fields. Key events go to the widget that has the focus, so a test first checks `ok`, then places
 * the focus. Printing is attached only on request, and clickPrint then runs the event loop until
 * the print is over.
 */
#include "windowfixture.h"

#include "entryorder.h"
#include "typicalreceipt.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace zelvur::testsupport {

// The recorder, dialog and observer are declared before the window and the printing, so they exist
// when handed over here and outlive both.
Fixture::Fixture(Setup setup)
    : window(std::make_unique<ZelvurWindow>(
          Platform{setup.boxes ? *setup.boxes : recorder, std::move(setup.clock)})) {
    if (setup.printing) {
        printing = std::make_unique<WindowPrinting>(*window, dialog, setup.client);
        printing->printing().setObserver(&observer);
        printing->setMessageObserver([this](const PrintMessage &message) {
            reports.append({message.prompt, message.title});
        });
        dialog.answer = [](QPrinter &) { return true; };
    }
    ok = showAndActivate(*window);
}

// The printing goes before the window it is attached to.
Fixture::~Fixture() {
    printing.reset();
    window.reset();
}

Clock Fixture::stoppedClock() {
    Clock clock;
    clock.today = [] { return QDate(2024, 3, 15); };
    clock.now = [] { return QTime(10, 30, 0); };
    return clock;
}

QString Fixture::focus() const {
    // The focus may stand in an inner widget of a control (the combo box's line
    // edit): the control is the nearest ancestor that the window knows by name.
    return nameOf(controlOf(*window, QApplication::focusWidget()));
}

void Fixture::press(Qt::Key key, Qt::KeyboardModifiers modifiers) const {
    // Enter in Text44 moves the focus to Command1 between down and up, so the release goes to
    // Command1, as from a real keyboard. The first widget gets it only if nothing has the focus
    // afterwards.
    QWidget *down = QApplication::focusWidget();
    QTest::keyPress(down, key, modifiers);
    QWidget *up = QApplication::focusWidget();
    QTest::keyRelease(up ? up : down, key, modifiers);
}

void Fixture::type(const QString &text) const {
    QTest::keyClicks(QApplication::focusWidget(), text);
}

void Fixture::click(const QString &name) const {
    QWidget *w = at(name);
    Q_ASSERT(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

bool Fixture::clickPrint(int patienceMs) const {
    QTest::mouseClick(window->printButton(), Qt::LeftButton);
    if (!printing)
        return true;
    QDeadlineTimer patience(patienceMs);
    // qWait keeps the event loop going, which the print needs to proceed; a plain sleep would
    // stall it.
    while (printing->printing().running() && !patience.hasExpired())
        QTest::qWait(5);
    // Asked once more instead of judging by the clock: a print that ended in the last round still
    // counts as done.
    return !printing->printing().running();
}

bool Fixture::enterText(const QString &text, Entry entry) const {
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return false;
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    // Typing nothing would leave the selected text standing, so it is deleted instead.
    if (text.isEmpty()) {
        QTest::keyClick(target, Qt::Key_Delete);
        return true;
    }
    if (entry == Entry::Pasted) {
        // The clipboard keeps this text afterwards.
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        return true;
    }
    return typeText(text);
}

void Fixture::set(const QString &name, const QString &text) const {
    const auto [field, row] = splitName(name);
    // A name without a row, such as "Text4", means row 0; "txtAnt(3)" means row 3. The name must
    // be one that fieldFromName knows, as its result is used unchecked.
    window->fields().setText(*fieldFromName(field), std::max(row, 0), text);
}

QString Fixture::text(const QString &name) const {
    const auto [field, row] = splitName(name);
    return window->fields().text(*fieldFromName(field), std::max(row, 0));
}

void Fixture::apply(const QStringList &settings) const {
    for (const QString &setting : settings) {
        const auto [name, text] = splitSetting(setting);
        set(name, text);
    }
}

void Fixture::fillCheckedFields() const {
    ReceiptFields &receipt = fields();
    // The fields come from the window's own list of checks, so a check added there is covered
    // here. Item fields are filled in all their rows.
    for (const RequiredFieldCheck &check : requiredFieldChecks()) {
        const bool item = isItemField(check.tested);
        for (int row = 0; row < (item ? ItemRowCount : 1); ++row)
            receipt.setText(check.tested, row, check.tested == Field::txtAnt ? u"1"_s : u"x"_s);
    }
}

QHash<QString, QString> Fixture::snapshot() const {
    QHash<QString, QString> texts;
    const ReceiptFields &receipt = fields();
    for (int f = 0; f < FieldCount; ++f) {
        const Field field = Field(f);
        // The clock goes on while a print waits for the print system.
        if (field == Field::Label9 || field == Field::Label10)
            continue;
        const int rows = isItemField(field) ? ItemRowCount : 1;
        for (int row = 0; row < rows; ++row)
            texts.insert(nameOf(field, row), receipt.text(field, row));
    }
    return texts;
}

std::pair<QString, QString> splitSetting(const QString &setting) {
    // Only the first '=' divides: "Text1=a=b" gives "Text1" and "a=b". The setting must contain
    // one.
    const qsizetype at = setting.indexOf(u'=');
    return {setting.left(at), setting.mid(at + 1)};
}

ModalWatch::ModalWatch(std::function<bool(QWidget *)> answer, Each each) {
    m_poll.setInterval(20);
    // The timer also fires inside a modal dialog's own event loop, so the dialog can be answered
    // while the code that opened it is still waiting.
    QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this, each, answer = std::move(answer)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !answer(modal))
            return;
        // Reached only after `answer` returned true; until then the same dialog is offered again
        // at each tick.
        if (each == Each::No)
            m_poll.stop();
    });
    m_poll.start();
}

} // namespace zelvur::testsupport
