// A print runs beside the person at the keyboard: nothing that a print shows or
// reports takes the focus or a key, no event of the person's (Enter, minimising, a
// check's message box) gives a print up or holds it past its limit, a print system
// that never answers is answered for by the run's own deadline, and a report on an
// earlier print never lands inside a later one.
//
// The rows that print to a queue need the private scheduler of tests/e2e/with-cups.sh
// (tst_print_beside_cups); the others run anywhere, against a print system played by
// the test (ScriptedClient).
#include "printmessages.h"
#include "printnotice.h"
#include "scriptedclient.h"
#include "typicalreceipt.h"
#include "windowfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zelvur;
using namespace zelvur::testsupport;

namespace {

// What the table of print messages tells of a print on `queue` (or on nothing yet).
Message told(PrintReason reason, const QString &queue = {}) {
    const PrintMessage message = printMessage({reason, queue, {}, {}, {}, false, {}});
    return {message.prompt, message.title};
}

// The user who chooses the queue `queue` and confirms.
ScriptedPrinterDialog::Answer acceptQueue(const QString &queue) {
    return [queue](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(queue);
        return printer.printerName() == queue;
    };
}

// The typing of one row, in steps: text typed at the focus, or a key pressed.
struct Keys {
    QString text;
    Qt::Key key = Qt::Key_unknown;
};

void play(const Fixture &f, const QList<Keys> &keys) {
    for (const Keys &step : keys) {
        if (!step.text.isEmpty())
            f.type(step.text);
        if (step.key != Qt::Key_unknown)
            f.press(step.key);
    }
}

// Calls `shown` once, as the widget it watches is shown: within the show itself, so
// before any timer that falls due later, at whatever load.
class OnShow final : public QObject {
public:
    OnShow(QWidget *widget, std::function<void()> shown)
        : m_widget(widget)
        , m_shown(std::move(shown)) {
        widget->installEventFilter(this);
    }
    ~OnShow() override { m_widget->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_widget && event->type() == QEvent::Show && m_shown)
            std::exchange(m_shown, {})();
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void()> m_shown;
};

// The wait note of the suite's prints: soon, so that a case need not wait as long as a
// person would before the note shows.
constexpr auto WaitNoteDelay = 50ms;

} // namespace

class PrintBesideTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_queue = qEnvironmentVariable("ZELVUR_CUPS_QUEUE");

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void typingGoesOnThroughAReport_data();
    void typingGoesOnThroughAReport();
    void onePrintIsOneJob();
    void eventsOfThePersonDoNotEndAWait_data();
    void eventsOfThePersonDoNotEndAWait();
    void checkBoxDuringTheWait();
    void silentPrintSystemIsAnsweredByTheDeadline_data();
    void silentPrintSystemIsAnsweredByTheDeadline();
    void silenceAfterTheDialogEndsWithinOneLimit();
    void earlierReportWaitsForTheLaterPrint();
    void unconfirmedDocumentIsFollowed();
};

// The person types on while the report on a paused queue arrives: every key goes
// where it would have gone without the report, and the Enter path computes on.
void PrintBesideTest::typingGoesOnThroughAReport_data() {
    QTest::addColumn<QString>("start");      // the field the person clicks into
    QTest::addColumn<QList<Keys>>("before"); // typed before the report shows
    QTest::addColumn<QList<Keys>>("after");  // typed after it shows
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("focus");

    QTest::newRow("mid-word") << u"Text1"_s << QList<Keys>{{u"Nya Handeln AB oc"_s}}
                              << QList<Keys>{{u"h Co"_s}}
                              << QStringList{u"Text1=Nya Handeln AB och Co"_s} << u"Text1"_s;
    QTest::newRow("mid Enter path")
        << u"Text1"_s << QList<Keys>{{u"Nya"_s}}
        << QList<Keys>{{{}, Qt::Key_Return}, {u"Gatan 1"_s}}
        << QStringList{u"Text1=Nya"_s, u"Text2=Gatan 1"_s} << u"Text2"_s;
    QTest::newRow("on a price") << u"txtSpec(0)"_s
                                << QList<Keys>{{u"Skruv"_s, Qt::Key_Return},
                                               {u"2"_s, Qt::Key_Return},
                                               {u"100"_s}}
                                << QList<Keys>{{{}, Qt::Key_Return}, {u"Spik"_s, Qt::Key_Return}}
                                << QStringList{u"txtSpec(0)=Skruv"_s, u"txtAnt(0)=2"_s,
                                               u"txtPris(0)=100"_s, u"txtSumma(0)=200"_s,
                                               u"txtSpec(1)=Spik"_s}
                                << u"txtAnt(1)"_s;
}

void PrintBesideTest::typingGoesOnThroughAReport() {
    QFETCH(QString, start);
    QFETCH(QList<Keys>, before);
    QFETCH(QList<Keys>, after);
    QFETCH(QStringList, expected);
    QFETCH(QString, focus);
    if (m_queue.isEmpty())
        QSKIP("needs the private CUPS scheduler of tests/e2e/with-cups.sh");

    Fixture f({.printing = true});
    QVERIFY(f.ok);
    f.printing->printing().setLimits(2s, 20s, 100ms, 200ms);
    f.fillCheckedFields();
    for (const QString &setting : expected)
        f.set(splitSetting(setting).first, QString());

    QVERIFY(runTool(u"cupsdisable"_s, {m_queue}));
    const auto enable =
        qScopeGuard([this] { static_cast<void>(runTool(u"cupsenable"_s, {m_queue})); });
    f.dialog.answer = acceptQueue(m_queue);
    QVERIFY(f.clickPrint());
    QVERIFY(!f.printing->notice().showsReport());

    f.click(start);
    play(f, before);
    const QWidget *typingInto = QApplication::focusWidget();
    QTRY_VERIFY_WITH_TIMEOUT(f.printing->notice().showsReport(), 10000);
    QCOMPARE(QApplication::focusWidget(), typingInto);
    play(f, after);

    for (const QString &setting : expected) {
        const auto [name, text] = splitSetting(setting);
        QCOMPARE(f.text(name), text);
    }
    QCOMPARE(f.focus(), focus);
    QVERIFY(f.recorder.isEmpty());
    QCOMPARE(f.reports.size(), 1);
    QCOMPARE(f.reports.first().title, told(PrintReason::JobWaitsInStoppedQueue).title);
    QVERIFY(f.printing->notice().showsReport()); // still readable
}

// The report comes while the person has clicked into the number and types on to the
// next field: nothing of it reaches the print button, so one print stays one job.
void PrintBesideTest::onePrintIsOneJob() {
    if (m_queue.isEmpty())
        QSKIP("needs the private CUPS scheduler of tests/e2e/with-cups.sh");
    Fixture f({.printing = true});
    QVERIFY(f.ok);
    f.printing->printing().setLimits(2s, 20s, 100ms, 200ms);
    QVERIFY(typeReceipt(*f.window));
    QVERIFY(runTool(u"cupsdisable"_s, {m_queue}));
    const auto enable =
        qScopeGuard([this] { static_cast<void>(runTool(u"cupsenable"_s, {m_queue})); });
    const QSet<QString> jobsBefore = cupsJobIds(u"all"_s);
    f.dialog.answer = acceptQueue(m_queue);
    QVERIFY(f.clickPrint());

    f.set(u"Text4"_s, QString());
    f.click(u"Text4"_s);
    f.type(u"10"_s);
    QTRY_VERIFY_WITH_TIMEOUT(f.printing->notice().showsReport(), 10000);
    f.type(u"43"_s);
    f.press(Qt::Key_Return);
    QVERIFY(f.enterText(u"Nya Handeln AB"_s, Entry::Typed));
    f.press(Qt::Key_Return);

    QCOMPARE(f.text(u"Text4"_s), u"1043"_s);
    QCOMPARE(f.text(u"Text1"_s), u"Nya Handeln AB"_s);
    QCOMPARE(f.focus(), u"Text2"_s);
    QCOMPARE(f.dialog.shown, 1);
    QCOMPARE((cupsJobIds(u"all"_s) - jobsBefore).size(), 1);
}

// Minimising and restoring the window, Enter held down, and moving the window while
// the print waits: the print goes on to its dialog and prints.
void PrintBesideTest::eventsOfThePersonDoNotEndAWait_data() {
    QTest::addColumn<QString>("event");
    QTest::newRow("minimise and restore") << u"minimise"_s;
    QTest::newRow("Enter held down") << u"enter"_s;
    QTest::newRow("window moved") << u"move"_s;
}

void PrintBesideTest::eventsOfThePersonDoNotEndAWait() {
    QFETCH(QString, event);
    ScriptedClient client;
    // Later than the wait note, whose show does the person's event: the answer comes
    // after the event at any load, the two being timers of the same loop.
    client.delay = 2 * WaitNoteDelay;
    Fixture f({.printing = true, .client = &client});
    QVERIFY(f.ok);
    f.printing->setWaitNoteDelay(WaitNoteDelay);
    f.printing->printing().setLimits(3s, 20s, 100ms);
    f.fillCheckedFields();
    const QString path = m_dir.filePath(event + u".pdf"_s);
    f.dialog.answer = ScriptedPrinterDialog::acceptPdf(path);

    bool noteShown = false;
    bool waitedThroughTheEvent = false;
    bool focusStayed = true;
    QWidget *focused = nullptr;
    const OnShow onNote(&f.printing->notice(), [&] {
        noteShown = f.printing->notice().showsWait();
        focused = QApplication::focusWidget();
        if (event == u"minimise") {
            f.window->showMinimized(); // restored once the print is over
        } else if (event == u"enter") {
            for (int i = 0; i < 5; ++i) {
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, {}, i > 0);
                QApplication::sendEvent(QApplication::focusWidget(), &down);
            }
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &up);
        } else {
            f.window->move(f.window->pos() + QPoint(40, 30));
        }
        waitedThroughTheEvent = f.printing->printing().step() == ReceiptPrinting::Step::Asking;
        if (event != u"minimise")
            focusStayed = QApplication::focusWidget() == focused;
    });
    QVERIFY(f.clickPrint());
    if (event == u"minimise") {
        QVERIFY(f.window->isMinimized());
        f.window->showNormal();
    }

    QVERIFY(noteShown);
    QVERIFY(waitedThroughTheEvent);
    QVERIFY(focusStayed);
    QCOMPARE(QApplication::focusWidget(), focused);
    QCOMPARE(client.reaches, 1);
    QCOMPARE(f.dialog.shown, 1);
    QCOMPARE(pdfPageCount(path), 1);
    QCOMPARE(f.reports, QList<Message>());
    QVERIFY(!f.printing->notice().isVisible());
}

// A check's message box opens while the print system is asked: the answer is taken
// when it comes, not when the box closes, and the dialog waits for the box.
void PrintBesideTest::checkBoxDuringTheWait() {
    ScriptedClient client;
    client.delay = 50ms; // after the box has opened: both are timers of the same loop
    QtMessageBoxes boxes;
    Fixture f({.boxes = &boxes, .printing = true, .client = &client});
    QVERIFY(f.ok);
    f.printing->printing().setLimits(2s, 20s, 100ms);
    const QString path = m_dir.filePath(u"box.pdf"_s);
    f.dialog.answer = ScriptedPrinterDialog::acceptPdf(path);

    // Out of the number first, which must then be empty again.
    f.set(u"Text4"_s, u"1"_s);
    f.click(u"Text1"_s);
    f.set(u"Text4"_s, QString());

    bool askedWhileTheBoxWasOpen = false;
    int dialogsInBox = -1;
    int readsAfterTheAnswer = 0;
    ReceiptPrinting::Step stepInBox = ReceiptPrinting::Step::Idle;
    // Text4 empty: leaving it for Text1 opens the number check's box.
    QTimer::singleShot(0, f.window.get(), [&] {
        f.click(u"Text4"_s);
        f.click(u"Text1"_s);
    });
    ModalWatch watch([&](QWidget *modal) {
        if (!qobject_cast<QMessageBox *>(modal))
            return false;
        stepInBox = f.printing->printing().step();
        if (stepInBox == ReceiptPrinting::Step::Asking)
            return false; // the print system has not answered yet
        askedWhileTheBoxWasOpen = true;
        dialogsInBox = f.dialog.shown;
        // The person reads the box on for a while after the answer: the dialog
        // waits for it through several of the run's looks.
        if (++readsAfterTheAnswer < 8)
            return false;
        qobject_cast<QMessageBox *>(modal)->accept();
        return true;
    });
    QTest::mouseClick(f.window->printButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.printing->printing().running(), 10000);

    QVERIFY(askedWhileTheBoxWasOpen); // the answer was taken when it came
    QCOMPARE(stepInBox, ReceiptPrinting::Step::Dialog);
    QCOMPARE(dialogsInBox, 0); // and the dialog waited for the box
    QCOMPARE(f.dialog.shown, 1);
    QCOMPARE(pdfPageCount(path), 1);
    QCOMPARE(f.focus(), u"Text4"_s); // where the check put it
    QCOMPARE(f.reports, QList<Message>());
}

// A print system, or a worker, that never answers: the run's own deadline answers
// within the limit, and "Avbryt" or closing the window ends the wait at once.
void PrintBesideTest::silentPrintSystemIsAnsweredByTheDeadline_data() {
    QTest::addColumn<QString>("end");
    QTest::newRow("the limit") << QString();
    QTest::newRow("Avbryt") << u"Avbryt"_s;
    QTest::newRow("Avsluta") << u"Avsluta"_s;
}

void PrintBesideTest::silentPrintSystemIsAnsweredByTheDeadline() {
    QFETCH(QString, end);
    // A short limit for the run that waits for it; a long one for the runs that the
    // person ends, so that their end can only be the person's.
    const auto limit = end.isEmpty() ? 100ms : 20000ms;
    ScriptedClient client;
    client.reachAnswer.reset();
    Fixture f({.printing = true, .client = &client});
    QVERIFY(f.ok);
    f.printing->setWaitNoteDelay(WaitNoteDelay);
    f.printing->printing().setLimits(limit, 20s, 100ms);
    f.fillCheckedFields();

    bool endedAtOnce = false;
    QTimer press;
    if (!end.isEmpty()) {
        // As soon as the wait shows.
        press.setInterval(5);
        QObject::connect(&press, &QTimer::timeout, f.window.get(), [&] {
            if (!f.printing->notice().showsWait())
                return;
            press.stop();
            QPushButton *button = end == u"Avbryt"_s
                                      ? f.printing->notice().button()
                                      : qobject_cast<QPushButton *>(f.window->control(u"Command2"));
            QTest::mouseClick(button, Qt::LeftButton);
            endedAtOnce = !f.printing->printing().running();
        });
        press.start();
    }
    // Two and a half times the limit, counted from the wait note, which shows after the
    // run's deadline has started: that deadline (the limit and a margin of its own)
    // answers before, at whatever load; one of twice the limit would not.
    bool pastTheLimit = false;
    const OnShow onNote(&f.printing->notice(), [&] {
        QTimer::singleShot(limit * 5 / 2, f.window.get(), [&] { pastTheLimit = true; });
    });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(f.clickPrint());
    const qint64 waited = clock.elapsed();

    QCOMPARE(f.dialog.shown, 0);
    QCOMPARE(client.open(), 0); // the exchange was left behind, not waited for
    QCOMPARE(client.abandoned, 1);
    QVERIFY(f.recorder.isEmpty());
    if (end.isEmpty()) {
        QVERIFY2(waited >= limit.count(), qPrintable(QString::number(waited)));
        QVERIFY2(!pastTheLimit, qPrintable(QString::number(waited)));
        const Message silent = told(PrintReason::NoAnswer);
        QCOMPARE(f.reports, QList<Message>{silent});
    } else {
        QVERIFY(endedAtOnce); // within the click
        QCOMPARE(f.reports, QList<Message>());
        QCOMPARE(f.window->isVisible(), end == u"Avbryt"_s);
    }
}

// A print system that answers before the dialog and falls silent after it: the
// subscription to its events and the handover share one limit, so the print ends
// within one limit, not two, and says that the print system does not answer.
void PrintBesideTest::silenceAfterTheDialogEndsWithinOneLimit() {
    if (m_queue.isEmpty())
        QSKIP("needs the private CUPS scheduler of tests/e2e/with-cups.sh");
    const auto limit = 400ms;
    ScriptedClient client;
    // The subscription found silent by the client just inside the limit, and the job's
    // handover never answered.
    client.delay = limit * 3 / 4;
    client.subscriptionAnswer = cups::Subscription{cups::Failure::Silent};
    client.handoverAnswer.reset();
    Fixture f({.printing = true, .client = &client});
    QVERIFY(f.ok);
    f.printing->printing().setLimits(limit, 20s, 100ms);
    f.fillCheckedFields();
    // The run's deadline is the limit and a small margin from the handover's start; a
    // second limit for the job after a silent subscription would end past this timer,
    // started with the dialog's answer (just before the handover), at any load.
    bool pastOneLimit = false;
    QTimer pastOne;
    pastOne.setSingleShot(true);
    QObject::connect(&pastOne, &QTimer::timeout, [&] { pastOneLimit = true; });
    f.dialog.answer = [&, accept = acceptQueue(m_queue)](QPrinter &printer) {
        pastOne.start(limit * 7 / 4);
        return accept(printer);
    };
    QVERIFY(f.clickPrint());

    QCOMPARE(f.dialog.shown, 1);
    QVERIFY(!pastOneLimit);
    QCOMPARE(f.reports.size(), 1);
    QCOMPARE(f.reports.first(), told(PrintReason::NoAnswer, m_queue));
}

// The first print's job is reported while the second print waits for the print
// system: the report shows only once the second print is over.
void PrintBesideTest::earlierReportWaitsForTheLaterPrint() {
    if (m_queue.isEmpty())
        QSKIP("needs the private CUPS scheduler of tests/e2e/with-cups.sh");
    ScriptedClient client;
    client.handoverAnswer = cups::Handover{41, {}, {}, {}};
    client.jobsDelay = 0ms;
    cups::JobStatus stopped;
    stopped.state = cups::JobStatus::State::Waiting;
    stopped.reasons = {u"printer-stopped"_s};
    client.jobsAnswer = [stopped](const QList<int> &ids) {
        cups::JobsAnswer answer;
        for (int id : ids)
            answer.jobs.insert(id, stopped);
        return answer;
    };
    Fixture f({.printing = true, .client = &client});
    QVERIFY(f.ok);
    f.printing->printing().setLimits(3s, 20s, 600ms);
    f.fillCheckedFields();
    f.dialog.answer = acceptQueue(m_queue);
    QVERIFY(f.clickPrint());
    QCOMPARE(client.submitted.size(), 1);

    // The second print: the print system does not answer, and the person gives the
    // print up ("Avbryt") once the report on the first print has come.
    client.delay = 60s;
    f.printing->setWaitNoteDelay(WaitNoteDelay);
    bool shownDuringTheWait = false;
    bool reportCameDuringTheWait = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool running = f.printing->printing().running();
        shownDuringTheWait |= running && f.printing->notice().showsReport();
        if (!running || f.reports.isEmpty())
            return;
        reportCameDuringTheWait = true;
        poll.stop();
        if (f.printing->notice().showsWait())
            QTest::mouseClick(f.printing->notice().button(), Qt::LeftButton);
        else
            f.printing->printing().cancel(); // the notice shows something else: failed below
    });
    poll.start(20);
    QVERIFY(f.clickPrint());
    poll.stop();

    QVERIFY(reportCameDuringTheWait);
    QVERIFY(!shownDuringTheWait);
    QCOMPARE(f.dialog.shown, 1);
    QTRY_VERIFY(f.printing->notice().showsReport());
    QCOMPARE(f.printing->notice().title(), told(PrintReason::JobWaitsInStoppedQueue).title);
}

// The print system made the job and then did not confirm its document: the person is
// told that the receipt may not print, and told again once it has.
void PrintBesideTest::unconfirmedDocumentIsFollowed() {
    if (m_queue.isEmpty())
        QSKIP("needs the private CUPS scheduler of tests/e2e/with-cups.sh");
    ScriptedClient client;
    client.handoverAnswer = cups::Handover{58, cups::Failure::Silent, PrintReason::NoAnswer, {}};
    int polls = 0;
    client.jobsAnswer = [&polls](const QList<int> &ids) {
        cups::JobsAnswer answer;
        cups::JobStatus status;
        status.state =
            ++polls < 3 ? cups::JobStatus::State::Waiting : cups::JobStatus::State::Printed;
        for (int id : ids)
            answer.jobs.insert(id, status);
        return answer;
    };
    Fixture f({.printing = true, .client = &client});
    QVERIFY(f.ok);
    f.printing->printing().setLimits(2s, 20s, 50ms, 100ms);
    f.fillCheckedFields();
    f.dialog.answer = acceptQueue(m_queue);
    QVERIFY(f.clickPrint());

    QCOMPARE(client.submitted.size(), 1);
    QCOMPARE(f.printing->printing().jobsFollowed(), 1);
    QTRY_COMPARE(f.reports.size(), 2);
    QCOMPARE(f.reports.first().title, told(PrintReason::Unconfirmed, m_queue).title);
    QVERIFY2(f.reports.first().prompt.contains(m_queue), qPrintable(f.reports.first().prompt));
    QCOMPARE(f.reports.last(), told(PrintReason::JobPrintedAfterAll, m_queue));
    QCOMPARE(f.printing->printing().jobsFollowed(), 0);
    // The newer report on the same job replaces the older one at once, without "Stäng".
    QCOMPARE(f.printing->notice().title(), u"Kvittot är utskrivet"_s);
    QVERIFY(f.recorder.isEmpty());
}

QTEST_MAIN(PrintBesideTest)
#include "tst_print_beside.moc"
