#pragma once

// The real window with printing attached as the program attaches it, for the
// suites that type hostile input into it and break its print path.

#include "platformdoubles.h"
#include "printsupport.h"
#include "receiptprinting.h"
#include "windowprinting.h"
#include "zelvurwindow.h"

#include <QHash>
#include <QString>

#include <memory>

namespace zelvur::testsupport {

// How a text reaches a field: key by key, or in one paste from the clipboard.
enum class Entry { Typed, Pasted };

// The real window with the print button's action attached as the program does it
// (WindowPrinting), and recording platform layers. The printer dialog is accepted
// as it opens until a test gives it another answer (an output to choose, or harm
// to do between the dialog and the print, such as a queue that goes away).
class Harness {
public:
    Harness();
    ~Harness();

    ZelvurWindow &window() { return *m_window; }
    ReceiptFields &fields() { return m_window->fields(); }
    ReceiptPrinting &printing() { return m_printing->printing(); }

    RecordingMessageBoxes messageBoxes;
    ScriptedPrinterDialog dialog;
    PrintRecorder observer;

    // Shows the window and makes it active; false if it never becomes active.
    bool show();

    // The address of the control that holds the keyboard focus ("Text4",
    // "txtAnt(3)"), or an empty name when it is none of the window's.
    QString focusName() const;

    // Moves the focus into the control at the address `name` the way a user does,
    // by a mouse click.
    void click(const QString &name);
    // Replaces the text of the focused control: select all, then type or paste.
    void enterText(const QString &text, Entry entry);
    void pressEnter();

    // The typical receipt (typicalReceipt()), typed: number, seller, "Kort",
    // payer, then row 0 with "Skruvdragare", 2 and 12,50 and Enter, which computes
    // the line sum "25" and leaves the focus in row 1's description.
    void typeFirstRow();
    // The rest of it: a click into the place field, the place, Enter through freight
    // and fee (both become "0", the totals " 25,00", " 6,25", "31,25"), the
    // signer's name and Enter, which puts the focus on Command1.
    void typeRest();

    // Every text of the receipt but the clock's, keyed by address: "Text4", "txtAnt(3)", ...
    QHash<QString, QString> snapshot() const;

private:
    std::unique_ptr<ZelvurWindow> m_window;
    std::unique_ptr<WindowPrinting> m_printing;
};

} // namespace zelvur::testsupport
