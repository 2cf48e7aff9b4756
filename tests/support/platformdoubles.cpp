/*
 * Translates between the window's controls and their textual addresses, and plays the message
 * boxes and the printer dialog. nameOf() and splitName() are the two directions of the address
 * format, with index -1 for a control outside an array. controlOf() climbs from an inner widget to
 * the control that the window knows, which lets a recorded box name its focus. The recorder
 * appends to one list, and its text views are built from that list on demand.
 */
#include "platformdoubles.h"

#include "printsupport.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zelvur::testsupport {

QString nameOf(const QWidget *control) {
    if (!control)
        return {};
    const QVariant index = control->property(ZelvurWindow::IndexProperty);
    // The index counts by its presence, not its value, so member 0 still gets its "(0)".
    return index.isValid() ? u"%1(%2)"_s.arg(control->objectName()).arg(index.toInt())
                           : control->objectName();
}

QString nameOf(Field field, int row) {
    return isItemField(field) ? u"%1(%2)"_s.arg(fieldName(field)).arg(row) : fieldName(field);
}

std::pair<QString, int> splitName(const QString &name) {
    static const QRegularExpression member(u"^(\\w+)\\((\\d+)\\)$"_s);
    const QRegularExpressionMatch match = member.match(name);
    if (match.hasMatch())
        return {match.captured(1), match.captured(2).toInt()};
    return {name, -1};
}

QWidget *controlByName(const ZelvurWindow &window, const QString &name) {
    const auto [control, index] = splitName(name);
    return window.control(control, index);
}

QStringList tabStops() {
    QStringList stops{u"Text4"_s,  u"Text1"_s,  u"Text2"_s,  u"Text3"_s,
                      u"Combo1"_s, u"Text45"_s, u"Text46"_s, u"Text47"_s};
    // 8 stops before the rows, 4 in each of 10 rows and 6 after them make 54.
    for (int row = 0; row < 10; ++row) {
        for (const char *array : {"txtSpec", "txtAnt", "txtPris", "txtSumma"})
            stops.append(u"%1(%2)"_s.arg(QLatin1StringView(array)).arg(row));
    }
    stops << u"Text43"_s << u"Text63"_s << u"Text62"_s << u"Text44"_s << u"Command1"_s
          << u"Command2"_s;
    return stops;
}

QWidget *controlOf(const ZelvurWindow &window, QWidget *widget) {
    for (QWidget *w = widget; w && w != &window; w = w->parentWidget()) {
        const QVariant index = w->property(ZelvurWindow::IndexProperty);
        // The lookup must give back this very widget: an inner widget whose name leads to another
        // control, or to none, is passed over and the climb goes on.
        if (window.control(w->objectName(), index.isValid() ? index.toInt() : -1) == w)
            return w;
    }
    return nullptr;
}

void RecordingMessageBoxes::critical(QWidget *parent, const QString &prompt, const QString &title) {
    Shown box;
    box.prompt = prompt;
    box.title = title;
    box.parent = parent;
    // The focus is read now because it can move before the test looks at the record. A null parent
    // fails the cast and leaves overWindow false.
    if (const auto *window = qobject_cast<ZelvurWindow *>(parent)) {
        box.overWindow = true;
        box.focus = nameOf(controlOf(*window, QApplication::focusWidget()));
    }
    m_shown.append(box);
}

QList<Message> RecordingMessageBoxes::messages() const {
    // Each Shown is cut down to its Message part, so the list compares with expected prompts and
    // titles alone.
    return {m_shown.cbegin(), m_shown.cend()};
}

QStringList RecordingMessageBoxes::prompts() const {
    QStringList prompts;
    for (const Shown &box : m_shown)
        prompts.append(box.prompt);
    return prompts;
}

QStringList RecordingMessageBoxes::titled() const {
    QStringList texts;
    for (const Shown &box : m_shown)
        texts.append(box.title + u": "_s + box.prompt);
    return texts;
}

QStringList RecordingMessageBoxes::withFocus() const {
    QStringList texts;
    for (const Shown &box : m_shown) {
        // Without the marker, a box over another parent would read like one over the window with
        // no focus.
        const QString focus = box.overWindow ? box.focus : u"<parent is not the window>"_s;
        texts.append(u"%1 | %2 | %3"_s.arg(box.prompt, box.title, focus));
    }
    return texts;
}

bool ScriptedPrinterDialog::ShowPrinter(QPrinter &printer, QWidget *parent) {
    ++shown;
    lastParent = parent;
    return answer ? answer(printer) : false;
}

ScriptedPrinterDialog::Answer ScriptedPrinterDialog::acceptPdf(const QString &path) {
    // The path is captured by value, so the answer may outlive the caller's string.
    return [path](QPrinter &printer) {
        setPdfOutput(printer, path);
        return true;
    };
}

bool showAndActivate(QWidget &window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace zelvur::testsupport
