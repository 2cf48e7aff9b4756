// Floor for the print benchmarks: the receipt window's widgets in bare Qt
// (bareform.h) whose print button prints through Qt alone. After the window's first
// paint its print button is clicked; the click makes a QPrinter (HighResolution) on
// the default printer and shows a QPrintDialog on it, as the program's dialog is set
// up (no page range, selection or current page to choose).
//   dialog: the process ends once the dialog has been painted for the first time;
//   queue:  the dialog is accepted as soon as it is shown, the floors' page
//           (floorpage.h) is painted on the printer through Qt's own print path (on
//           CUPS its print engine and cupsPrintFile), and the process ends once
//           QPainter::end has returned, with the job handed to the print system.
// Usage: baseline_form_print dialog|queue
#include "bareform.h"
#include "floorpage.h"
#include "printclick.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace zelvur::bench;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const bool toQueue = argc == 2 && std::strcmp(argv[1], "queue") == 0;
    if (argc != 2 || (!toQueue && std::strcmp(argv[1], "dialog") != 0)) {
        std::fprintf(stderr, "usage: %s dialog|queue\n", argv[0]);
        return 2;
    }
    BareForm window;
    auto *button = window.findChild<QPushButton *>(u"Command1"_s);
    if (!button) {
        std::fprintf(stderr, "the window has no print button\n");
        return 1;
    }
    PrintDialogWatch watch(toQueue ? PrintDialogWatch::Mode::AcceptAtShow
                                   : PrintDialogWatch::Mode::EndAtFirstPaint);
    QObject::connect(button, &QPushButton::clicked, &window, [&window] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(u"Kvitto"_s);
        printer.setCreator(u"Zelvur"_s);
        QPrintDialog dialog(&printer, &window);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        if (dialog.exec() != QDialog::Accepted) {
            std::fprintf(stderr, "the printer dialog was not accepted\n");
            endProcess(1);
        }
        // A run that printed to a file, or to nothing, measures nothing.
        if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty()) {
            std::fprintf(stderr, "the dialog chose no printer queue\n");
            endProcess(1);
        }
        if (!paintFloorPage(printer) || printer.printerState() == QPrinter::Error) {
            std::fprintf(stderr, "the page was not handed to the print system\n");
            endProcess(1);
        }
        endProcess(0);
    });
    clickAfterFirstPaint(&window, button, [] {
        std::fprintf(stderr, "the click ended without a printer dialog\n");
        endProcess(1);
    });
    failAfter(20000, "the run did not end within 20 s");
    window.show();
    return app.exec();
}
