#pragma once

#include "cupsclient.h"
#include "cupslibrary.h"

#include <QList>

namespace zelvur::cups::detail {

// What an exchange has got so far: the answers to its requests, in order, and how many
// requests it has begun to send.
struct Progress {
    QList<Answer> answers;
    int sent = 0;
};

// The answer that a one-answer operation decodes: the last one, where every request was
// answered.
ipp_t *answerOf(Failure failure, const Progress &progress);

bool succeeded(ipp_status_t status);
bool unauthorized(ipp_status_t status);

// The decoders of the scheduler's answers, one for each operation: what the caller is
// given of an answer that came.
Reach reachOf(const Lib &lib, ipp_t *answer);
// Create-Job's or Send-Document's answer.
Handover handoverOf(const Lib &lib, ipp_t *answer);
// `first` and `limit` as the request asked.
JobsAnswer jobsOf(const Lib &lib, ipp_t *answer, const QList<int> &ids, int first, int limit);
QueuesAnswer queuesOf(const Lib &lib, ipp_t *answer);
Subscription subscriptionOf(const Lib &lib, ipp_t *answer);
NotificationsAnswer notificationsOf(const Lib &lib, ipp_t *answer);
OwnJobsAnswer ownJobsOf(const Lib &lib, ipp_t *answer);
CancelAnswer cancelOf(const Lib &lib, ipp_t *answer);

// How a handover ended: a job that Create-Job made is given back with its id unless the
// scheduler refused its document.
Handover handoverAfter(const Lib *lib, Failure failure, const Progress &progress);

} // namespace zelvur::cups::detail
