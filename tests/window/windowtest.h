#pragma once

// Shared by the window suites: a fixture with the recording message boxes of
// tests/support, and helpers that address controls as
// "Text4" or "txtAnt(3)" and drive them with real key and mouse events.

#include "platformdoubles.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>
#include <utility>

namespace zelvurtest {

using namespace Qt::StringLiterals;

using zelvur::testsupport::controlOf;
using zelvur::testsupport::nameOf;

// "txtAnt(3)" -> {"txtAnt", 3}; "Text4" -> {"Text4", -1}.
inline std::pair<QString, int> splitName(const QString &name) {
    static const QRegularExpression member(u"^(\\w+)\\((\\d+)\\)$"_s);
    const QRegularExpressionMatch match = member.match(name);
    if (match.hasMatch())
        return {match.captured(1), match.captured(2).toInt()};
    return {name, -1};
}

inline QWidget *controlByName(const zelvur::ZelvurWindow &window, const QString &name) {
    const auto [control, index] = splitName(name);
    return window.control(control, index);
}

// One shown, active window per test.
struct Fixture {
    explicit Fixture(zelvur::MessageBoxes *boxes = nullptr, zelvur::Clock clock = {}) {
        window = std::make_unique<zelvur::ZelvurWindow>(
            zelvur::Platform{boxes ? *boxes : recorder, std::move(clock)});
        ok = zelvur::testsupport::showAndActivate(*window);
    }

    QWidget *at(const QString &name) const { return controlByName(*window, name); }
    QString focus() const { return nameOf(controlOf(*window, QApplication::focusWidget())); }

    // A key as the keyboard gives it: down and up at the focused widget.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QWidget *down = QApplication::focusWidget();
        QTest::keyPress(down, key, modifiers);
        QWidget *up = QApplication::focusWidget();
        QTest::keyRelease(up ? up : down, key, modifiers);
    }
    void type(const QString &text) const { QTest::keyClicks(QApplication::focusWidget(), text); }
    void click(const QString &name) const {
        QWidget *w = at(name);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // A field's text, set and read through the window's ReceiptFields; setting
    // it does not move the focus.
    void set(const QString &name, const QString &text) const {
        const auto [field, row] = splitName(name);
        window->fields().setText(*zelvur::fieldFromName(field), std::max(row, 0), text);
    }
    QString text(const QString &name) const {
        const auto [field, row] = splitName(name);
        return window->fields().text(*zelvur::fieldFromName(field), std::max(row, 0));
    }

    // Boxes as "prompt | title | control that had the focus when it opened"
    // (withFocus()).
    zelvur::testsupport::RecordingMessageBoxes recorder;
    std::unique_ptr<zelvur::ZelvurWindow> window;
    bool ok = false;
};

} // namespace zelvurtest
