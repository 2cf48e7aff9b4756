#pragma once

#include "cupsqueue.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace zelvur {

// Follows jobs that a queue has taken until they are printed, without holding the
// window: each job on a thread of its own that asks the scheduler where the job
// stands, every PollInterval, for at most FollowLimit. A job that is printed says
// nothing. Otherwise one report is given, on the thread of this object:
//  - the queue is paused or its printer stopped: the receipt waits in the queue;
//  - the job was stopped, aborted or cancelled: the receipt was not printed, with
//    the printer's reason where it gives one;
//  - still not printed when the limit is over, or the scheduler no longer answers.
class JobFollower final : public QObject {
public:
    struct Report {
        QString prompt;
        QString title;
    };
    using Reporter = std::function<void(const Report &)>;

    explicit JobFollower(QObject *parent = nullptr);
    ~JobFollower() override;

    void setReporter(Reporter reporter) { m_reporter = std::move(reporter); }
    void setLimits(std::chrono::milliseconds followLimit, std::chrono::milliseconds answerLimit,
                   std::chrono::milliseconds pollInterval);

    void follow(const QString &queue, int jobId);
    // Jobs still being followed.
    int following() const;

    static inline const QString WaitingTitle = QStringLiteral("Kvittot väntar i kön");
    static inline const QString NotPrintedTitle = QStringLiteral("Utskrift misslyckades");
    static inline const QString UnknownTitle = QStringLiteral("Utskriften kunde inte följas");

private:
    struct Follow;
    std::optional<Report> run(Follow &follow) const;
    void finished(Follow *follow, const std::optional<Report> &report);

    Reporter m_reporter;
    std::chrono::milliseconds m_followLimit{60000};
    std::chrono::milliseconds m_answerLimit = cups::AnswerLimit;
    std::chrono::milliseconds m_pollInterval{500};
    std::list<std::unique_ptr<Follow>> m_follows;
};

} // namespace zelvur
