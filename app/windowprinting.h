#pragma once

#include "printmessages.h"
#include "receiptprinting.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace zelvur {

class PrintNotice;
class PrinterDialog;
class ZelvurWindow;

// Makes the print button of a window print the window's receipt, its fields and
// captions, through `dialog`, and tells the person what became of it in the window's
// print notice, never in a box that takes the keyboard: a print that failed, and later
// what became of a job that a queue took, for as long as this object lives. While a
// print waits for the print system the notice shows the wait with "Avbryt" (after a
// moment, so that a quick answer shows nothing). Closing the window gives a waiting
// print up; minimising it or any other event of the person's does not. A report on an
// earlier print that comes while a print runs is held until that print has ended; a
// newer report on the same job replaces the older one at once, shown or held. It
// must outlive neither the window nor the dialog.
class WindowPrinting final : public QObject {
public:
    // Without a client, printing talks to the print system that the settings name.
    WindowPrinting(ZelvurWindow &window, PrinterDialog &dialog, cups::Client *client = nullptr);
    ~WindowPrinting() override;

    WindowPrinting(const WindowPrinting &) = delete;
    WindowPrinting &operator=(const WindowPrinting &) = delete;

    ReceiptPrinting &printing() { return m_printing; }
    PrintNotice &notice() { return *m_notice; }

    // What a click of the print button does.
    void print();

    // Sees every message the notice is given, as it is given. For tests.
    void setMessageObserver(std::function<void(const PrintMessage &)> observer) {
        m_observer = std::move(observer);
    }

    // Called at the end of every print, once its message (if any) is given.
    void setFinishedObserver(std::function<void(const ReceiptPrinting::Result &)> observer) {
        m_finishedObserver = std::move(observer);
    }

    // How long a wait lasts before the notice shows it.
    static constexpr int WaitNoteDelayMs = 400;
    // Another delay for the wait note. For tests, which need not wait as a person would.
    void setWaitNoteDelay(std::chrono::milliseconds delay) { m_waitNote.setInterval(delay); }
    // How long a wait lasts before the window shows the busy cursor: the print system
    // answers its first question within a few milliseconds as a rule, and a cursor
    // that flashed for those would cost the toolkit loading the cursor and nothing
    // else.
    static constexpr int BusyCursorDelayMs = 100;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void waiting(bool waiting);
    void finished(const ReceiptPrinting::Result &result);
    void jobReported(const PrintReport &report);
    void tell(const PrintMessage &message, int jobId);
    void showNext();

    ZelvurWindow &m_window;
    PrintNotice *m_notice; // a child of the window
    ReceiptPrinting m_printing;
    QTimer m_waitNote;
    QTimer m_busyCursor;
    struct Unread {
        PrintMessage message;
        int jobId = 0; // the scheduler's job it is about, or 0
    };
    QList<Unread> m_unread; // after the one that shows
    int m_shownJob = 0;     // the job of the report that shows, or 0
    std::function<void(const PrintMessage &)> m_observer;
    std::function<void(const ReceiptPrinting::Result &)> m_finishedObserver;
};

} // namespace zelvur
