#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace zelvur::bench {

// What the print benchmarks share, so that a floor and the program start the click
// and end the process in the same way.

// Ends the process at once, with the given status: the moment measured is the end,
// so neither the teardown of the window nor anything the program goes on doing in
// the background (following a job) is in the figure.
[[noreturn]] inline void endProcess(int status = 0) {
    std::fflush(nullptr);
    std::_Exit(status);
}

// Ends the process with a failure when the run has not ended within the limit (a
// message box, or a dialog that was never shown): such a run measures nothing.
inline void failAfter(int ms, const char *what) {
    QTimer::singleShot(ms, qApp, [what] {
        std::fprintf(stderr, "%s\n", what);
        endProcess(1);
    });
}

// Runs `action` once on the event loop after `widget` was first painted, so that the
// paint itself completed (and was flushed to the display) before it.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget *widget, std::function<void()> action)
        : QObject(widget)
        , m_action(std::move(action)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && m_action) {
            QTimer::singleShot(0, this, std::exchange(m_action, {}));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

// The click on the print button once the window was first painted, as a person would
// give it: a press and a release on the button; `afterClick` runs once the click has
// returned.
inline void clickAfterFirstPaint(QWidget *window, QPushButton *button,
                                 std::function<void()> afterClick) {
    new AfterFirstPaint(window, [button, afterClick = std::move(afterClick)] {
        QTest::mouseClick(button, Qt::LeftButton);
        afterClick();
    });
}

// Watches every QPrintDialog of the application, whoever makes it: either the process
// ends once the first one is painted, or each is accepted as soon as it is shown (on
// the event loop of its exec, as a click on its print button would be).
class PrintDialogWatch : public QObject {
public:
    enum class Mode { EndAtFirstPaint, AcceptAtShow };

    explicit PrintDialogWatch(Mode mode)
        : m_mode(mode) {
        qApp->installEventFilter(this);
    }

    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *dialog = qobject_cast<QPrintDialog *>(watched);
        if (!dialog)
            return false;
        if (m_mode == Mode::EndAtFirstPaint && event->type() == QEvent::Paint) {
            QTimer::singleShot(0, this, [] { endProcess(); });
        } else if (m_mode == Mode::AcceptAtShow && event->type() == QEvent::Show) {
            ++shown;
            QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
        }
        return false;
    }

private:
    const Mode m_mode;
};

} // namespace zelvur::bench
