// The print run's answer limit waits while the person types a password: a print system
// that never answers is given up only once the prompt has closed and the whole limit
// has passed again. Real time, at a short limit: labelled slow.
#include "credentials.h"
#include "platformdoubles.h"
#include "printsupport.h"
#include "receiptfields.h"
#include "receiptprinting.h"
#include "scriptedclient.h"
#include "scriptedprompt.h"
#include "typicalreceipt.h"

#include <QElapsedTimer>
#include <QTest>

#include <thread>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestPasswordLimit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answerLimitWaitsWhileThePromptIsOpen();
};

void TestPasswordLimit::answerLimitWaitsWhileThePromptIsOpen() {
    MemoryReceiptFields fields;
    fillTypicalReceipt(fields);
    ScriptedPrinterDialog dialog;
    ScriptedClient client;
    client.reachAnswer.reset(); // never answers
    ScriptedPrompt prompt;
    prompt.hold = true;
    prompt.script = {cups::PasswordAnswer{u"kassa"_s, "hemligt"}};
    cups::Credentials credentials(prompt);
    ReceiptPrinting printing(fields, WindowCaptions, dialog, nullptr, &client);
    printing.setCredentials(&credentials);
    const auto limit = 20ms;
    printing.setLimits(limit, 1s, 10ms);
    std::optional<ReceiptPrinting::Result> result;
    printing.setFinishedHandler([&](const ReceiptPrinting::Result &r) { result = r; });

    QVERIFY(printing.start());
    // libcups asks on the exchange's worker, as the scheduler's 401 arrives.
    const int connection = 0;
    std::thread worker([&] {
        static_cast<void>(
            credentials.obtain(&connection, {u"kassa"_s, u"localhost"_s, {}, false}, u"/"_s));
    });
    QTRY_VERIFY(prompt.isOpen());
    // The run's own deadline is the limit and a margin of 150 ms: it passes three times
    // over while the prompt is open, and the run goes on waiting.
    QElapsedTimer open;
    open.start();
    QTest::qWait(3 * (20 + 150));
    QVERIFY(!result);
    QCOMPARE(printing.step(), ReceiptPrinting::Step::Asking);
    QCOMPARE(client.abandoned, 0);

    QElapsedTimer answered;
    prompt.answerOpen();
    answered.start();
    worker.join();
    QTRY_VERIFY(result);
    // The whole limit again from the answer, not what was left of it when it opened, and
    // as often as the scheduler checks that answer (libcups sends it twice), and the margin.
    QVERIFY2(answered.elapsed() >= 2 * 20 + 150, qPrintable(QString::number(answered.elapsed())));
    QCOMPARE(result->outcome, ReceiptPrinting::Outcome::Failed);
    QCOMPARE(result->report->reason, PrintReason::NoAnswer);
    QCOMPARE(client.abandoned, 1);
}

QTEST_MAIN(TestPasswordLimit)
#include "tst_password_limit.moc"
