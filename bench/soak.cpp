// Soak of the real program in one process: 1000 prints of the typical receipt
// through the print button, then 86,400 clock ticks (one day of the clock, run
// back to back), each phase measured by the growth of the peak resident memory.
// Prints figures; asserts nothing about them.
// Usage: bench_soak OUTPUT.pdf [PRINTS [TICKS]]   (run with QT_QPA_PLATFORM=offscreen)
#include "platformdoubles.h"
#include "typicalreceipt.h"

#include "windowprinting.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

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

struct Memory {
    long rss = statusKiB("VmRSS");
    long peak = statusKiB("VmHWM");
};

void report(const QString &phase, const Memory &before, const Memory &after) {
    std::printf("%-22s peak %7ld KiB -> %7ld KiB  (%+.2f %%)   resident %7ld KiB -> %7ld KiB  "
                "(%+.2f %%)\n",
                phase.toUtf8().constData(), before.peak, after.peak,
                100.0 * (after.peak - before.peak) / before.peak, before.rss, after.rss,
                100.0 * (after.rss - before.rss) / before.rss);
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

    // The clock counts its ticks and runs one second per tick from midnight.
    int ticked = 0;
    Clock clock;
    clock.today = [] { return QDate(2024, 1, 1); };
    clock.now = [&ticked] { return QTime(0, 0).addSecs(ticked++); };

    testsupport::RecordingMessageBoxes messageBoxes;
    testsupport::ScriptedPrinterDialog printerDialog(
        testsupport::ScriptedPrinterDialog::acceptPdf(output));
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
    const auto click = [&window] { QTest::mouseClick(window.printButton(), Qt::LeftButton); };
    printing.setFinishedObserver([&](const ReceiptPrinting::Result &result) {
        failed += result.outcome == ReceiptPrinting::Outcome::Printed ? 0 : 1;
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

    const Memory beforePrints;
    printTimes(prints);
    const Memory afterPrints;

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
