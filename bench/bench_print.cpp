// The print button of the real program, measured against baseline_form_print: the
// Swedish Qt translation, the window with the platform's message boxes and printer
// dialog and the print button's action, as app/main.cpp builds them. After the
// window's first paint its print button is clicked.
//   dialog: the process ends once the printer dialog has been painted for the first
//           time;
//   queue:  the dialog is accepted as soon as it is shown, the receipt goes through
//           the program's own print path to the queue chosen there (the default), and
//           the process ends once the program's code has handed the job over.
// Usage: bench_print dialog|queue
#include "printclick.h"

#include "platform.h"
#include "printerdialog.h"
#include "printmessages.h"
#include "toolkittranslation.h"
#include "windowprinting.h"
#include "zelvurwindow.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <functional>

using namespace Qt::StringLiterals;
using namespace zelvur::bench;

namespace {

// Calls `then` once the program's code has handed the job of the click to the print
// system: at the end of the print's run, which then follows the job.
void whenHandedOver(zelvur::WindowPrinting &printing, const PrintDialogWatch &watch,
                    std::function<void()> then) {
    printing.setFinishedObserver(
        [&printing, &watch, then = std::move(then)](const zelvur::ReceiptPrinting::Result &result) {
            if (watch.shown != 1 || result.outcome != zelvur::ReceiptPrinting::Outcome::Printed ||
                printing.printing().jobsFollowed() != 1) {
                std::fprintf(stderr, "the click handed no job to the print system\n");
                endProcess(1);
            }
            then();
        });
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const bool toQueue = argc == 2 && std::strcmp(argv[1], "queue") == 0;
    if (argc != 2 || (!toQueue && std::strcmp(argv[1], "dialog") != 0)) {
        std::fprintf(stderr, "usage: %s dialog|queue\n", argv[0]);
        return 2;
    }
    zelvur::installSwedishToolkitTexts(app);

    zelvur::QtMessageBoxes messageBoxes;
    zelvur::QtPrinterDialog printerDialog(zelvur::fileRefusalText);
    zelvur::ZelvurWindow window({messageBoxes});
    zelvur::WindowPrinting printing(window, printerDialog);

    PrintDialogWatch watch(toQueue ? PrintDialogWatch::Mode::AcceptAtShow
                                   : PrintDialogWatch::Mode::EndAtFirstPaint);
    if (toQueue)
        whenHandedOver(printing, watch, [] { endProcess(0); });
    clickAfterFirstPaint(&window, window.printButton(), [] {});
    failAfter(20000, "the run did not end within 20 s");
    // Not activated (there is no window manager to do it): the click then moves no
    // keyboard focus out of a field, so none of the window's entry checks runs and
    // the click is the print button's action alone, on the receipt as it stands.
    window.show();
    return app.exec();
}
