// Soak of the real program in one process: 1000 prints of the typical receipt
// through the print button, then 86,400 clock ticks (one day of the clock, run
// back to back), each phase measured by the growth of the peak resident memory.
// Prints figures; asserts nothing about them.
// Usage: bench_soak OUTPUT.pdf [PRINTS [TICKS [EVERY]]]   (run with QT_QPA_PLATFORM=offscreen)
// EVERY > 0 prints a line of the memory every EVERY prints, and every 5 s while jobs
// are followed after them: the resident set, and what malloc holds in use (mallinfo2).
// OUTPUT queue:NAME prints to the queue NAME through the program's own path (the job
// handed over and followed); bare-queue:NAME prints a page of the same texts PRINTS
// times through Qt's own print to that queue (QPrinter, Qt's CUPS engine), for the
// floor. Both beside a scheduler (tests/e2e/with-cups.sh), with TICKS 0. On a queue, the
// warm-up shows the print notice once, the jobs are then followed to their end, and the
// memory is taken again once the program has rested (ReceiptPrinting::HeapTrimDelay).
// ZELVUR_SOAK_EXIT_AFTER_FOLLOW ends the process there, without tearing down, so that
// heaptrack lists as leaked what was still allocated.
#include "platformdoubles.h"
#include "typicalreceipt.h"

#include "printmessages.h"
#include "printnotice.h"
#include "windowprinting.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <malloc.h>

using namespace Qt::StringLiterals;
using namespace zelvur;

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const char *field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// What the allocator hands out (in use) and holds from the system, in KiB.
long mallocKiB(bool inUse) {
    const struct mallinfo2 info = mallinfo2();
    return long(((inUse ? info.uordblks : info.arena) + info.hblkhd) / 1024);
}

struct Memory {
    long rss = statusKiB("VmRSS");
    long peak = statusKiB("VmHWM");
    long inUse = mallocKiB(true);
    long held = mallocKiB(false);
};

void line(const char *what, long count, int followed = -1) {
    const Memory now;
    std::printf("  %-8s %6ld: resident %7ld KiB, malloc in use %7ld KiB, held %7ld KiB", what,
                count, now.rss, now.inUse, now.held);
    if (followed >= 0)
        std::printf(", followed %d", followed);
    std::printf("\n");
    std::fflush(stdout);
}

void report(const QString &phase, const Memory &before, const Memory &after) {
    std::printf("%-22s peak %7ld KiB -> %7ld KiB  (%+.2f %%)   resident %7ld KiB -> %7ld KiB  "
                "(%+.2f %%, %+ld KiB)   malloc in use %+ld KiB\n",
                phase.toUtf8().constData(), before.peak, after.peak,
                100.0 * (after.peak - before.peak) / before.peak, before.rss, after.rss,
                100.0 * (after.rss - before.rss) / before.rss, after.rss - before.rss,
                after.inUse - before.inUse);
}

// Qt's own print of a page of the typical receipt's texts to `queue`, `prints` times
// after ten for warming up, measured as the program's prints are.
int bareQueuePrints(const QString &queue, int prints, int every) {
    const QStringList texts = {u"Kvitto 1042"_s, u"Eva Ek och Son"_s, u"Storgatan 1"_s,
                               u"Kaffe 2 st 45,00"_s, u"Summa 90,00"_s};
    const auto printOnce = [&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue);
        printer.setDocName(u"Kvitto"_s);
        QPainter painter;
        if (!painter.begin(&printer))
            return false;
        int y = 200;
        for (const QString &text : texts) {
            painter.drawText(200, y, text);
            y += 200;
        }
        return painter.end();
    };
    for (int i = 0; i < 10; ++i)
        printOnce();
    const Memory before;
    int failed = 0;
    for (int i = 0; i < prints; ++i) {
        failed += printOnce() ? 0 : 1;
        if (every > 0 && (i + 1) % every == 0)
            line("print", i + 1);
    }
    const Memory after;
    std::printf("bare Qt prints %d to %s, failed %d\n", prints, qPrintable(queue), failed);
    report(u"%1 prints:"_s.arg(prints), before, after);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.pdf [PRINTS [TICKS]]\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const int prints = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int ticks = argc > 3 ? std::atoi(argv[3]) : 86400;
    const int every = argc > 4 ? std::atoi(argv[4]) : 0;
    if (output.startsWith(u"bare-queue:"_s))
        return bareQueuePrints(output.section(u':', 1), prints, every);
    const QString queue = output.startsWith(u"queue:"_s) ? output.section(u':', 1) : QString();

    // The clock counts its ticks and runs one second per tick from midnight.
    int ticked = 0;
    Clock clock;
    clock.today = [] { return QDate(2024, 1, 1); };
    clock.now = [&ticked] { return QTime(0, 0).addSecs(ticked++); };

    testsupport::RecordingMessageBoxes messageBoxes;
    testsupport::ScriptedPrinterDialog printerDialog(
        queue.isEmpty() ? testsupport::ScriptedPrinterDialog::acceptPdf(output)
                        : testsupport::ScriptedPrinterDialog::Answer([queue](QPrinter &printer) {
                              printer.setOutputFormat(QPrinter::NativeFormat);
                              printer.setPrinterName(queue);
                              return printer.printerName() == queue;
                          }));
    ZelvurWindow window({messageBoxes, clock});
    WindowPrinting printing(window, printerDialog);

    if (!testsupport::showAndActivate(window))
        return 1;
    if (!testsupport::typeReceipt(window, testsupport::typicalReceipt()) ||
        !testsupport::hasTypicalTotals(window.fields()))
        return 1;

    // The clicks one after the other on the event loop, as a person makes them: each once
    // the last print's run has ended (its deferred deletions then happen as in the program).
    int failed = 0;
    int left = 0;
    int made = 0;
    bool measuring = false;
    const auto click = [&window] { QTest::mouseClick(window.printButton(), Qt::LeftButton); };
    printing.setFinishedObserver([&](const ReceiptPrinting::Result &result) {
        failed += result.outcome == ReceiptPrinting::Outcome::Printed ? 0 : 1;
        ++made;
        if (measuring && every > 0 && made % every == 0)
            line("print", made, printing.printing().jobsFollowed());
        if (--left > 0)
            QTimer::singleShot(0, &app, click);
        else
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    const auto printTimes = [&](int times) {
        left = times;
        QTimer::singleShot(0, &app, click);
        app.exec();
    };
    printTimes(10); // warm-up: caches, fonts, the PDF engine
    // And the print notice shown once with a report of a job, as following shows it when a
    // job is late: its first showing costs its fonts and glyphs once (some 700 KiB), not
    // per print. ZELVUR_SOAK_NO_NOTICE leaves that to the run.
    if (!queue.isEmpty() && !qEnvironmentVariableIsSet("ZELVUR_SOAK_NO_NOTICE")) {
        PrintReport late{PrintReason::JobStillWaiting, queue, {}, {}, {}, false, {}};
        late.jobId = 1042;
        const PrintMessage message = printMessage(late);
        printing.notice().showReport(message.title, message.prompt);
        window.repaint();
        printing.notice().dismiss();
        window.repaint();
    }

    const Memory beforePrints;
    made = 0;
    measuring = true;
    printTimes(prints);
    measuring = false;
    const Memory afterPrints;
    // On a queue, its jobs are followed until they have printed: what following holds
    // is let go once they have.
    if (!queue.isEmpty()) {
        std::printf("jobs followed after the prints: %d\n", printing.printing().jobsFollowed());
        QTimer settle;
        QElapsedTimer waited;
        waited.start();
        qint64 lastLine = 0;
        QObject::connect(&settle, &QTimer::timeout, &app, [&] {
            if (every > 0 && waited.elapsed() - lastLine >= 5000) {
                lastLine = waited.elapsed();
                line("follow s", long(lastLine / 1000), printing.printing().jobsFollowed());
            }
            if (printing.printing().jobsFollowed() == 0 || waited.elapsed() > 1200000)
                QCoreApplication::quit();
        });
        settle.start(100);
        app.exec();
        settle.stop();
        const Memory followed;
        report(u"jobs followed to their end (%1 left):"_s.arg(printing.printing().jobsFollowed()),
               afterPrints, followed);
        // The program gives the heap's free pages back once it has rested.
        QTimer::singleShot(ReceiptPrinting::HeapTrimDelay + std::chrono::seconds(1), &app,
                           &QCoreApplication::quit);
        app.exec();
        report(u"and rested:"_s, afterPrints, Memory());
        // What the allocator keeps unused beyond that, and (for heaptrack) what is
        // still allocated at this point.
        QElapsedTimer trimming;
        trimming.start();
        malloc_trim(0);
        line("trim us", long(trimming.nsecsElapsed() / 1000));
        if (qEnvironmentVariableIsSet("ZELVUR_SOAK_EXIT_AFTER_FOLLOW"))
            std::_Exit(0);
    }

    // The real tick handler on Timer1's own timer events, back to back.
    auto *timer = window.findChild<QTimer *>(u"Timer1"_s);
    if (!timer)
        return 1;
    const int ticksBefore = ticked;
    timer->start(0);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (ticked - ticksBefore >= ticks)
            QCoreApplication::quit();
    });
    watch.start(0);
    app.exec();
    timer->stop();
    const Memory afterTicks;

    // Every dialog accepted is a print unless its run ended otherwise.
    const int printed = printerDialog.shown - failed;
    std::printf("prints %d of %d, ticks %d, Label10 now \"%s\", failed %d, message boxes %lld\n",
                printed - 10, prints, ticked - ticksBefore,
                window.fields().text(Field::Label10).toUtf8().constData(), failed,
                qlonglong(messageBoxes.size()));
    report(u"%1 prints:"_s.arg(prints), beforePrints, afterPrints);
    report(u"%1 clock ticks:"_s.arg(ticks), afterPrints, afterTicks);
    return printed - 10 == prints && ticked - ticksBefore >= ticks ? 0 : 1;
}
