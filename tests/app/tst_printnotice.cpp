// The print notice in the real receipt window: typing, the Enter path and clicks go
// on exactly as without it while a report or the wait shows, changes or goes; its
// button is the last Tab stop while it shows; "Avbryt" and "Stäng" by the mouse and
// by the keyboard; where it lies over the window; what a screen reader is told.

#include "printnotice.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

namespace {

const QString WaitingTitle = u"Kvittot väntar i kön"_s;
const QString StoppedQueue =
    u"Kvittot väntar i kön på skrivaren Kontorsskrivaren_2, som är stoppad (papperstrassel). Det "
    u"skrivs ut först när skrivaren startas igen!!!"_s;
const QString NotPrintedTitle = u"Utskrift misslyckades"_s;
const QString Cancelled =
    u"Kvittot skrevs inte ut på skrivaren Kassan. Skrivaren avbröt utskriften!!!"_s;

// What a step of a script does to the notice; the other steps are the person's.
bool isNoticeStep(const QString &step) {
    return step == u"report" || step == u"other report" || step == u"wait" || step == u"dismiss";
}

// Does the notice step `step` to `notice`; a wait's "Avbryt" calls `cancel`.
void apply(
    PrintNotice &notice, const QString &step, const std::function<void()> &cancel = [] {}) {
    if (step == u"report")
        notice.showReport(WaitingTitle, StoppedQueue);
    else if (step == u"other report")
        notice.showReport(NotPrintedTitle, Cancelled);
    else if (step == u"wait")
        notice.showWait(cancel);
    else
        notice.dismiss();
}

struct Run {
    QHash<QString, QString> texts;
    QStringList focusTrail; // the focused control after each of the person's steps
    QStringList boxes;
    QStringList faults;
};

// Plays `steps` on a fresh window: "type:TEXT", "key:Return", "click:NAME" as the
// person does them, and, with a notice, "report", "other report", "wait" and
// "dismiss" on it. A notice step that moves the focus is a fault.
Run play(const QStringList &steps, bool withNotice) {
    Run run;
    Fixture f;
    if (!f.ok) {
        run.faults << u"the window did not become active"_s;
        return run;
    }
    f.fillCheckedFields();
    PrintNotice notice(f.window.get());
    for (const QString &step : steps) {
        if (isNoticeStep(step)) {
            if (!withNotice)
                continue;
            QWidget *before = QApplication::focusWidget();
            apply(notice, step);
            QCoreApplication::processEvents();
            if (QApplication::focusWidget() != before)
                run.faults << u"the focus moved on %1"_s.arg(step);
            continue;
        }
        if (step.startsWith(u"type:"))
            f.type(step.mid(5));
        else if (step == u"key:Return")
            f.press(Qt::Key_Return);
        else if (step == u"key:Tab")
            f.press(Qt::Key_Tab);
        else if (step.startsWith(u"click:"))
            f.click(step.mid(6));
        else
            run.faults << u"unknown step "_s + step;
        run.focusTrail << f.focus();
    }
    run.texts = f.snapshot();
    run.boxes = f.recorder.withFocus();
    return run;
}

// The Tab stops from the focused control on, `count` presses of `key`.
QStringList walk(Fixture &f, const PrintNotice *notice, Qt::Key key, int count) {
    QStringList stops;
    for (int i = 0; i < count; ++i) {
        f.press(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *focus = QApplication::focusWidget();
        stops << (notice && focus == notice->button() ? u"notice"_s : f.focus());
    }
    return stops;
}

} // namespace

class TestPrintNotice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typingGoesOn_data();
    void typingGoesOn();
    void tabChain_data();
    void tabChain();
    void button_data();
    void button();
    void contents_data();
    void contents();
    void coversNoControl_data();
    void coversNoControl();
    void screenReader_data();
    void screenReader();
};

void TestPrintNotice::typingGoesOn_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("a report mid-word")
        << QStringList{u"click:Text1"_s, u"type:Nya Handeln AB o"_s, u"report"_s, u"type:ch Co"_s};
    QTest::newRow("a report mid Enter path")
        << QStringList{u"click:Text1"_s,  u"type:Nya"_s,     u"report"_s,     u"key:Return"_s,
                       u"type:Gatan 1"_s, u"other report"_s, u"key:Return"_s, u"type:123 45"_s};
    QTest::newRow("a report on a price, then the line sum")
        << QStringList{u"click:txtPris(0)"_s, u"type:100"_s,  u"report"_s,
                       u"key:Return"_s,       u"type:Spik"_s, u"key:Return"_s};
    QTest::newRow("replaced, then dismissed while typing") << QStringList{
        u"click:Text4"_s, u"type:10"_s, u"report"_s, u"type:4"_s,     u"other report"_s,
        u"type:3"_s,      u"dismiss"_s, u"type: "_s, u"key:Return"_s, u"type:Anna"_s};
    QTest::newRow("the wait, then a report, clicks between")
        << QStringList{u"click:Text45"_s, u"wait"_s,          u"type:Anna Ek"_s, u"click:Text46"_s,
                       u"report"_s,       u"type:Bjorkv 3"_s, u"key:Tab"_s,      u"type:543"_s};
}

// Every key and click lands where it would without the notice, and nothing the notice
// does moves the focus.
void TestPrintNotice::typingGoesOn() {
    QFETCH(QStringList, steps);
    const Run without = play(steps, false);
    QCOMPARE(without.faults, QStringList());
    const Run with = play(steps, true);
    QCOMPARE(with.faults, QStringList());
    QCOMPARE(with.focusTrail, without.focusTrail);
    QCOMPARE(with.texts, without.texts);
    QCOMPARE(with.boxes, without.boxes);
}

void TestPrintNotice::tabChain_data() {
    QTest::addColumn<QStringList>("notice");
    QTest::addColumn<bool>("shows");
    QTest::newRow("never shown") << QStringList{} << false;
    QTest::newRow("a report") << QStringList{u"report"_s} << true;
    QTest::newRow("the wait") << QStringList{u"wait"_s} << true;
    QTest::newRow("a report replaced") << QStringList{u"report"_s, u"other report"_s} << true;
    QTest::newRow("the wait, then a report") << QStringList{u"wait"_s, u"report"_s} << true;
    QTest::newRow("dismissed") << QStringList{u"report"_s, u"dismiss"_s} << false;
    QTest::newRow("dismissed, shown again")
        << QStringList{u"report"_s, u"dismiss"_s, u"wait"_s} << true;
}

// Without the notice the chain is the window's own; while the notice shows, its button
// comes once, after the last control and before the chain wraps, both ways.
void TestPrintNotice::tabChain() {
    QFETCH(QStringList, notice);
    QFETCH(bool, shows);

    QStringList chain;
    {
        Fixture f;
        QVERIFY(f.ok);
        f.fillCheckedFields();
        chain = walk(f, nullptr, Qt::Key_Tab, 60);
        const qsizetype wrap = chain.indexOf(u"Text4"_s);
        QVERIFY(wrap > 0);
        chain = chain.mid(0, wrap + 1); // up to Text4 again
    }
    QStringList forward = chain;
    if (shows)
        forward.insert(forward.size() - 1, u"notice"_s);
    QStringList backward;
    for (qsizetype i = forward.size() - 2; i >= 0; --i)
        backward << forward[i];
    backward << u"Text4"_s;

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    PrintNotice printNotice(f.window.get());
    for (const QString &step : notice)
        apply(printNotice, step);
    QCOMPARE(f.focus(), u"Text4"_s);
    QCOMPARE(walk(f, &printNotice, Qt::Key_Tab, int(forward.size())), forward);
    QCOMPARE(walk(f, &printNotice, Qt::Key_Backtab, int(backward.size())), backward);
    QCOMPARE(f.recorder.withFocus(), QStringList());
}

void TestPrintNotice::button_data() {
    QTest::addColumn<bool>("wait");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("from"); // where the focus is before, and after
    for (const bool wait : {true, false}) {
        const char *what = wait ? "Avbryt" : "Stäng";
        QTest::addRow("%s, clicked from a field", what) << wait << u"click"_s << u"Text1"_s;
        QTest::addRow("%s, clicked from a button", what) << wait << u"click"_s << u"Command1"_s;
        QTest::addRow("%s, Tab and Space", what) << wait << u"Space"_s << u"Command2"_s;
        QTest::addRow("%s, Shift+Tab and Space", what) << wait << u"Space"_s << u"Text4"_s;
        QTest::addRow("%s, Tab and Enter", what) << wait << u"Return"_s << u"Command2"_s;
        QTest::addRow("%s, Shift+Tab and Enter", what) << wait << u"Return"_s << u"Text4"_s;
    }
}

// The button hides the notice (and "Avbryt" gives the wait up, once); the focus never
// leaves the control by a click, and goes back to it after the keyboard went to the
// button. Enter on the button is no Enter of a field.
void TestPrintNotice::button() {
    QFETCH(bool, wait);
    QFETCH(QString, how);
    QFETCH(QString, from);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    const QHash<QString, QString> texts = f.snapshot();
    PrintNotice notice(f.window.get());
    int cancels = 0;
    if (wait)
        notice.showWait([&cancels] { ++cancels; });
    else
        notice.showReport(WaitingTitle, StoppedQueue);
    QCOMPARE(notice.button()->text(), wait ? u"Avbryt"_s : u"Stäng"_s);

    QWidget *start = f.at(from);
    QVERIFY(start);
    start->setFocus(Qt::OtherFocusReason);
    QCOMPARE(f.focus(), from);

    if (how == u"click") {
        QTest::mousePress(notice.button(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), start);
        QTest::mouseRelease(notice.button(), Qt::LeftButton);
    } else {
        f.press(from == u"Text4" ? Qt::Key_Backtab : Qt::Key_Tab,
                from == u"Text4" ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget(), notice.button());
        f.press(how == u"Space" ? Qt::Key_Space : Qt::Key_Return);
    }
    QVERIFY(notice.isHidden());
    QVERIFY(!notice.showsWait());
    QVERIFY(!notice.showsReport());
    QCOMPARE(cancels, wait ? 1 : 0);
    QCOMPARE(f.focus(), from);
    QCOMPARE(f.snapshot(), texts);
    QCOMPARE(f.recorder.withFocus(), QStringList());

    // Shown again, the notice holds no callback of the earlier wait.
    notice.showReport(NotPrintedTitle, Cancelled);
    QTest::mouseClick(notice.button(), Qt::LeftButton);
    QCOMPARE(cancels, wait ? 1 : 0);
    QCOMPARE(f.focus(), from);
}

void TestPrintNotice::contents_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shows"); // "wait", "report" or "nothing"
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("a report") << QStringList{u"report"_s} << u"report"_s << WaitingTitle
                              << StoppedQueue;
    QTest::newRow("the wait") << QStringList{u"wait"_s} << u"wait"_s << PrintNotice::WaitText
                              << QString();
    QTest::newRow("a second report replaces the first")
        << QStringList{u"report"_s, u"other report"_s} << u"report"_s << NotPrintedTitle
        << Cancelled;
    QTest::newRow("a report replaces the wait")
        << QStringList{u"wait"_s, u"other report"_s} << u"report"_s << NotPrintedTitle << Cancelled;
    QTest::newRow("the wait replaces a report")
        << QStringList{u"report"_s, u"wait"_s} << u"wait"_s << PrintNotice::WaitText << QString();
    QTest::newRow("dismissed") << QStringList{u"report"_s, u"dismiss"_s} << u"nothing"_s
                               << QString() << QString();
    QTest::newRow("never shown") << QStringList{} << u"nothing"_s << QString() << QString();
}

// What the notice says, shows and hands to assistive technology.
void TestPrintNotice::contents() {
    QFETCH(QStringList, steps);
    QFETCH(QString, shows);
    QFETCH(QString, title);
    QFETCH(QString, prompt);

    Fixture f;
    QVERIFY(f.ok);
    PrintNotice notice(f.window.get());
    int cancels = 0;
    for (const QString &step : steps)
        apply(notice, step, [&cancels] { ++cancels; });
    QCOMPARE(notice.showsWait(), shows == u"wait");
    QCOMPARE(notice.showsReport(), shows == u"report");
    QCOMPARE(notice.isVisible(), shows != u"nothing");
    QCOMPARE(notice.title(), title);
    QCOMPARE(notice.prompt(), prompt);
    QCOMPARE(cancels, 0);
    if (shows == u"nothing")
        return;
    QCOMPARE(notice.button()->text(), shows == u"wait" ? u"Avbryt"_s : u"Stäng"_s);
    QCOMPARE(notice.accessibleName(), title);
    QCOMPARE(notice.accessibleDescription(), QString());
    // Everything it says is on show, the title in bold.
    const QList<QLabel *> labels = notice.findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QTextDocument shown;
    shown.setHtml(labels.first()->text());
    QVERIFY2(shown.toPlainText().contains(title), qPrintable(shown.toPlainText()));
    QVERIFY2(shown.toPlainText().contains(prompt), qPrintable(shown.toPlainText()));
    QTextCursor titleAt = shown.find(title);
    QVERIFY(!titleAt.isNull());
    QCOMPARE(titleAt.charFormat().fontWeight(), int(QFont::Bold));
    QVERIFY(labels.first()->geometry().height() >=
            labels.first()->heightForWidth(labels.first()->width()));
}

void TestPrintNotice::coversNoControl_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("whole"); // the whole prompt is on show
    QTest::newRow("the wait") << QString() << QString() << true;
    QTest::newRow("stopped queue") << WaitingTitle << StoppedQueue << true;
    QTest::newRow("cancelled by the printer") << NotPrintedTitle << Cancelled << true;
    QTest::newRow("not followed")
        << u"Utskriften kunde inte följas"_s
        << u"Det gick inte att få veta om kvittot skrevs ut på skrivaren Kontorsskrivaren_2. "
           u"Utskriftssystemet svarar inte!!!"_s
        << true;
    QTest::newRow("the printer's own long message")
        << NotPrintedTitle
        << u"Kvittot skrevs inte ut på skrivaren Kontorsskrivaren_2: "_s +
               QStringList(12, u"Pappersfacket är tomt och luckan står öppen."_s).join(u' ') +
               u"!!!"_s
        << false;
}

// The notice lies over the heading only: it covers no other control of the window,
// at most the captions of the frames below for a text too long for the strip (which
// then ends in "…" and is whole in the tooltip), and is drawn above the heading.
void TestPrintNotice::coversNoControl() {
    QFETCH(QString, title);
    QFETCH(QString, prompt);
    QFETCH(bool, whole);

    Fixture f;
    QVERIFY(f.ok);
    PrintNotice notice(f.window.get());
    if (title.isEmpty())
        notice.showWait([] {});
    else
        notice.showReport(title, prompt);
    const QRect area = notice.geometry();
    QVERIFY(f.window->rect().contains(area));

    QWidget *heading = f.at(u"ZELVUR"_s);
    QVERIFY(heading);
    const QRect headingArea(heading->mapTo(f.window.get(), QPoint()), heading->size());
    QVERIFY(area.intersects(headingArea));
    const QWidget *onTop = f.window->childAt(headingArea.center());
    QVERIFY(onTop == &notice || notice.isAncestorOf(onTop));

    const QList<QWidget *> all = f.window->findChildren<QWidget *>();
    int controls = 0;
    for (QWidget *w : all) {
        if (controlOf(*f.window, w) != w || w == heading)
            continue;
        ++controls;
        const QRect at(w->mapTo(f.window.get(), QPoint()), w->size());
        const bool frameCaption =
            !whole && w->focusPolicy() == Qt::NoFocus && w->parentWidget() == f.window.get();
        if (frameCaption) {
            // Its caption only: the fields in the frame stay clear.
            for (QWidget *inner : w->findChildren<QWidget *>()) {
                if (controlOf(*f.window, inner) != inner)
                    continue;
                const QRect innerAt(inner->mapTo(f.window.get(), QPoint()), inner->size());
                QVERIFY2(!area.intersects(innerAt), qPrintable(nameOf(inner)));
            }
            continue;
        }
        QVERIFY2(!area.intersects(at), qPrintable(nameOf(w)));
    }
    QVERIFY(controls > 50);

    const QList<QLabel *> labels = notice.findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QTextDocument shown;
    shown.setHtml(labels.first()->text());
    QCOMPARE(shown.toPlainText().contains(prompt), whole);
    // Nothing of what it shows is cut off.
    QVERIFY(labels.first()->height() >= labels.first()->heightForWidth(labels.first()->width()));
    QVERIFY(notice.rect().contains(labels.first()->geometry()));
    if (!whole)
        QVERIFY(shown.toPlainText().endsWith(u'…'));
    if (!prompt.isEmpty())
        QVERIFY(notice.toolTip().contains(prompt));
}

void TestPrintNotice::screenReader_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("showing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("a report") << QStringList{u"report"_s} << true << WaitingTitle << StoppedQueue;
    QTest::newRow("a report replaced")
        << QStringList{u"report"_s, u"other report"_s} << true << NotPrintedTitle << Cancelled;
    QTest::newRow("the wait") << QStringList{u"wait"_s} << true << PrintNotice::WaitText
                              << QString();
    QTest::newRow("a report after the wait")
        << QStringList{u"wait"_s, u"report"_s} << true << WaitingTitle << StoppedQueue;
    QTest::newRow("dismissed") << QStringList{u"report"_s, u"dismiss"_s} << false << WaitingTitle
                               << StoppedQueue;
}

// To assistive technology the notice is a notification (which a screen reader such as
// Orca speaks as it shows: its name, then its labels, then its description) named by
// the title, with no description; its text label is read by the whole prompt alone, so
// that neither the title nor the prompt is spoken twice. Showing it leaves the
// reader's focus on the field.
void TestPrintNotice::screenReader() {
    QFETCH(QStringList, steps);
    QFETCH(bool, showing);
    QFETCH(QString, name);
    QFETCH(QString, text);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    f.click(u"Text1"_s);
    PrintNotice notice(f.window.get());
    for (const QString &step : steps)
        apply(notice, step);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&notice);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Notification);
    QCOMPARE(iface->state().invisible, !showing);
    QVERIFY(!iface->state().focused);
    QVERIFY(!iface->state().focusable);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), QString());
    QStringList labels;
    QAccessibleInterface *button = nullptr;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (child->role() == QAccessible::StaticText)
            labels << child->text(QAccessible::Name);
        else if (child->role() == QAccessible::Button)
            button = child;
    }
    QCOMPARE(labels, QStringList{text.isEmpty() ? name : text});
    QVERIFY(button);
    QVERIFY(!button->state().focused);
    QCOMPARE(f.focus(), u"Text1"_s);
}

QTEST_MAIN(TestPrintNotice)
#include "tst_printnotice.moc"
