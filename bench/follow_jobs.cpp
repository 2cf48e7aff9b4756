// Hands JOBS one-page jobs to QUEUE and follows them for SECONDS with the program's job
// follower, printing every report, for measuring what following costs from outside
// (the process's wakeups and threads, the scheduler's CPU time). With --dump it prints
// what the scheduler says of each job at every poll instead of following.
//
//   bench_follow_jobs QUEUE JOBS SECONDS [--dump]
//
// It prints "followed N" once the jobs are handed over, and "idle" when the time is up,
// with what following cost the whole process (every thread) in between: its CPU time
// and its context switches (getrusage), the voluntary ones being its wakeups.
#include "cupsclient.h"
#include "jobfollower.h"
#include "printsupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <sys/resource.h>

using namespace zelvur;
using namespace Qt::StringLiterals;

namespace {

struct Cost {
    double cpu = 0; // seconds, user and system
    long wakeups = 0;
    long switches = 0;
};

Cost costNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw,
            usage.ru_nvcsw + usage.ru_nivcsw};
}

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
    // As the program does before a handover: the scheduler's events subscribed to first.
    follower.prepare(queue, {});
    const QByteArray pdf = testsupport::onePagePdf(u"Kvitto"_s);
    QList<int> ids;
    int answered = 0;
    Cost since;
    QElapsedTimer following;
    // One handover after the other, as receipts come: a scheduler takes only so many
    // connections at once.
    std::function<void()> submitNext = [&] {
        client.submit({queue, u"Kvitto"_s, pdf, {}}, [&](const cups::Handover &handover) {
            if (handover.jobId > 0)
                ids << handover.jobId;
            else
                std::fprintf(stderr, "not handed over: failure %d reason %d %s\n",
                             int(handover.failure), int(handover.reason),
                             qPrintable(handover.detail));
            if (++answered < count) {
                submitNext();
                return;
            }
            for (int id : ids) {
                if (!dumping)
                    follower.follow(queue, id);
            }
            if (dumping)
                dump(client, ids);
            std::printf("followed %d\n", int(ids.size()));
            std::fflush(stdout);
            since = costNow();
            following.start();
        });
    };
    if (count > 0)
        submitNext();
    QTimer::singleShot(seconds * 1000, &app, [&] {
        const Cost now = costNow();
        const double spent = following.isValid() ? following.elapsed() / 1000.0 : 0;
        if (spent > 0)
            std::printf("following for %.1f s: CPU %.3f s (%.3f s a minute), %.2f wakeups/s, "
                        "%.2f context switches/s\n",
                        spent, now.cpu - since.cpu, (now.cpu - since.cpu) * 60 / spent,
                        (now.wakeups - since.wakeups) / spent,
                        (now.switches - since.switches) / spent);
        std::printf("idle, still followed %d\n", follower.following());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
