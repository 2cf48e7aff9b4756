#include "windowfixture.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace zelvur::testsupport {

Fixture::Fixture(MessageBoxes *boxes, Clock clock) {
    window = std::make_unique<ZelvurWindow>(Platform{boxes ? *boxes : recorder, std::move(clock)});
    ok = showAndActivate(*window);
}

QString Fixture::focus() const {
    return nameOf(controlOf(*window, QApplication::focusWidget()));
}

void Fixture::press(Qt::Key key, Qt::KeyboardModifiers modifiers) const {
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
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void Fixture::set(const QString &name, const QString &text) const {
    const auto [field, row] = splitName(name);
    window->fields().setText(*fieldFromName(field), std::max(row, 0), text);
}

QString Fixture::text(const QString &name) const {
    const auto [field, row] = splitName(name);
    return window->fields().text(*fieldFromName(field), std::max(row, 0));
}

void Fixture::fillCheckedFields() const {
    for (const char *name : {"Text4", "Text3", "Combo1", "Text45", "Text43"})
        set(QLatin1StringView(name), u"x"_s);
}

} // namespace zelvur::testsupport
