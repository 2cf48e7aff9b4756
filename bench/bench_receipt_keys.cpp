// QBENCHMARK of the typical receipt's key sequence on the real window: the CPU
// cost of entering one receipt, from the receipt number to the focus on the
// print button (line sum and totals included). Not a test: nothing asserts a time.
//   QT_QPA_PLATFORM=offscreen LC_ALL=sv_SE.UTF-8 bench_receipt_keys [-callgrind | -tickcounter]
#include "platformdoubles.h"
#include "typicalreceipt.h"

#include "zelvurwindow.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace zelvur;

class ReceiptKeysBench : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typicalReceipt() {
        testsupport::RecordingMessageBoxes messageBoxes;
        ZelvurWindow window({messageBoxes});
        QVERIFY(testsupport::showAndActivate(window));

        const testsupport::ReceiptTexts &receipt = testsupport::typicalReceipt();
        bool typed = true;
        QBENCHMARK {
            testsupport::clearReceipt(window);
            typed = testsupport::typeReceipt(window, receipt) && typed;
        }
        QVERIFY(typed);
        QVERIFY(testsupport::hasTypicalTotals(window.fields()));
        QCOMPARE(messageBoxes.prompts(), QStringList());
    }
};

QTEST_MAIN(ReceiptKeysBench)
#include "bench_receipt_keys.moc"
