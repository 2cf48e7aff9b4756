#pragma once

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

// How long the print system may take to answer one request.
inline constexpr std::chrono::milliseconds AnswerLimit{5000};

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
enum class Reach {
    Answers,
    Absent, // nothing listens where the settings point: no print system at all
    Silent, // it took the connection and did not answer within the limit
    Cancelled,
};
Reach reach(Limit &limit);

using Options = QList<std::pair<QByteArray, QByteArray>>;

// A document for a queue: a PDF of the receipt and the options chosen for it.
struct Job {
    QString queue; // "queue" or "queue/instance"
    QString title;
    QByteArray pdf;
    Options options;
};

// What became of handing a job to the scheduler.
struct Handover {
    int jobId = 0;   // the scheduler's job, once it has taken the whole document
    QString problem; // why it did not, otherwise
    bool cancelled = false;
};
Handover submit(const Job &job, Limit &limit);

// Where a handed-over job stands, as far as the receipt's owner cares.
struct JobStatus {
    enum class State {
        Waiting, // in the queue, not yet printing
        Printing,
        Printed,
        NotPrinted, // stopped, aborted or cancelled
        Unknown,    // the scheduler did not say
    };
    State state = State::Unknown;
    bool queueStopped = false; // the queue is paused or the printer has stopped
    QString reason;            // the printer's own reason, in Swedish where it is known
};
JobStatus jobStatus(const QString &queue, int jobId, Limit &limit);

} // namespace zelvur::cups
