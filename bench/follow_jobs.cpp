// Hands JOBS one-page jobs to QUEUE and follows them for SECONDS with the program's job
// follower, printing every report, for measuring what following costs from outside
// (the process's wakeups and threads, the scheduler's CPU time). With --dump it prints
// what the scheduler says of each job at every poll instead of following.
//
//   bench_follow_jobs QUEUE JOBS SECONDS [--dump]
//
// It prints "followed N" once the jobs are handed over, and "idle" when the time is up.
#include "cupsclient.h"
#include "jobfollower.h"
#include "printsupport.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

using namespace zelvur;
using namespace Qt::StringLiterals;

namespace {

void dump(cups::Client &client, const QList<int> &ids) {
    client.jobs(ids, [&client, ids](const cups::JobsAnswer &answer) {
        std::printf("failure %d\n", int(answer.failure));
        for (int id : ids) {
            const cups::JobStatus status = answer.jobs.value(id);
            std::printf("job %d state %d reasons [%s] printer [%s] message \"%s\"\n", id,
                        int(status.state), qPrintable(status.reasons.join(u',')),
                        qPrintable(status.printerReasons.join(u',')),
                        qPrintable(status.printerMessage));
        }
        std::fflush(stdout);
        QTimer::singleShot(2000, &client, [&client, ids] { dump(client, ids); });
    });
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: bench_follow_jobs QUEUE JOBS SECONDS [--dump]\n");
        return 2;
    }
    const QString queue = arguments[1];
    const int count = arguments[2].toInt();
    const int seconds = arguments[3].toInt();
    const bool dumping = arguments.contains(u"--dump"_s);

    cups::Client client;
    JobFollower follower(client);
    follower.setReporter([](const PrintReport &report) {
        std::printf("report %d %s [%s] \"%s\"\n", int(report.reason), qPrintable(report.target),
                    qPrintable(report.printerReasons.join(u',')),
                    qPrintable(report.printerMessage));
        std::fflush(stdout);
    });
    const QByteArray pdf = testsupport::onePagePdf(u"Kvitto"_s);
    QList<int> ids;
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        client.submit({queue, u"Kvitto"_s, pdf, {}}, [&](const cups::Handover &handover) {
            if (handover.jobId > 0)
                ids << handover.jobId;
            else
                std::fprintf(stderr, "not handed over: failure %d reason %d %s\n",
                             int(handover.failure), int(handover.reason),
                             qPrintable(handover.detail));
            if (++answered == count) {
                for (int id : ids) {
                    if (!dumping)
                        follower.follow(queue, id);
                }
                if (dumping)
                    dump(client, ids);
                std::printf("followed %d\n", int(ids.size()));
                std::fflush(stdout);
            }
        });
    }
    QTimer::singleShot(seconds * 1000, &app, [&] {
        std::printf("idle, still followed %d\n", follower.following());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
