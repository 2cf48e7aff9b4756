#pragma once

#include "cupsclient.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <utility>

namespace zelvur::cups {

// The conversations with the print system (CUPS) that a print to a queue needs. Each
// call opens a connection of its own to the scheduler that the user's settings name
// (CUPS_SERVER, client.conf) and closes it again, so the calls can run on any thread;
// none of them touches the toolkit.
//
// A call waits for the scheduler at most until its Limit has passed, and gives up
// at once when the limit is cancelled: a scheduler that accepts connections and
// never answers, or stops answering half way, costs at most the limit.
//
// Reasons are plain Swedish without a final full stop ("Skrivaren tar inte emot
// jobb just nu").

// The reason for a print system that does not answer, or is not there.
inline const QString NoAnswer = QStringLiteral("Utskriftssystemet svarar inte");

// How long a conversation may take, and a flag that ends it early. Shared between
// the thread that waits and the one that may cancel.
class Limit {
public:
    // `outer`, when given, ends this limit too: a longer task whose single requests
    // have limits of their own.
    explicit Limit(std::chrono::milliseconds length, const Limit *outer = nullptr);
    Limit(const Limit &) = delete;
    Limit &operator=(const Limit &) = delete;

    void cancel() { m_cancel.store(1); }
    bool cancelled() const { return m_cancel.load() != 0 || (m_outer && m_outer->cancelled()); }
    // Whether the time is up or the limit was cancelled.
    bool over() const;
    int remainingMs() const;

    // The flag as libcups reads it while it connects.
    int *cancelFlag() { return &m_cancelValue; }

private:
    std::chrono::steady_clock::time_point m_end;
    const Limit *m_outer = nullptr;
    int m_cancelValue = 0;
    std::atomic_ref<int> m_cancel{m_cancelValue};
};

// Whether a scheduler is there and answering.
enum class Presence {
    Answers,
    Absent, // nothing listens where the settings point: no print system at all
    Silent, // it took the connection and did not answer within the limit
    Cancelled,
};
Presence reach(Limit &limit);

// What became of handing a job (cupsclient.h) to the scheduler.
struct Submission {
    int jobId = 0;   // the scheduler's job, once it has taken the whole document
    QString problem; // why it did not, otherwise
    bool cancelled = false;
};
Submission submit(const Job &job, Limit &limit);

// The printer's reason in Swedish: a known printer-state-reasons keyword (media-jam,
// connecting-to-device ...), else the printer's own message; empty when neither says
// anything.
QString printerReasonText(const QStringList &keywords, const QString &message);

// Bounds the requests that the toolkit's print support makes on the calling thread
// (the printer dialog's list of printers, a printer's options under "Egenskaper"):
// libcups keeps one connection per thread for them, and a request on it now gives
// up once the scheduler has been silent for `silence`, so that a scheduler that
// stops answering while the dialog is open holds the dialog no longer than that.
// Call it on the thread that shows the dialog, once the scheduler has just
// answered: it connects that thread to the scheduler if it is not connected yet.
// Does nothing where libcups does not give that connection out.
void boundToolkitRequests(std::chrono::milliseconds silence);

} // namespace zelvur::cups
