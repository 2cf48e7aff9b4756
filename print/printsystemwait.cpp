/*
 * Runs the work on a second thread while a local event loop keeps the window alive. The worker
 * ends that loop with 1; closing or hiding the window, cancelling the note or quitting the program
 * ends it with 0, and the limit is then cancelled. Either way the worker is joined before the
 * return.
 */
#include "printsystemwait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <thread>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

// The note shows only for a wait that the user would notice.
constexpr int NoteDelayMs = 400;

// Ends the wait when the window is closed or hidden.
class WindowWatch final : public QObject {
public:
    WindowWatch(QWidget *window, QEventLoop &loop)
        : m_loop(loop) {
        if (window)
            window->installEventFilter(this);
    }

    bool closed = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            closed = true;
            m_loop.quit();
        }
        return false;
    }

private:
    QEventLoop &m_loop;
};

} // namespace

bool waitForPrintSystem(QWidget *window, cups::Limit &limit, const std::function<void()> &work) {
    QEventLoop loop;
    bool finished = false;
    std::thread worker([&loop, &work] {
        work();
        // Queued, so that the exit runs on the loop's own thread and, when the work ends early,
        // waits until the loop has started.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.exit(1); }, Qt::QueuedConnection);
    });

    WindowWatch watch(window, loop);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);

    QProgressDialog note(PrintSystemWaitNote, u"Avbryt"_s, 0, 0, window);
    note.setWindowTitle(u"Zelvur"_s);
    note.setWindowModality(Qt::NonModal);
    note.setAutoClose(false);
    note.setAutoReset(false);
    note.hide();
    QTimer::singleShot(NoteDelayMs, &note, &QWidget::show);
    QObject::connect(&note, &QProgressDialog::canceled, &loop, &QEventLoop::quit);

    // The window may be null, or be destroyed while the loop runs.
    const QPointer<QWidget> busy = window;
    if (busy)
        busy->setCursor(Qt::BusyCursor);
    // A quit before exec has no effect, so an earlier close is read from the flag.
    finished = !watch.closed && loop.exec() == 1;
    if (busy)
        busy->unsetCursor();

    if (!finished)
        limit.cancel();
    // The worker holds references to this function's loop and to the work, so it must end first.
    worker.join();
    return finished;
}

} // namespace zelvur
