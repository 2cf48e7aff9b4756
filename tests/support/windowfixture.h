#pragma once

// One shown, active receipt window per test, with recording message boxes, its
// controls addressed as "Text4" or "txtAnt(3)" (platformdoubles.h) and driven with
// real key and mouse events. A suite that presses the print button asks for
// printing, which is then attached as the program attaches it (WindowPrinting).

#include "platformdoubles.h"
#include "printsupport.h"
#include "windowprinting.h"
#include "zelvurwindow.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace zelvur::testsupport {

// How a text reaches a field: key by key, or in one paste from the clipboard.
enum class Entry { Typed, Pasted };

class Fixture {
public:
    struct Setup {
        // The window's message boxes; null for `recorder`.
        MessageBoxes *boxes = nullptr;
        // A clock that stands still unless a test brings its own, so that the
        // date and time labels do not change between two looks at the receipt.
        Clock clock = stoppedClock();
        // The print button prints through `dialog` (which accepts as it opens
        // until a test gives it another answer) and reports to `observer`.
        bool printing = false;
        // The print system that printing talks to; null for the one the settings name.
        cups::Client *client = nullptr;
    };

    Fixture()
        : Fixture(Setup{}) {}
    explicit Fixture(Setup setup);
    ~Fixture();

    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    static Clock stoppedClock();

    ReceiptFields &fields() const { return window->fields(); }
    QWidget *at(const QString &name) const { return controlByName(*window, name); }
    // The control that holds the focus, by its address; empty when none has it.
    QString focus() const;

    // A key as the keyboard gives it: down and up at the focused widget.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    // QTest::keyClicks at the focused widget.
    void type(const QString &text) const;
    // A left click into the middle of the control at the address `name`.
    void click(const QString &name) const;
    // A click on "Skriv ut", then the event loop until the print has run its course
    // up to the handover (it follows a queue's job on); false if it ran on for more
    // than `patienceMs`.
    bool clickPrint(int patienceMs = 30000) const;
    // Replaces the text of the focused control: select all, then type or paste.
    // False when no widget has the focus.
    [[nodiscard]] bool enterText(const QString &text, Entry entry) const;

    // A field's text, set and read through the window's ReceiptFields; setting
    // it does not move the focus.
    void set(const QString &name, const QString &text) const;
    QString text(const QString &name) const;
    // Each "name=text" of `settings` set: "Text3=" empties a field, "txtAnt(0)= "
    // gives it one blank.
    void apply(const QStringList &settings) const;
    // Fills every field that a check tests, so that Tab, Enter and clicks go
    // anywhere without a message: "x", and "1" for the quantities.
    void fillCheckedFields() const;

    // Every text of the receipt, keyed by address: "Text4", "txtAnt(3)", ...
    QHash<QString, QString> snapshot() const;

    // Boxes as "prompt | title | control that had the focus when it opened"
    // (withFocus()).
    RecordingMessageBoxes recorder;
    // What printing told the person in the window's print notice, in order.
    QList<Message> reports;
    ScriptedPrinterDialog dialog;
    PrintRecorder observer;
    std::unique_ptr<ZelvurWindow> window;
    std::unique_ptr<WindowPrinting> printing; // null unless asked for
    bool ok = false;
};

// The "name=text" of `setting` split at its first '='.
std::pair<QString, QString> splitSetting(const QString &setting);

// While it lives, looks every 20 ms at the application's active modal widget and
// hands it to `answer`, which returns true once it has dealt with it (closed it,
// say). With Each::No it then stops looking; with Each::Yes it goes on for the
// next one.
class ModalWatch {
public:
    enum class Each { No, Yes };
    explicit ModalWatch(std::function<bool(QWidget *modal)> answer, Each each = Each::No);

private:
    QTimer m_poll;
};

} // namespace zelvur::testsupport
