// The typical receipt from the first key to the PDF, on the real code: the window
// offscreen, the receipt typed with real key events, a click on Command1, the
// page printed through the program's print path (WindowPrinting) with the printer
// dialog accepting and the output going to a PDF file. The print runs on the event
// loop (it asks the print system first); the program ends when the run has finished.
// Usage: bench_receipt OUTPUT.pdf    (run with QT_QPA_PLATFORM=offscreen; CUPS_SERVER
// names a socket where nothing listens, so that the print finds no print system and
// the dialog offers the file, as on a machine without one)
#include "platformdoubles.h"
#include "typicalreceipt.h"

#include "toolkittranslation.h"
#include "windowprinting.h"
#include "zelvurwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace zelvur;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    zelvur::installSwedishToolkitTexts(app);

    testsupport::RecordingMessageBoxes messageBoxes;
    testsupport::ScriptedPrinterDialog printerDialog(
        testsupport::ScriptedPrinterDialog::acceptPdf(output));
    ZelvurWindow window({messageBoxes});
    WindowPrinting printing(window, printerDialog);

    if (!testsupport::showAndActivate(window)) {
        std::fprintf(stderr, "the window did not become active\n");
        return 1;
    }
    const bool typed = testsupport::typeReceipt(window, testsupport::typicalReceipt());

    bool printed = false;
    printing.setFinishedObserver([&printed](const ReceiptPrinting::Result &result) {
        printed = result.outcome == ReceiptPrinting::Outcome::Printed;
        QCoreApplication::quit();
    });
    QTimer::singleShot(20000, &app, [] {
        std::fprintf(stderr, "the print did not end within 20 s\n");
        QCoreApplication::exit(1);
    });
    QTest::mouseClick(window.printButton(), Qt::LeftButton);
    if (app.exec() != 0)
        return 1;

    // A run that did not enter and print the receipt measures nothing.
    if (!typed || !printed || !testsupport::hasTypicalTotals(window.fields()) ||
        !messageBoxes.isEmpty() || printerDialog.shown != 1 || QFileInfo(output).size() == 0) {
        std::fprintf(stderr, "the typical receipt was not entered and printed\n");
        return 1;
    }
    return 0;
}
