// The print notice in the real receipt window: typing, the Enter path, Tab, Escape,
// the combo box and clicks go on exactly as without it while a report or the wait
// shows, changes or goes; its button is no Tab stop; "Avbryt" and "Stäng" by the
// mouse, Escape for a report; the heading's band it keeps to; what a screen reader is
// told; the attention asked for where the window is not active.

#include "desktopnotifier.h"
#include "printmessages.h"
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
const QString WaitText = noticeText(NoticeText::Wait);
const QString Close = noticeText(NoticeText::Close);
const QString Cancel = noticeText(NoticeText::Cancel);
const QString EscapeCloses = noticeText(NoticeText::EscapeCloses);

// The notifications a notice sent, in order.
class RecordingNotifier final : public DesktopNotifier {
public:
    explicit RecordingNotifier(QStringList *sent)
        : m_sent(sent) {}
    void notify(const QString &summary, const QString &body) override {
        *m_sent << summary + u" | "_s + body;
    }

private:
    QStringList *m_sent;
};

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

// The keys of a script's "key:" steps.
const QHash<QString, QKeyCombination> Keys{
    {u"Return"_s, Qt::Key_Return},
    {u"Tab"_s, Qt::Key_Tab},
    {u"Backtab"_s, QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab)},
    {u"Space"_s, Qt::Key_Space},
    {u"Escape"_s, Qt::Key_Escape},
    {u"Down"_s, Qt::Key_Down},
    {u"AltDown"_s, QKeyCombination(Qt::AltModifier, Qt::Key_Down)},
};

// Plays `steps` on a fresh window: "type:TEXT", "key:Return" (a key of Keys),
// "click:NAME" as the person does them, "focus:NAME" where the focus was left, and,
// with a notice, "report", "other report", "wait" and "dismiss" on it. A notice step
// that moves the focus is a fault.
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
        if (step.startsWith(u"type:")) {
            f.type(step.mid(5));
        } else if (step.startsWith(u"key:") && Keys.contains(step.mid(4))) {
            const QKeyCombination key = Keys.value(step.mid(4));
            f.press(key.key(), key.keyboardModifiers());
        } else if (step.startsWith(u"focus:") && f.at(step.mid(6))) {
            f.at(step.mid(6))->setFocus(Qt::OtherFocusReason);
        } else if (step.startsWith(u"click:"))
            f.click(step.mid(6));
        else
            run.faults << u"unknown step "_s + step;
        QCoreApplication::processEvents();
        QWidget *popup = QApplication::activePopupWidget();
        run.focusTrail << f.focus() + (popup && popup->isVisible() ? u" (list open)"_s : QString());
    }
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    run.texts = f.snapshot();
    run.boxes = f.recorder.withFocus();
    return run;
}

// The Tab stops from the focused control on, `count` presses of `key`.
QStringList walk(Fixture &f, const PrintNotice &notice, Qt::Key key, int count) {
    QStringList stops;
    for (int i = 0; i < count; ++i) {
        f.press(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *focus = QApplication::focusWidget();
        stops << (focus && (focus == &notice || notice.isAncestorOf(focus)) ? u"notice"_s
                                                                            : f.focus());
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
    void escape_data();
    void escape();
    void contents_data();
    void contents();
    void keepsToTheBand_data();
    void keepsToTheBand();
    void screenReader_data();
    void screenReader();
    void attention_data();
    void attention();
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
    // After a print the focus is on "Skriv ut"; Tab, Tab is Nummer for the next receipt.
    QTest::newRow("Tab, Tab from Skriv ut to the next receipt")
        << QStringList{u"focus:Command1"_s,
                       u"report"_s,
                       u"key:Tab"_s,
                       u"key:Tab"_s,
                       u"type:3002"_s,
                       u"key:Return"_s,
                       u"type:Nya Handeln AB"_s,
                       u"key:Return"_s,
                       u"type:Gatan 1"_s};
    QTest::newRow("Shift+Tab round the wrap, Space on Avsluta's neighbour") << QStringList{
        u"focus:Text4"_s, u"report"_s,  u"key:Backtab"_s, u"key:Backtab"_s, u"key:Backtab"_s,
        u"key:Tab"_s,     u"key:Tab"_s, u"key:Tab"_s,     u"type:3003"_s};
    QTest::newRow("Escape in fields while typing") << QStringList{
        u"click:Text1"_s,  u"type:Nya"_s,   u"report"_s,     u"key:Escape"_s,  u"type: Handeln"_s,
        u"other report"_s, u"key:Return"_s, u"key:Escape"_s, u"type:Gatan 2"_s};
    QTest::newRow("the combo box: its list opened, walked and closed by Escape")
        << QStringList{u"click:Text3"_s, u"report"_s,     u"key:Tab"_s, u"key:AltDown"_s,
                       u"key:Down"_s,    u"key:Escape"_s, u"key:Tab"_s, u"type:Anna"_s};
    QTest::newRow("the combo box: a choice by the arrows, then on")
        << QStringList{u"click:Combo1"_s, u"wait"_s,       u"key:Down"_s, u"report"_s,
                       u"key:Down"_s,     u"key:Return"_s, u"type:Eva"_s};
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
    QTest::newRow("never shown") << QStringList{};
    QTest::newRow("a report") << QStringList{u"report"_s};
    QTest::newRow("the wait") << QStringList{u"wait"_s};
    QTest::newRow("a report replaced") << QStringList{u"report"_s, u"other report"_s};
    QTest::newRow("the wait, then a report") << QStringList{u"wait"_s, u"report"_s};
    QTest::newRow("dismissed") << QStringList{u"report"_s, u"dismiss"_s};
    QTest::newRow("dismissed, shown again") << QStringList{u"report"_s, u"dismiss"_s, u"wait"_s};
}

// The window's 54 stops, both ways, whatever the notice shows: its button is none.
void TestPrintNotice::tabChain() {
    QFETCH(QStringList, notice);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    PrintNotice printNotice(f.window.get());
    for (const QString &step : notice)
        apply(printNotice, step);
    const QStringList stops = tabStops();
    QCOMPARE(stops.size(), 54);
    QCOMPARE(f.focus(), u"Text4"_s);
    QCOMPARE(walk(f, printNotice, Qt::Key_Tab, int(stops.size())),
             stops.mid(1) + QStringList{u"Text4"_s});
    QStringList backward = stops;
    std::reverse(backward.begin(), backward.end());
    QCOMPARE(walk(f, printNotice, Qt::Key_Backtab, int(stops.size())), backward);
    QCOMPARE(printNotice.button()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(f.recorder.withFocus(), QStringList());
}

void TestPrintNotice::button_data() {
    QTest::addColumn<bool>("wait");
    QTest::addColumn<QString>("from"); // where the focus is before, and after
    for (const bool wait : {true, false}) {
        const char *what = wait ? "Avbryt" : "Stäng";
        QTest::addRow("%s, clicked from a field", what) << wait << u"Text1"_s;
        QTest::addRow("%s, clicked from a button", what) << wait << u"Command1"_s;
        QTest::addRow("%s, clicked from the combo box", what) << wait << u"Combo1"_s;
    }
}

// A click on the button hides the notice (and "Avbryt" gives the wait up, once); the
// focus never leaves the control it was in.
void TestPrintNotice::button() {
    QFETCH(bool, wait);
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
    QCOMPARE(notice.button()->text(), wait ? Cancel : Close);

    QWidget *start = f.at(from);
    QVERIFY(start);
    start->setFocus(Qt::OtherFocusReason);
    QCOMPARE(f.focus(), from);

    QTest::mousePress(notice.button(), Qt::LeftButton);
    QCOMPARE(f.focus(), from);
    QTest::mouseRelease(notice.button(), Qt::LeftButton);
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

void TestPrintNotice::escape_data() {
    QTest::addColumn<QString>("shows"); // "report", "wait" or "nothing"
    QTest::addColumn<QString>("from");
    for (const char *shows : {"report", "wait", "nothing"}) {
        for (const char *from : {"Text1", "Combo1", "txtPris(3)", "Command2"})
            QTest::addRow("%s, Escape in %s", shows, from)
                << QString::fromLatin1(shows) << QString::fromLatin1(from);
    }
}

// Escape anywhere in the window closes a report, as "Stäng" does (its clicked signal,
// which the print's glue waits for), and leaves the focus and every text as they
// were; the wait and a window without a notice it leaves alone.
void TestPrintNotice::escape() {
    QFETCH(QString, shows);
    QFETCH(QString, from);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    PrintNotice notice(f.window.get());
    int cancels = 0;
    int clicks = 0;
    QObject::connect(notice.button(), &QPushButton::clicked, [&clicks] { ++clicks; });
    if (shows == u"report")
        notice.showReport(WaitingTitle, StoppedQueue);
    else if (shows == u"wait")
        notice.showWait([&cancels] { ++cancels; });
    f.at(from)->setFocus(Qt::OtherFocusReason);
    const QHash<QString, QString> texts = f.snapshot();

    f.press(Qt::Key_Escape);
    QCOMPARE(notice.showsReport(), false);
    QCOMPARE(notice.showsWait(), shows == u"wait");
    QCOMPARE(notice.isVisible(), shows == u"wait");
    QCOMPARE(clicks, shows == u"report" ? 1 : 0);
    QCOMPARE(cancels, 0);
    QCOMPARE(f.focus(), from);
    QCOMPARE(f.snapshot(), texts);
    QCOMPARE(f.recorder.withFocus(), QStringList());

    // Once closed, a second Escape is the field's alone.
    f.press(Qt::Key_Escape);
    QCOMPARE(clicks, shows == u"report" ? 1 : 0);
    QCOMPARE(f.focus(), from);
}

void TestPrintNotice::contents_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shows"); // "wait", "report" or "nothing"
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("a report") << QStringList{u"report"_s} << u"report"_s << WaitingTitle
                              << StoppedQueue;
    QTest::newRow("the wait") << QStringList{u"wait"_s} << u"wait"_s << WaitText << QString();
    QTest::newRow("a second report replaces the first")
        << QStringList{u"report"_s, u"other report"_s} << u"report"_s << NotPrintedTitle
        << Cancelled;
    QTest::newRow("a report replaces the wait")
        << QStringList{u"wait"_s, u"other report"_s} << u"report"_s << NotPrintedTitle << Cancelled;
    QTest::newRow("the wait replaces a report")
        << QStringList{u"report"_s, u"wait"_s} << u"wait"_s << WaitText << QString();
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
    QCOMPARE(notice.button()->text(), shows == u"wait" ? Cancel : Close);
    QCOMPARE(notice.accessibleName(), title);
    QCOMPARE(notice.accessibleDescription(), shows == u"wait" ? QString() : EscapeCloses);
    // The title in bold, first.
    const QList<QLabel *> labels = notice.findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QTextDocument shown;
    shown.setHtml(labels.first()->text());
    QVERIFY2(shown.toPlainText().startsWith(title), qPrintable(shown.toPlainText()));
    QTextCursor titleAt = shown.find(title);
    QVERIFY(!titleAt.isNull());
    QCOMPARE(titleAt.charFormat().fontWeight(), int(QFont::Bold));
}

void TestPrintNotice::keepsToTheBand_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("whole"); // the whole prompt is on show
    const QString longName = u"Kontorsskrivaren_vid_kassan_nummer_2_Gbg"_s;
    QCOMPARE(longName.size(), 40);
    QTest::newRow("the wait") << QString() << QString() << true;
    QTest::newRow("cancelled by the printer") << NotPrintedTitle << Cancelled << true;
    QTest::newRow("stopped queue") << WaitingTitle << StoppedQueue << false;
    QTest::newRow("not followed")
        << u"Utskriften kunde inte följas"_s
        << u"Det gick inte att få veta om kvittot skrevs ut på skrivaren Kontorsskrivaren_2. "
           u"Utskriftssystemet svarar inte!!!"_s
        << false;
    QTest::newRow("a printer name of 40 characters without blanks")
        << NotPrintedTitle
        << u"Kvittot skrevs inte ut på skrivaren %1. Skrivaren avbröt "_s
           u"utskriften!!!"_s.arg(longName)
        << false;
    QTest::newRow("one word without blanks") << NotPrintedTitle << QString(300, u'W') << false;
    QTest::newRow("a title longer than the band") << QString(200, u'T') << Cancelled << false;
    QTest::newRow("the printer's own long message")
        << NotPrintedTitle
        << u"Kvittot skrevs inte ut på skrivaren Kontorsskrivaren_2: "_s +
               QStringList(12, u"Pappersfacket är tomt och luckan står öppen."_s).join(u' ') +
               u"!!!"_s
        << false;
}

// The notice lies in the heading's band and nowhere else: it covers no other control
// of the window, not even a frame's caption, in one or two lines, and is drawn above
// the heading. A text longer than that ends in "…" and is whole in the tooltip and
// the label's accessible name.
void TestPrintNotice::keepsToTheBand() {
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

    int controls = 0;
    for (QWidget *w : f.window->findChildren<QWidget *>()) {
        if (controlOf(*f.window, w) != w || w == heading)
            continue;
        ++controls;
        const QRect at(w->mapTo(f.window.get(), QPoint()), w->size());
        QVERIFY2(!area.intersects(at), qPrintable(nameOf(w)));
    }
    QVERIFY(controls > 50);

    const QList<QLabel *> labels = notice.findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QLabel *label = labels.first();
    QTextDocument shown;
    shown.setHtml(label->text());
    const QString text = shown.toPlainText().replace(QChar::LineSeparator, u'\n');
    const QStringList lines = text.split(u'\n');
    QVERIFY2(lines.size() <= 2, qPrintable(text));
    // Nothing of what it shows is cut off at an edge.
    QVERIFY(notice.rect().contains(label->geometry()));
    QVERIFY2(label->sizeHint().width() <= label->width() &&
                 label->sizeHint().height() <= label->height(),
             qPrintable(u"%1x%2 in %3x%4"_s.arg(label->sizeHint().width())
                            .arg(label->sizeHint().height())
                            .arg(label->width())
                            .arg(label->height())));
    const QFontMetrics metrics(label->font());
    for (const QString &line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= label->width() + metrics.averageCharWidth(),
                 qPrintable(line));
    // What shows is the text from its start, cut at its end only.
    const QString full = title.isEmpty() ? WaitText : title + u" — "_s + prompt;
    const auto squeezed = [](QString s) { return s.remove(u' ').remove(u'\n'); };
    if (!whole)
        QVERIFY2(text.endsWith(u'…'), qPrintable(text));
    if (whole)
        QCOMPARE(squeezed(text), squeezed(full));
    else if (title.size() < 100)
        QVERIFY2(squeezed(full).startsWith(squeezed(text).chopped(1)), qPrintable(text));
    if (!prompt.isEmpty()) {
        QCOMPARE(notice.toolTip(), title + u'\n' + prompt);
        QCOMPARE(label->accessibleName(), prompt);
    }
}

void TestPrintNotice::screenReader_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("showing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("a report") << QStringList{u"report"_s} << true << WaitingTitle << StoppedQueue;
    QTest::newRow("a report replaced")
        << QStringList{u"report"_s, u"other report"_s} << true << NotPrintedTitle << Cancelled;
    QTest::newRow("the wait") << QStringList{u"wait"_s} << true << WaitText << QString();
    QTest::newRow("a report after the wait")
        << QStringList{u"wait"_s, u"report"_s} << true << WaitingTitle << StoppedQueue;
    QTest::newRow("dismissed") << QStringList{u"report"_s, u"dismiss"_s} << false << WaitingTitle
                               << StoppedQueue;
}

// To assistive technology the notice is a notification (which a screen reader such as
// Orca speaks as it shows: its name, then its labels, then its description) named by
// the title, described for a report by how Escape closes it, never by its tooltip;
// its text label is read by the whole prompt alone, so that neither the title nor the
// prompt is spoken twice. Showing it leaves the reader's focus on the field; its
// button is no focus stop, but the reader presses it by its action.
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
    const bool report = notice.showsReport();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&notice);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Notification);
    QCOMPARE(iface->state().invisible, !showing);
    QVERIFY(!iface->state().focused);
    QVERIFY(!iface->state().focusable);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), report ? EscapeCloses : QString());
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
    QVERIFY(!button->state().focusable);
    if (!showing)
        return;
    QCOMPARE(button->text(QAccessible::Name), notice.showsWait() ? Cancel : Close);
    QCOMPARE(button->text(QAccessible::Description), report ? EscapeCloses : QString());
    QAccessibleActionInterface *action = button->actionInterface();
    QVERIFY(action);
    QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
    action->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(notice.isHidden());
    QCOMPARE(f.focus(), u"Text1"_s);
}

void TestPrintNotice::attention_data() {
    QTest::addColumn<bool>("active");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("sent");
    const QString first = WaitingTitle + u" | "_s + StoppedQueue;
    const QString second = NotPrintedTitle + u" | "_s + Cancelled;
    QTest::newRow("active: a report") << true << QStringList{u"report"_s} << QStringList{};
    QTest::newRow("active: the wait, reports")
        << true << QStringList{u"wait"_s, u"report"_s, u"other report"_s} << QStringList{};
    QTest::newRow("inactive: a report") << false << QStringList{u"report"_s} << QStringList{first};
    QTest::newRow("inactive: the wait") << false << QStringList{u"wait"_s} << QStringList{};
    QTest::newRow("inactive: a report replaced, one dismissed, the wait")
        << false
        << QStringList{u"report"_s, u"other report"_s, u"dismiss"_s, u"wait"_s, u"report"_s}
        << QStringList{first, second, first};
}

// A report that comes while the window is not active goes to the desktop as well, its
// title the summary and its prompt the body; one while the person looks at the
// window, and the wait, do not.
void TestPrintNotice::attention() {
    QFETCH(bool, active);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, sent);

    Fixture f;
    QVERIFY(f.ok);
    PrintNotice notice(f.window.get());
    QStringList notified;
    notice.setDesktopNotifier(std::make_unique<RecordingNotifier>(&notified));
    QWidget other;
    if (!active) {
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!f.window->isActiveWindow());
    }
    for (const QString &step : steps)
        apply(notice, step);
    QCOMPARE(notified, sent);
}

QTEST_MAIN(TestPrintNotice)
#include "tst_printnotice.moc"
