#pragma once

#include <QString>

namespace zelvur::cups {

// What the print system says about a queue and about the job the toolkit hands to
// it. Each returns an empty text when all is well, and otherwise the reason in plain
// Swedish, without a final full stop ("Skrivaren tar inte emot jobb just nu").

// Asks the scheduler for the queue `name` ("queue" or "queue/instance"). Also leaves
// the thread's last print-system status at success when the queue is there, so that
// handoverProblem() afterwards speaks of the job alone.
QString queueProblem(const QString &name);

// Whether the scheduler accepted the job that the toolkit's print engine handed over
// in this thread since queueProblem() last succeeded: libcups keeps the status of the
// last request per thread, and the engine's request for the job is the last one.
QString handoverProblem();

} // namespace zelvur::cups
