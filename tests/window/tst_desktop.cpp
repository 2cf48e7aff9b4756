// The receipt window on the desktops it meets: light, dark and high-contrast
// palettes, the mouse wheel over the payment-method box, the focus shown after
// the program's own focus moves, Enter on the open payment list, that opening the
// list keeps a typed payment method, that a check set off by a press on the
// list's arrow leaves no list open, and that only Enter moves the focus out of
// the payment box.

#include "typicalreceipt.h"
#include "windowfixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <cmath>
#include <utility>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(QPalette)

namespace {

// Relative luminance and contrast ratio as WCAG 2 defines them.
double luminance(QRgb rgb) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Measured {
    QRgb background = 0;
    QRgb text = 0;
    qsizetype textPixels = 0; // pixels that differ from the background
    double ratio = 1;
};

// The area's most frequent colour is its background; the pixel farthest from it
// is the text at full coverage.
Measured measure(const QImage &image) {
    QHash<QRgb, qsizetype> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    }
    Measured m;
    qsizetype most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            m.background = it.key();
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.key() == m.background)
            continue;
        m.textPixels += it.value();
        const double ratio = contrast(it.key(), m.background);
        if (ratio > m.ratio) {
            m.ratio = ratio;
            m.text = it.key();
        }
    }
    return m;
}

// Where a control shows its text, inside any border, focus frame or button bevel.
QRect textArea(QWidget *w) {
    if (auto *box = qobject_cast<QGroupBox *>(w)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                            box);
    }
    return w->rect().adjusted(4, 4, -4, -4);
}

QString hex(QRgb rgb) {
    return QColor(rgb).name();
}

QPalette darkPalette() {
    // The colours of KDE's Breeze Dark.
    QPalette p;
    const QColor window(49, 54, 59), base(35, 38, 41), text(239, 240, 241);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(61, 174, 233));
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::Light, QColor(70, 77, 84));
    p.setColor(QPalette::Midlight, QColor(60, 66, 72));
    p.setColor(QPalette::Mid, QColor(40, 44, 48));
    p.setColor(QPalette::Dark, QColor(30, 33, 36));
    p.setColor(QPalette::Shadow, QColor(18, 20, 21));
    p.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    return p;
}

QPalette highContrastPalette() {
    // White and yellow on black, as a high-contrast desktop theme has it.
    QPalette p(Qt::black, Qt::black);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::ButtonText, Qt::yellow);
    p.setColor(QPalette::Button, Qt::black);
    p.setColor(QPalette::Highlight, Qt::cyan);
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

// A wheel turn as the windowing system delivers it: to the window, at the
// pointer's position, spontaneous, so that Qt's own focus-by-wheel and
// propagation apply. `notches` > 0 turns away from the user (up), < 0 towards.
void turnWheel(QWidget *over, int notches) {
    QWidget *window = over->window();
    const QPoint local = over->mapTo(window, over->rect().center());
    const QPoint global = over->mapToGlobal(over->rect().center());
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event(local, global, QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // notify(), as QTest sends its key events: sendEvent() would clear the flag.
        QSpontaneKeyEvent::setSpontaneous(&event);
        QCoreApplication::instance()->notify(window->windowHandle(), &event);
    }
}

// A left click on the box's drop-down arrow, where the style draws it.
void clickArrow(QComboBox *combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.subControls = QStyle::SC_All;
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxArrow, combo);
    QTest::mouseClick(combo, Qt::LeftButton, {}, arrow.center());
}

// Message texts as the recorder writes them: "prompt | title | focus".
QString numberMessage(const QString &focus) {
    return u"Du glömde ange Nummer!!! | Nummer saknas | "_s + focus;
}

// One step of the user at the payment-method box, as real events at whatever
// has them: a key or combination by its QKeySequence name ("Down", "Shift+Tab",
// "Num+Enter") at the open list or else at the focused widget, "wheel towards" or
// "wheel away" (one notch over the box), "click N" on entry N of the open list or
// "arrow", a click on the box's drop-down arrow.
// False for a step of no such name.
[[nodiscard]] bool act(QComboBox *combo, const QString &step) {
    QAbstractItemView *list = combo->view();
    if (step == u"arrow"_s) {
        clickArrow(combo);
    } else if (step.startsWith(u"click "_s)) {
        const QModelIndex entry = list->model()->index(step.mid(6).toInt(), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
    } else if (step.startsWith(u"wheel "_s)) {
        turnWheel(combo, step == u"wheel away"_s ? 1 : -1);
    } else {
        const QKeySequence sequence(step);
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
            return false;
        QWidget *to = list->isVisible() ? list : QApplication::focusWidget();
        QTest::keyClick(to, sequence[0].key(), sequence[0].keyboardModifiers());
    }
    return true;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_startPalette = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_startPalette); }

    void contrast_data();
    void contrast();
    void wheel_data();
    void wheel();
    void focusShown_data();
    void focusShown();
    void enterOnOpenList_data();
    void enterOnOpenList();
    void openingKeepsTypedText_data();
    void openingKeepsTypedText();
    void checkOnOpeningList_data();
    void checkOnOpeningList();
    void onlyEnterLeavesPaymentBox_data();
    void onlyEnterLeavesPaymentBox();

private:
    QPalette m_startPalette;
};

void TestDesktop::contrast_data() {
    QTest::addColumn<QPalette>("palette");

    QTest::newRow("light") << QApplication::palette();
    QTest::newRow("dark") << darkPalette();
    QTest::newRow("high contrast") << highContrastPalette();
}

// Every control with its typical text, grabbed as drawn: text against its own
// background at 4.5 : 1 at least. The fixed-background controls keep black text;
// the others take the palette's.
void TestDesktop::contrast() {
    QFETCH(QPalette, palette);

    QApplication::setPalette(palette);
    Fixture f;
    QVERIFY(f.ok);

    const QStringList fixed{u"Label9"_s,  u"Label10"_s, u"Label8"_s,
                            u"InkMoms"_s, u"ExMoms"_s,  u"SummaTotalt"_s};
    const ReceiptTexts &receipt = typicalReceipt();
    const QList<std::pair<QString, QString>> typical{
        {u"Label9"_s, u"12-22-2026"_s},
        {u"Label10"_s, u"18:40:29"_s},
        // Nothing writes the signature box; any text it ever showed would be in
        // its fixed colour.
        {u"Label8"_s, receipt.signer},
        {u"InkMoms"_s, receipt.inkMoms},
        {u"ExMoms"_s, receipt.exMoms},
        {u"SummaTotalt"_s, receipt.total},
        {u"Text4"_s, receipt.number},
        {u"Combo1"_s, receipt.payment},
        {u"txtSumma(0)"_s, receipt.lineSum},
        {u"Text44"_s, receipt.signer},
    };
    for (const auto &[name, text] : typical)
        f.set(name, text);
    f.at(u"Text44"_s)->setFocus(); // the cursor blinks where it is not measured

    QStringList shown;
    for (const auto &[name, text] : typical)
        shown.append(name);
    shown << u"ZELVUR"_s << u"Label1"_s << u"Frame2"_s << u"Frame9"_s << u"Command1"_s;

    for (const QString &name : shown) {
        QWidget *w = f.at(name);
        QVERIFY2(w, qPrintable(name));
        if (auto *combo = qobject_cast<QComboBox *>(w))
            w = combo->lineEdit();
        const QImage image = w->grab(textArea(w)).toImage();
        const Measured m = measure(image);
        const QString what = u"%1: %2 on %3, %4 : 1 over %5 pixels"_s.arg(
            name, hex(m.text), hex(m.background), QString::number(m.ratio, 'f', 2),
            QString::number(m.textPixels));
        QVERIFY2(m.textPixels > 0, qPrintable(what));
        QVERIFY2(m.ratio >= 4.5, qPrintable(what));
        if (fixed.contains(name))
            QVERIFY2(luminance(m.text) < 0.01, qPrintable(what)); // black
    }
}

void TestDesktop::wheel_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("number"); // Text4
    QTest::addColumn<int>("index");      // of Combo1 before the turns, -1 for none
    QTest::addColumn<int>("notches");
    QTest::addColumn<QString>("text"); // of Combo1 afterwards

    QTest::newRow("not focused, three turns towards the user: nothing changes")
        << u"Text45"_s << u"1042"_s << -1 << -3 << QString();
    QTest::newRow("not focused, an empty number: no check runs")
        << u"Text4"_s << QString() << 1 << -3 << u"Kort"_s;
    QTest::newRow("not focused, turned away from the user: nothing changes")
        << u"txtSpec(0)"_s << u"1042"_s << 2 << 2 << u"Check"_s;
    QTest::newRow("focused: the wheel steps through the list")
        << u"Combo1"_s << u"1042"_s << 0 << -1 << u"Kort"_s;
}

// Real wheel events at the window over the payment-method box.
void TestDesktop::wheel() {
    QFETCH(QString, focus);
    QFETCH(QString, number);
    QFETCH(int, index);
    QFETCH(int, notches);
    QFETCH(QString, text);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    f.set(u"Text4"_s, number);
    auto *combo = qobject_cast<QComboBox *>(f.at(u"Combo1"_s));
    combo->setCurrentIndex(index);
    if (index < 0)
        combo->clearEditText();
    f.at(focus)->setFocus();
    QCOMPARE(f.focus(), focus);

    turnWheel(combo, notches);
    QCOMPARE(f.text(u"Combo1"_s), text);
    QCOMPARE(f.focus(), focus);
    QCOMPARE(f.recorder.withFocus(), QStringList());
}

void TestDesktop::focusShown_data() {
    QTest::addColumn<QStringList>("settings"); // "name=text", after the checked fields are filled
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("control"); // where the focus ends
    QTest::addColumn<QString>("tabFrom"); // the control before it in Tab order
    QTest::addColumn<int>("messages");

    QTest::newRow("Enter in the name field onto the print button")
        << QStringList() << u"Text44"_s << u"Command1"_s << u"Text44"_s << 0;
    QTest::newRow("the payment-method check onto the payment box")
        << QStringList{u"Combo1="_s} << u"Text45"_s << u"Combo1"_s << u"Text3"_s << 1;
}

// Enter in a new window, before any Tab: the control the program moved the focus
// to looks exactly as when Tab brings the focus there, and not as it looks
// without the focus.
void TestDesktop::focusShown() {
    QFETCH(QStringList, settings);
    QFETCH(QString, start);
    QFETCH(QString, control);
    QFETCH(QString, tabFrom);
    QFETCH(int, messages);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    f.apply(settings);
    QWidget *target = f.at(control);
    // The combo box's text cursor blinks; only the box around it is compared.
    auto look = [target] {
        QImage image = target->grab().toImage();
        if (auto *combo = qobject_cast<QComboBox *>(target)) {
            QPainter painter(&image);
            painter.fillRect(combo->lineEdit()->geometry(), Qt::magenta);
        }
        return image;
    };

    f.at(start)->setFocus();
    const QImage unfocused = look();

    f.press(Qt::Key_Return);
    QCOMPARE(f.focus(), control);
    QCOMPARE(f.recorder.size(), messages);
    const QImage moved = look();

    f.at(u"Text43"_s)->setFocus(Qt::MouseFocusReason); // as a click elsewhere
    f.at(tabFrom)->setFocus(Qt::MouseFocusReason);
    f.press(Qt::Key_Tab);
    QCOMPARE(f.focus(), control);
    const QImage tabbed = look();

    QVERIFY(tabbed != unfocused); // the style shows keyboard focus at all
    QVERIFY(moved == tabbed);
}

void TestDesktop::enterOnOpenList_data() {
    QTest::addColumn<QString>("typed");     // into the box before the list opens
    QTest::addColumn<QStringList>("steps"); // on the open list, then on whatever has the focus
    QTest::addColumn<QString>("text");      // of Combo1 afterwards
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("listOpen");

    QTest::newRow("Down to Kort, Enter: picked, closed, on to Text45")
        << QString() << QStringList{u"Down"_s, u"Return"_s} << u"Kort"_s << u"Text45"_s << false;
    QTest::newRow("End to Övrigt, keypad Enter")
        << QString() << QStringList{u"End"_s, u"Num+Enter"_s} << u"Övrigt"_s << u"Text45"_s
        << false;
    QTest::newRow("typed text, list closed with Escape, Enter keeps it")
        << u"Swish"_s << QStringList{u"Esc"_s, u"Return"_s} << u"Swish"_s << u"Text45"_s << false;
    QTest::newRow("typed text, an entry picked with Enter replaces it")
        << u"Swish"_s << QStringList{u"Home"_s, u"Return"_s} << u"Kontant"_s << u"Text45"_s
        << false;
    // The open list always highlights an entry, the first one at the latest.
    QTest::newRow("Down on the open list only highlights: nothing picked, nothing moves")
        << QString() << QStringList{u"Down"_s, u"Down"_s} << QString() << u"Combo1"_s << true;
    QTest::newRow("typed text, End on the open list only highlights: the text stays")
        << u"Swish"_s << QStringList{u"End"_s} << u"Swish"_s << u"Combo1"_s << true;
    QTest::newRow("a click on an entry picks it and stays")
        << QString() << QStringList{u"click 2"_s} << u"Check"_s << u"Combo1"_s << false;
    QTest::newRow("a click, then Enter in the closed box moves on once")
        << QString() << QStringList{u"click 2"_s, u"Return"_s} << u"Check"_s << u"Text45"_s
        << false;
}

// The list opened with F4 and driven with real key events, as the keyboard
// sends them to the open popup.
void TestDesktop::enterOnOpenList() {
    QFETCH(QString, typed);
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(QString, focus);
    QFETCH(bool, listOpen);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    f.set(u"Combo1"_s, QString());
    auto *combo = qobject_cast<QComboBox *>(f.at(u"Combo1"_s));
    combo->setFocus();
    QCOMPARE(f.focus(), u"Combo1"_s);
    f.type(typed);
    QAbstractItemView *list = combo->view();
    f.press(Qt::Key_F4);
    QTRY_VERIFY(list->isVisible());

    for (const QString &step : steps)
        QVERIFY2(act(combo, step), qPrintable(step));
    QTRY_COMPARE(list->isVisible(), listOpen);
    QCOMPARE(f.text(u"Combo1"_s), text);
    QCOMPARE(f.focus(), focus);
    QCOMPARE(f.recorder.withFocus(), QStringList());
    QCOMPARE(combo->count(), 4);
    if (listOpen) {
        // Still the box's own list, open over the window: Escape closes it onto
        // the box, with what the box showed.
        QVERIFY(act(combo, u"Esc"_s));
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(f.focus(), u"Combo1"_s);
        QCOMPARE(f.text(u"Combo1"_s), text);
    }
}

void TestDesktop::openingKeepsTypedText_data() {
    QTest::addColumn<QString>("typed");     // into the box before the list opens
    QTest::addColumn<QString>("open");      // how: a key sequence, or "arrow"
    QTest::addColumn<int>("current");       // the list's current entry as it opens, -1 none
    QTest::addColumn<QStringList>("steps"); // on the open list
    QTest::addColumn<QString>("text");      // of Combo1 afterwards, the list closed
    QTest::addColumn<QString>("focus");

    const QStringList enter{u"Return"_s};
    for (const QString &open : {u"F4"_s, u"Alt+Down"_s, u"arrow"_s}) {
        const QByteArray by = open.toUtf8();
        QTest::addRow("Kort, %s, Enter keeps it", by.constData())
            << u"Kort"_s << open << 1 << enter << u"Kort"_s << u"Text45"_s;
        QTest::addRow("Check, %s, Enter keeps it", by.constData())
            << u"Check"_s << open << 2 << enter << u"Check"_s << u"Text45"_s;
        QTest::addRow("Swish, %s: no entry current, Enter keeps it", by.constData())
            << u"Swish"_s << open << -1 << enter << u"Swish"_s << u"Text45"_s;
    }
    // Only an equal text makes an entry current.
    QTest::newRow("kort in small letters: none current, kept")
        << u"kort"_s << u"F4"_s << -1 << enter << u"kort"_s << u"Text45"_s;
    QTest::newRow("Kort with a blank after it: none current, kept")
        << u"Kort "_s << u"F4"_s << -1 << QStringList{u"Num+Enter"_s} << u"Kort "_s << u"Text45"_s;
    // Picking still puts the entry's text into the field.
    QTest::newRow("Kort, Down to Check, Enter picks it")
        << u"Kort"_s << u"F4"_s << 1 << QStringList{u"Down"_s, u"Return"_s} << u"Check"_s
        << u"Text45"_s;
    QTest::newRow("Swish, Down to the first entry, Enter picks it")
        << u"Swish"_s << u"arrow"_s << -1 << QStringList{u"Down"_s, u"Return"_s} << u"Kontant"_s
        << u"Text45"_s;
    QTest::newRow("Swish, a click on Övrigt picks it and stays")
        << u"Swish"_s << u"Alt+Down"_s << -1 << QStringList{u"click 3"_s} << u"Övrigt"_s
        << u"Combo1"_s;
    QTest::newRow("Check, Escape keeps it and stays")
        << u"Check"_s << u"arrow"_s << 2 << QStringList{u"Esc"_s} << u"Check"_s << u"Combo1"_s;
}

// A payment method typed into the box stays as typed when the list is opened,
// by key or by a click on the arrow, and left with Enter: the entry equal to it is
// the current one, or none is. An entry picked on the list still replaces it.
void TestDesktop::openingKeepsTypedText() {
    QFETCH(QString, typed);
    QFETCH(QString, open);
    QFETCH(int, current);
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(QString, focus);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    f.set(u"Combo1"_s, QString());
    auto *combo = qobject_cast<QComboBox *>(f.at(u"Combo1"_s));
    combo->setFocus();
    f.type(typed);
    QAbstractItemView *list = combo->view();
    QVERIFY(act(combo, open));
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(f.text(u"Combo1"_s), typed);
    QCOMPARE(list->currentIndex().row(), current);

    for (const QString &step : steps)
        QVERIFY2(act(combo, step), qPrintable(step));
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(f.text(u"Combo1"_s), text);
    QCOMPARE(f.focus(), focus);
    QCOMPARE(f.recorder.withFocus(), QStringList());
    QCOMPARE(combo->count(), 4);
}

void TestDesktop::checkOnOpeningList_data() {
    QTest::addColumn<QStringList>("settings"); // "name=text", after the checked fields are filled
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("focus"); // after the messages, where the typed text lands

    QTest::newRow("an empty number") << QStringList{u"Text4="_s} << u"Text4"_s
                                     << QStringList{numberMessage(u"Combo1"_s)} << u"Text4"_s;
    QTest::newRow("an empty third seller line")
        << QStringList{u"Text3="_s} << u"Text3"_s
        << QStringList{u"Du glömde ange Namn, Adress och Postadress!!! | Namn, Adress och "
                       u"Postadress saknas | Combo1"_s}
        << u"Text1"_s;
    // The check sends the focus back to the box itself; still no list opens.
    QTest::newRow("an empty payment method, from the first payer line")
        << QStringList{u"Combo1="_s} << u"Text45"_s
        << QStringList{u"Du glömde ange Betalningssätt!!! | Betalningssätt saknas | Combo1"_s}
        << u"Combo1"_s;
}

// A click on the payment box's arrow from a field whose check fails: the message
// comes, the focus ends where the check puts it, no list is open, and the next
// keys go into that field.
void TestDesktop::checkOnOpeningList() {
    QFETCH(QStringList, settings);
    QFETCH(QString, start);
    QFETCH(QStringList, messages);
    QFETCH(QString, focus);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    f.at(start)->setFocus();
    QCOMPARE(f.focus(), start);
    f.apply(settings);
    auto *combo = qobject_cast<QComboBox *>(f.at(u"Combo1"_s));
    QAbstractItemView *list = combo->view();

    QVERIFY(act(combo, u"arrow"_s));
    QTest::qWait(50); // a list opening late would be open by now
    QCOMPARE(f.recorder.withFocus(), messages);
    QVERIFY(!list->isVisible());
    QCOMPARE(f.focus(), focus);

    const QString before = f.text(focus);
    f.type(u"12"_s);
    QCOMPARE(f.text(focus), before + u"12"_s);
    QCOMPARE(f.recorder.size(), messages.size());

    // The next click on the arrow, with nothing missing any more, opens the list.
    f.set(u"Text4"_s, u"1042"_s);
    f.set(u"Text3"_s, u"x"_s);
    f.set(u"Combo1"_s, u"Kort"_s);
    QVERIFY(act(combo, u"arrow"_s));
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(f.focus(), u"Combo1"_s);
}

void TestDesktop::onlyEnterLeavesPaymentBox_data() {
    // Each change, as steps of act() separated by ", ", from "Kort", and what
    // the box shows after it.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("Down, Up, a wheel step and a click on an entry")
        << QStringList{u"Down"_s, u"Up"_s, u"wheel towards"_s, u"F4, click 3"_s}
        << QStringList{u"Check"_s, u"Kort"_s, u"Check"_s, u"Övrigt"_s};
    // Each of them also as the first change after an Enter on the list.
    QTest::newRow("Up first") << QStringList{u"Up"_s} << QStringList{u"Kontant"_s};
    QTest::newRow("a wheel step away first")
        << QStringList{u"wheel away"_s} << QStringList{u"Kontant"_s};
    QTest::newRow("a click on an entry first")
        << QStringList{u"F4, click 2"_s, u"Down"_s} << QStringList{u"Check"_s, u"Övrigt"_s};
}

// Only Enter leaves the payment-method box, however often an entry was picked
// with Enter on its open list before: the arrow keys, the wheel over the focused
// box and a click on an entry of the open list change the payment method and keep
// the focus in the box, and the Enter after them moves on once. Typed from the
// start of a new window with real events, and gone through twice.
void TestDesktop::onlyEnterLeavesPaymentBox() {
    QFETCH(QStringList, changes);
    QFETCH(QStringList, texts);

    Fixture f;
    QVERIFY(f.ok);
    for (const QString &line :
         {u"1042"_s, u"Zelvur Handel AB"_s, u"Storgatan 12"_s, u"123 45 Stockholm"_s}) {
        f.type(line);
        f.press(Qt::Key_Return);
    }
    QCOMPARE(f.focus(), u"Combo1"_s);
    auto *combo = qobject_cast<QComboBox *>(f.at(u"Combo1"_s));
    QAbstractItemView *list = combo->view();

    // Twice through: back into the box, an entry picked with Enter on the open
    // list, back into the box, the changes, Enter.
    struct Expected {
        QString steps;
        QString text; // of Combo1 afterwards
        QString focus;
    };
    QList<Expected> script;
    for (const QString &pick : {u"F4, Down, Return"_s, u"Shift+Tab, F4, Home, Down, Return"_s}) {
        script.append({pick, u"Kort"_s, u"Text45"_s});
        script.append({u"Shift+Tab"_s, u"Kort"_s, u"Combo1"_s});
        for (qsizetype i = 0; i < changes.size(); ++i)
            script.append({changes[i], texts[i], u"Combo1"_s});
        script.append({u"Return"_s, texts.last(), u"Text45"_s});
    }

    for (const Expected &expected : script) {
        const QString &steps = expected.steps;
        for (const QString &step : steps.split(u", "_s)) {
            QVERIFY2(act(combo, step), qPrintable(step));
            if (step == u"F4"_s)
                QTRY_VERIFY2(list->isVisible(), qPrintable(steps));
        }
        QTRY_VERIFY2(!list->isVisible(), qPrintable(steps));
        QCOMPARE(std::pair(steps, f.text(u"Combo1"_s)), std::pair(steps, expected.text));
        QCOMPARE(std::pair(steps, f.focus()), std::pair(steps, expected.focus));
    }
    QCOMPARE(f.recorder.withFocus(), QStringList());
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
