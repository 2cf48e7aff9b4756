#include "windowprinting.h"

#include "printnotice.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>

#include <algorithm>

namespace zelvur {

WindowPrinting::WindowPrinting(ZelvurWindow &window, PrinterDialog &dialog, cups::Client *client)
    : m_window(window)
    , m_notice(new PrintNotice(&window))
    , m_printing(
          window.fields(), [&window](QStringView name) { return window.caption(name); }, dialog,
          &window, client) {
    m_printing.setWaitHandler([this](bool wait) { waiting(wait); });
    m_printing.setFinishedHandler(
        [this](const ReceiptPrinting::Result &result) { finished(result); });
    m_printing.setJobReporter([this](const PrintReport &report) { jobReported(report); });

    m_busyCursor.setSingleShot(true);
    m_busyCursor.setInterval(BusyCursorDelayMs);
    connect(&m_busyCursor, &QTimer::timeout, this, [this] { m_window.setCursor(Qt::BusyCursor); });
    m_waitNote.setSingleShot(true);
    m_waitNote.setInterval(WaitNoteDelayMs);
    connect(&m_waitNote, &QTimer::timeout, this,
            [this] { m_notice->showWait([this] { m_printing.cancel(); }); });
    // A report dismissed makes room for the next one.
    connect(m_notice->button(), &QPushButton::clicked, this, &WindowPrinting::showNext,
            Qt::QueuedConnection);

    connect(&window, &ZelvurWindow::printRequested, this, &WindowPrinting::print);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_printing.cancel(); });
    window.installEventFilter(this);
}

WindowPrinting::~WindowPrinting() {
    m_window.removeEventFilter(this);
    m_printing.cancel();
}

void WindowPrinting::print() {
    if (!m_printing.start())
        return;
    // The next print replaces what the notice shows of the last one.
    if (m_notice->showsReport())
        m_notice->dismiss();
    m_shownJob = 0;
}

bool WindowPrinting::eventFilter(QObject *watched, QEvent *event) {
    // Closing the window ends a print that waits; hiding it (minimised, another
    // desktop) does not.
    if (watched == &m_window && event->type() == QEvent::Close)
        m_printing.cancel();
    return false;
}

void WindowPrinting::waiting(bool wait) {
    if (wait) {
        m_busyCursor.start();
        m_waitNote.start();
        return;
    }
    if (!m_busyCursor.isActive())
        m_window.unsetCursor();
    m_busyCursor.stop();
    m_waitNote.stop();
    if (m_notice->showsWait())
        m_notice->dismiss();
}

void WindowPrinting::finished(const ReceiptPrinting::Result &result) {
    waiting(false);
    if (result.outcome == ReceiptPrinting::Outcome::Failed && result.report) {
        // Before the reports on earlier prints that were held while this one ran.
        const PrintMessage message = printMessage(*result.report);
        if (m_observer)
            m_observer(message);
        m_unread.prepend({message, result.report->jobId});
    }
    showNext();
    if (m_finishedObserver)
        m_finishedObserver(result);
}

void WindowPrinting::jobReported(const PrintReport &report) {
    tell(printMessage(report), report.jobId);
}

// A message shows at once unless a print is under way, whose wait, dialog and own
// message come first, or another message shows, which stays until it is dismissed. A
// newer message on the same job replaces the older one at once, where it shows or
// where it waits.
void WindowPrinting::tell(const PrintMessage &message, int jobId) {
    if (m_observer)
        m_observer(message);
    if (jobId > 0) {
        if (m_shownJob == jobId && m_notice->showsReport()) {
            m_notice->showReport(message.title, message.prompt);
            return;
        }
        const auto held = std::find_if(m_unread.begin(), m_unread.end(),
                                       [jobId](const Unread &one) { return one.jobId == jobId; });
        if (held != m_unread.end()) {
            held->message = message;
            return;
        }
    }
    m_unread.append({message, jobId});
    showNext();
}

void WindowPrinting::showNext() {
    if (!m_notice->showsReport())
        m_shownJob = 0;
    if (m_printing.running() || m_notice->showsReport() || m_notice->showsWait() ||
        m_unread.isEmpty())
        return;
    const Unread next = m_unread.takeFirst();
    m_shownJob = next.jobId;
    m_notice->showReport(next.message.title, next.message.prompt);
}

} // namespace zelvur
