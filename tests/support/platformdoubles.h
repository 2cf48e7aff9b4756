#pragma once

// The platform layer of the receipt window (platform.h) as the suites and the
// benchmark programs play it: message boxes that record instead of showing, and
// a printer dialog whose user is a function of the test. With them the names by
// which the window addresses its controls ("Text4", "txtAnt(3)").

#include "platform.h"
#include "printerdialog.h"
#include "receiptfields.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QPrinter;
class QWidget;

namespace zelvur {
class ZelvurWindow;
}

namespace zelvur::testsupport {

// A control is addressed as the window and its messages name it: "Text4", or
// "txtAnt(3)" for member 3 of an array.

// "Text4", or "txtAnt(3)" for an array member; empty for null.
QString nameOf(const QWidget *control);

// The address of `field` at `row`: "txtAnt(3)" for an item field, "Text4" (the row
// ignored) for the others.
QString nameOf(Field field, int row);

// "txtAnt(3)" -> {"txtAnt", 3}; "Text4" -> {"Text4", -1}.
std::pair<QString, int> splitName(const QString &name);

// The control of `window` at the address `name`; null for none.
QWidget *controlByName(const ZelvurWindow &window, const QString &name);

// Every control the window takes the focus to, in Tab order from Nummer (Text4): the
// 54 stops of the window, with or without a print notice.
QStringList tabStops();

// The control of `window` that `widget` is or lies in (the line edit of a combo
// box lies in the combo box), by the window's own lookup; null for none.
QWidget *controlOf(const ZelvurWindow &window, QWidget *widget);

// A message box as the user reads it.
struct Message {
    QString prompt;
    QString title;
    friend bool operator==(const Message &, const Message &) = default;
};

// Keeps every message box the window opens, in order, and shows none.
class RecordingMessageBoxes final : public MessageBoxes {
public:
    struct Shown : Message {
        QWidget *parent = nullptr;
        // Whether the parent is the ZelvurWindow, and then the name of its
        // control that had the focus as the box opened (nameOf), empty when none
        // had it.
        bool overWindow = false;
        QString focus;
    };

    void critical(QWidget *parent, const QString &prompt, const QString &title) override;

    const QList<Shown> &shown() const { return m_shown; }
    bool isEmpty() const { return m_shown.isEmpty(); }
    qsizetype size() const { return m_shown.size(); }

    QList<Message> messages() const;
    QStringList prompts() const;
    // Each box as "title: prompt".
    QStringList titled() const;
    // Each box as "prompt | title | focus", the focus being "<parent is not the
    // window>" for a box over another parent.
    QStringList withFocus() const;

private:
    QList<Shown> m_shown;
};

// The printer dialog, played by the test: `answer` is the user, who chooses an
// output on the printer and confirms (true) or cancels (false). Without an
// answer the user cancels.
class ScriptedPrinterDialog final : public PrinterDialog {
public:
    using Answer = std::function<bool(QPrinter &)>;

    ScriptedPrinterDialog() = default;
    explicit ScriptedPrinterDialog(Answer answer)
        : answer(std::move(answer)) {}

    // Counts the showing and records the parent before the user answers.
    bool ShowPrinter(QPrinter &printer, QWidget *parent) override;

    // The user who chooses the PDF file `path` and confirms.
    static Answer acceptPdf(const QString &path);

    Answer answer;
    int shown = 0;
    QWidget *lastParent = nullptr;
};

// Shows `window`, makes it the active window and waits until it is; false if it
// never becomes active.
[[nodiscard]] bool showAndActivate(QWidget &window);

} // namespace zelvur::testsupport
