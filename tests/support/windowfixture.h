#pragma once

// One shown, active receipt window per test, with the recording message boxes, and
// its controls addressed as "Text4" or "txtAnt(3)" (platformdoubles.h) and driven
// with real key and mouse events.

#include "platformdoubles.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QString>
#include <QTest>

#include <memory>

namespace zelvur::testsupport {

struct Fixture {
    explicit Fixture(MessageBoxes *boxes = nullptr, Clock clock = {});

    QWidget *at(const QString &name) const { return controlByName(*window, name); }
    // The control that holds the focus, by its address; empty when none has it.
    QString focus() const;

    // A key as the keyboard gives it: down and up at the focused widget.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    // QTest::keyClicks at the focused widget.
    void type(const QString &text) const;
    void click(const QString &name) const;
    // A field's text, set and read through the window's ReceiptFields; setting
    // it does not move the focus.
    void set(const QString &name, const QString &text) const;
    QString text(const QString &name) const;
    // Fills the fields that start or feed a check, so that Tab and clicks go
    // anywhere without a message.
    void fillCheckedFields() const;

    // Boxes as "prompt | title | control that had the focus when it opened"
    // (withFocus()).
    RecordingMessageBoxes recorder;
    std::unique_ptr<ZelvurWindow> window;
    bool ok = false;
};

} // namespace zelvur::testsupport
