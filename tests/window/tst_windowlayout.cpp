// The receipt window as built: its controls, the item grid, the Tab order, the
// payment-method box, the clock, the buttons and the binding to ReceiptFields.

#include "windowfixture.h"

#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <limits>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

namespace {

// The family name the tests expect on any control with its own font size. It is compared as the
// requested name, while the face actually resolved is checked separately through QFontInfo.
const QString Comic = u"Comic Sans MS"_s;

// Converts lengths given at 15 units to the pixel into the pixel rectangle Qt reports, so the
// tables can keep the larger units. Frame2's (120, 120, 1815, 735) becomes (8, 8, 121, 49). The
// division drops any remainder, so a value that isn't a multiple of 15 would silently round down;
// the values in these tables are all multiples.
QRect twips(int left, int top, int width, int height) {
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

} // namespace

// Qt Test runs the private slots in order; where a slot has a partner ending in _data, the partner
// fills a table first and the slot then runs once per row. Each run builds its own Fixture, so no
// window state carries over from one row to the next. In controls() and itemGrid() the row tag is
// also the object name to look up, so renaming a row changes what is tested.
class TestWindowLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also when a check failed and
    // returned early. clock() replaces the process-wide default locale, and without this reset the
    // later tests would run under the last row's locale.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void window();
    void controls_data();
    void controls();
    void itemGrid_data();
    void itemGrid();
    void startState();
    void resizingMovesNothing();
    void tabOrder();
    void paymentMethodList();
    void paymentMethodKeepsTypedText_data();
    void paymentMethodKeepsTypedText();
    void clock_data();
    void clock();
    void buttons_data();
    void buttons();
    void heldEnterPrintsOnce();
    void closingAsksNothing();
    void fieldsAreTheControls_data();
    void fieldsAreTheControls();
};

void TestWindowLayout::window() {
    Fixture f;
    QVERIFY(f.ok);
    QCOMPARE(f.window->objectName(), u"Zelvur"_s);
    QCOMPARE(f.window->windowTitle(), u"Zelvur"_s);
    QCOMPARE(f.window->size(), QSize(657, 556));
    QVERIFY(f.window->findChildren<QMenuBar *>().isEmpty());
    // With no layout on the window, positions come from the fixed geometries alone. controls() and
    // resizingMovesNothing() both depend on this, as a layout would recompute them.
    QVERIFY(!f.window->layout());
    const Qt::WindowFlags flags = f.window->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    // A zero minimum means the window can be made smaller than its contents, which
    // resizingMovesNothing() uses when it shrinks it to 400 by 300.
    QCOMPARE(f.window->minimumSize(), QSize(0, 0));
}

// One row per control that is not part of the item grid. Geometry is relative to the parent named
// in the row, not to the window: Label1 at left 240 is 16 pixels inside Frame4, which itself
// starts 8 pixels into the window, so the label appears 24 pixels from the window's edge.
void TestWindowLayout::controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<double>("points"); // 0: the window's default font
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("background"); // invalid: the window's own
    QTest::addColumn<bool>("border");
    QTest::addColumn<bool>("right");
    QTest::addColumn<QString>("accessible");

    const QString F = u"QGroupBox"_s, T = u"QLineEdit"_s, L = u"QLabel"_s, C = u"QComboBox"_s,
                  B = u"QPushButton"_s;
    const QColor none, white(255, 255, 255), yellow(255, 255, 128), cyan(128, 255, 255),
        green(128, 255, 128);
    // The return type is spelled out because a lambda would otherwise return by value, and the row
    // has to be the very object the << operators fill.
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

    // clang-format off
    row("Frame2")  << F << u"Zelvur"_s  << u"Nummer:"_s           << twips(120, 120, 1815, 735)  << 9.75 << true  << false << none << false << false << QString();
    // For line edits and the combo box the caption column is left empty and is not compared;
    // startState() covers their initial text instead.
    row("Text4")   << T << u"Frame2"_s  << QString()              << twips(120, 360, 1575, 285)  << 0.0  << false << false << none << false << false << u"Nummer"_s;
    row("ZELVUR")  << L << u"Zelvur"_s  << u"ZELVUR"_s            << twips(3960, 120, 1815, 615) << 21.75 << true << false << none << false << false << QString();
    // Captions are compared character by character, so the leading space and the doubled spaces
    // here are part of the expected value.
    row("Frame10") << F << u"Zelvur"_s  << u" Datum  och  Tid:"_s << twips(7800, 120, 1935, 735) << 9.75 << true  << false << none << false << false << QString();
    row("Label9")  << L << u"Frame10"_s << QString()              << twips(120, 360, 975, 255)   << 0.0  << false << false << white << true << false << u"Datum"_s;
    // The caption is one space, not an empty string. startState() and clock() expect the same
    // space until the first tick replaces it.
    row("Label10") << L << u"Frame10"_s << u" "_s                 << twips(1080, 360, 735, 255)  << 0.0  << false << false << white << true << false << u"Tid"_s;
    row("Frame1")  << F << u"Zelvur"_s  << u"Säljare:"_s          << twips(120, 840, 3495, 1455) << 9.75 << true  << false << none << false << false << QString();
    row("Text1")   << T << u"Frame1"_s  << QString()              << twips(120, 360, 3255, 285)  << 0.0  << false << false << none << false << false << u"Säljare, namn"_s;
    row("Text2")   << T << u"Frame1"_s  << QString()              << twips(120, 720, 3255, 285)  << 0.0  << false << false << none << false << false << u"Säljare, adress"_s;
    row("Text3")   << T << u"Frame1"_s  << QString()              << twips(120, 1080, 3255, 285) << 0.0  << false << false << none << false << false << u"Säljare, postadress"_s;
    // The caption has one s in the middle where the accessible name of Combo1 in the next row has
    // two. Each is compared exactly as written, so aligning the spellings in the window means
    // changing the table as well.
    row("Frame3")  << F << u"Zelvur"_s  << u"Betalningsätt:"_s    << twips(3840, 840, 2175, 855) << 9.75 << true  << false << none << false << false << QString();
    row("Combo1")  << C << u"Frame3"_s  << QString()              << twips(120, 360, 1935, 315)  << 0.0  << false << false << none << false << false << u"Betalningssätt"_s;
    row("Frame13") << F << u"Zelvur"_s  << u"Betalare:"_s         << twips(6240, 840, 3495, 1455) << 9.75 << true << false << none << false << false << QString();
    row("Text45")  << T << u"Frame13"_s << QString()              << twips(120, 360, 3255, 285)  << 0.0  << false << false << none << false << false << u"Betalare, namn"_s;
    row("Text46")  << T << u"Frame13"_s << QString()              << twips(120, 720, 3255, 285)  << 0.0  << false << false << none << false << false << u"Betalare, adress"_s;
    row("Text47")  << T << u"Frame13"_s << QString()              << twips(120, 1080, 3255, 285) << 0.0  << false << false << none << false << false << u"Betalare, postadress"_s;
    row("Frame4")  << F << u"Zelvur"_s  << QString()              << twips(120, 2280, 9615, 5895) << 9.75 << false << false << none << false << false << QString();
    row("Label1")  << L << u"Frame4"_s  << u"Specifikation:"_s    << twips(240, 240, 1575, 255)  << 9.75 << true  << false << none << false << false << QString();
    row("Label2")  << L << u"Frame4"_s  << u"Antal:"_s            << twips(5160, 240, 495, 255)  << 9.75 << true  << false << none << false << false << QString();
    row("Label3")  << L << u"Frame4"_s  << u"Pris"_s              << twips(6600, 240, 975, 255)  << 9.75 << true  << false << none << false << false << QString();
    row("Label4")  << L << u"Frame4"_s  << u"Summa:"_s            << twips(8040, 240, 975, 255)  << 9.75 << true  << false << none << false << false << QString();
    row("Frame11") << F << u"Frame4"_s  << u"Ort:"_s              << twips(240, 4200, 2055, 735) << 9.75 << true  << false << none << false << false << QString();
    row("Text43")  << T << u"Frame11"_s << QString()              << twips(120, 360, 1815, 285)  << 0.0  << false << false << none << false << false << u"Ort"_s;
    // Neighbouring frames in this strip share a one-pixel edge. Frame11 starts at pixel 16 and is
    // 137 wide, so its last column is 152, and this frame starts at 2280 / 15 = 152. The frames up
    // to Frame9 follow the same pattern, so changing one width opens a gap or widens an overlap.
    row("Frame6")  << F << u"Frame4"_s  << u"Frakt:"_s            << twips(2280, 4200, 1095, 735) << 9.75 << false << false << none << false << false << QString();
    row("Text63")  << T << u"Frame6"_s  << QString()              << twips(120, 360, 855, 285)   << 0.0  << false << false << none << false << true  << u"Frakt"_s;
    row("Frame14") << F << u"Frame4"_s  << u"Faktura avgift:"_s   << twips(3360, 4200, 1575, 735) << 9.75 << false << false << none << false << false << QString();
    row("Text62")  << T << u"Frame14"_s << QString()              << twips(120, 360, 1335, 285)  << 0.0  << false << false << none << false << true  << u"Fakturaavgift"_s;
    row("Frame7")  << F << u"Frame4"_s  << u"Moms:"_s             << twips(4920, 4200, 1215, 735) << 8.25 << true << false << none << false << false << QString();
    row("InkMoms") << L << u"Frame7"_s  << QString()              << twips(120, 360, 975, 255)   << 0.0  << false << false << green << true << true << u"Moms"_s;
    row("Frame8")  << F << u"Frame4"_s  << u"Summa ex-moms:"_s    << twips(6120, 4200, 1575, 735) << 8.25 << true << false << none << false << false << QString();
    row("ExMoms")  << L << u"Frame8"_s  << QString()              << twips(120, 360, 1335, 255)  << 0.0  << false << false << cyan << true << true << u"Summa exklusive moms"_s;
    row("Frame9")  << F << u"Frame4"_s  << u"SummaTotalt:"_s      << twips(7680, 4200, 1695, 735) << 8.25 << true << false << none << false << false << QString();
    row("SummaTotalt") << L << u"Frame9"_s << QString()           << twips(120, 360, 1455, 255)  << 0.0  << false << false << yellow << true << true << u"Summa totalt"_s;
    row("Frame5")  << F << u"Frame4"_s  << u"Namn underskrift:"_s << twips(240, 4920, 3855, 855) << 9.75 << false << false << none << false << false << QString();
    // The only row that expects bold. Text44 has the same size at normal weight, so the two can't
    // share one font.
    row("Label8")  << L << u"Frame5"_s  << QString()              << twips(120, 240, 3615, 495)  << 15.75 << false << true << white << true << false << u"Namnunderskrift"_s;
    row("Frame12") << F << u"Frame4"_s  << u"Namn Förtydelse:"_s  << twips(4080, 4920, 3855, 855) << 9.75 << false << false << none << false << false << QString();
    row("Text44")  << T << u"Frame12"_s << QString()              << twips(120, 240, 3615, 525)  << 15.75 << false << false << none << false << false << u"Namnförtydligande"_s;
    row("Command1") << B << u"Frame4"_s << u"Skriv ut"_s          << twips(8040, 5040, 1335, 375) << 9.75 << false << false << none << false << false << QString();
    row("Command2") << B << u"Frame4"_s << u"Avsluta"_s           << twips(8040, 5400, 1335, 375) << 9.75 << false << false << none << false << false << QString();
    // clang-format on
}

void TestWindowLayout::controls() {
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QFETCH(double, points);
    QFETCH(bool, underline);
    QFETCH(bool, bold);
    QFETCH(QColor, background);
    QFETCH(bool, border);
    QFETCH(bool, right);
    QFETCH(QString, accessible);
    // The tag of the current row is the control's object name.
    const QString name = QString::fromLatin1(QTest::currentDataTag());

    Fixture f;
    QWidget *w = f.window->control(name);
    QVERIFY(w);
    // The window's own lookup and Qt's search by object name must arrive at the same widget, which
    // ties the name the window uses to the name Qt knows.
    QCOMPARE(f.window->findChild<QWidget *>(name), w);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->geometry(), geometry);
    // isVisible() is true only if the ancestors are shown too, so this also requires the fixture
    // to have shown the window.
    QVERIFY(w->isVisible());
    QVERIFY(w->isEnabled());

    // A control that carries data is recognised by having an accessible name. Its text is content
    // rather than a fixed caption, so the caption lookup is checked only for the rest and for
    // buttons. Data-bearing labels still have their starting text compared below.
    const bool dataBearing = !accessible.isEmpty();
    if (!dataBearing || kind == u"QPushButton")
        QCOMPARE(f.window->caption(name), caption);
    if (auto *label = qobject_cast<QLabel *>(w)) {
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        QCOMPARE(label->frameShape(), border ? QFrame::Box : QFrame::NoFrame);
        // The mask strips the vertical part, so a label that is also centred vertically still
        // compares equal to plain left or right.
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask,
                 right ? Qt::AlignRight : Qt::AlignLeft);
        // A child label does not paint its palette's Window colour unless autoFillBackground is
        // on, so the flag and the colour have to go together. Labels without a colour of their own
        // must leave the flag off and let the parent show through.
        QCOMPARE(label->autoFillBackground(), background.isValid());
        if (background.isValid())
            QCOMPARE(label->palette().color(QPalette::Window), background);
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        // QLineEdit stops at 32767 characters unless told otherwise, so the window has to raise
        // the limit explicitly for this to hold.
        QCOMPARE(edit->maxLength(), std::numeric_limits<int>::max());
        QVERIFY(!edit->isReadOnly());
        QCOMPARE(edit->alignment() & Qt::AlignHorizontal_Mask,
                 right ? Qt::AlignRight : Qt::AlignLeft);
    }
    if (auto *frame = qobject_cast<QGroupBox *>(w))
        QVERIFY(!frame->isCheckable());

    // Qt hands a parent's font down to its children. A control with 0 points inside a Comic Sans
    // frame must therefore have the default font set on it explicitly, or it would show the
    // frame's family and size here.
    const QFont font = w->font();
    if (points == 0) {
        QCOMPARE(font.family(), ZelvurWindow::defaultFont().family());
        QCOMPARE(font.pointSizeF(), ZelvurWindow::defaultFont().pointSizeF());
    } else {
        QCOMPARE(font.family(), Comic);
        QCOMPARE(font.pointSizeF(), points);
        // fonts-comic-neue stands in for the face on Linux.
        QVERIFY2(QFontInfo(font).family().contains(u"Comic"_s),
                 qPrintable(QFontInfo(font).family()));
    }
    // Checked on every control: a frame's underline must not reach its children.
    QCOMPARE(font.underline(), underline);
    QCOMPARE(font.weight(), bold ? QFont::Bold : QFont::Normal);
    QVERIFY(!font.italic());
    QVERIFY(!font.strikeOut());

    QCOMPARE(w->accessibleName(), accessible);
}

// One row per column of the item grid, with left and width in the same units as twips() takes. The
// accessible name is a pattern whose %1 is filled with the line number.
void TestWindowLayout::itemGrid_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("accessible");

    QTest::newRow("txtSpec") << 240 << 4335 << 8.25 << u"Rad %1, specifikation"_s;
    QTest::newRow("txtAnt") << 5040 << 975 << 0.0 << u"Rad %1, antal"_s;
    QTest::newRow("txtPris") << 6480 << 975 << 0.0 << u"Rad %1, pris"_s;
    QTest::newRow("txtSumma") << 7920 << 1335 << 0.0 << u"Rad %1, summa"_s;
}

void TestWindowLayout::itemGrid() {
    QFETCH(int, left);
    QFETCH(int, width);
    QFETCH(double, points);
    QFETCH(QString, accessible);
    const QString name = QString::fromLatin1(QTest::currentDataTag());

    Fixture f;
    // Ten line edits share each of these object names, so a lookup without an index must give
    // nothing rather than an arbitrary member. Valid indexes run from 0 to 9, which makes 10 the
    // first one past the end.
    QVERIFY(!f.window->control(name));
    QVERIFY(!f.window->control(name, 10));
    const QList<QLineEdit *> members = f.window->findChildren<QLineEdit *>(name);
    QCOMPARE(members.size(), 10);
    for (int row = 0; row < 10; ++row) {
        auto *edit = qobject_cast<QLineEdit *>(f.window->control(name, row));
        QVERIFY(edit);
        QCOMPARE(edit->objectName(), name);
        // Since the members share a name, this property is what tells them apart. It counts from
        // 0.
        QCOMPARE(edit->property(ZelvurWindow::IndexProperty).toInt(), row);
        QCOMPARE(edit->parentWidget()->objectName(), u"Frame4"_s);
        // Rows are 360 units, or 24 pixels, apart and 19 pixels high. Row 0 starts at 600 / 15 =
        // 40 and row 9 at (600 + 3240) / 15 = 256. Row 9 ends at pixel 275, just above the strip
        // of frames that starts at 280.
        QCOMPARE(edit->geometry(), twips(left, 600 + 360 * row, width, 285));
        QCOMPARE(edit->font().family(), points == 0 ? ZelvurWindow::defaultFont().family() : Comic);
        QCOMPARE(edit->font().pointSizeF(),
                 points == 0 ? ZelvurWindow::defaultFont().pointSizeF() : points);
        QVERIFY(!edit->font().underline());
        QCOMPARE(edit->maxLength(), std::numeric_limits<int>::max());
        QVERIFY(!edit->isReadOnly());
        // The spoken line number counts from 1 while the index counts from 0, so row 0 of txtAnt
        // is announced as "Rad 1, antal".
        QCOMPARE(edit->accessibleName(), accessible.arg(row + 1));
    }
}

void TestWindowLayout::startState() {
    Fixture f;
    QVERIFY(f.ok);
    // The search is recursive, so it covers the item grid and also the line edit inside the
    // editable combo box.
    for (QLineEdit *edit : f.window->findChildren<QLineEdit *>())
        QVERIFY2(edit->text().isEmpty(), qPrintable(nameOf(edit)));
    QCOMPARE(f.text(u"Label9"_s), QString());
    // The clock labels still show their captions, because the timer's first tick comes about a
    // second after it starts.
    QCOMPARE(f.text(u"Label10"_s), u" "_s);
    for (const char *label : {"ExMoms", "InkMoms", "SummaTotalt", "Label8"})
        QCOMPARE(f.text(QLatin1StringView(label)), QString());
    QCOMPARE(f.text(u"Combo1"_s), QString());
    QCOMPARE(f.focus(), u"Text4"_s);
    QVERIFY(f.recorder.withFocus().isEmpty());
}

// Records every child's geometry, makes the window smaller and then larger than its 657 by 556,
// and expects the rectangles unchanged. They are relative to the parent, so a frame that moved
// would show up in its own entry and not in those of its children.
void TestWindowLayout::resizingMovesNothing() {
    Fixture f;
    QHash<QWidget *, QRect> before;
    for (QWidget *w : f.window->findChildren<QWidget *>())
        before.insert(w, w->geometry());
    f.window->resize(400, 300);
    // A zero wait lets the event loop deliver pending resize and layout events; without it a late
    // move could go unnoticed.
    QTest::qWait(0);
    f.window->resize(1000, 760);
    QTest::qWait(0);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key()->isWindow())
            continue; // the combo box's popup
        QCOMPARE(it.key()->geometry(), it.value());
    }
}

// Pressing Tab once per stop must visit the stops in order and come back to the start. With stops
// A, B, C the forward list is A, B, C, A, one entry longer than the stops because the starting
// focus is recorded first. This also requires Text4 to be the first stop.
void TestWindowLayout::tabOrder() {
    Fixture f;
    QVERIFY(f.ok);
    // The fields are filled before the walk, and the recorder must still be empty once the focus
    // has passed through all of them in both directions.
    f.fillCheckedFields();
    const QStringList stops = tabStops();

    QStringList forward{f.focus()};
    for (qsizetype i = 0; i < stops.size(); ++i) {
        f.press(Qt::Key_Tab);
        forward.append(f.focus());
    }
    QCOMPARE(forward, stops + QStringList{u"Text4"_s});

    QStringList backward{f.focus()};
    for (qsizetype i = 0; i < stops.size(); ++i) {
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
        f.press(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.append(f.focus());
    }
    // The backward walk starts where the forward one ended, on Text4, so it must be the forward
    // list reversed: A, B, C, A becomes A, C, B, A.
    QStringList expected = forward;
    std::reverse(expected.begin(), expected.end());
    QCOMPARE(backward, expected);
    QVERIFY(f.recorder.withFocus().isEmpty());
}

void TestWindowLayout::paymentMethodList() {
    Fixture f;
    auto *combo = qobject_cast<QComboBox *>(f.at(u"Combo1"_s));
    QVERIFY(combo);
    QVERIFY(combo->isEditable());
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries.append(combo->itemText(i));
    QCOMPARE(entries, (QStringList{u"Kontant"_s, u"Kort"_s, u"Check"_s, u"Övrigt"_s}));
    // QComboBox makes the first entry current when items are added to an empty box, so the window
    // has to clear the selection afterwards. Otherwise a new receipt would start with "Kontant"
    // already chosen.
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(combo->currentText(), QString());
}

// Each row targets something an editable QComboBox does by default: completing a prefix ("Ko" to
// "Kontant"), changing typed text to the spelling of a matching entry ("kort" to "Kort"), or
// adding unknown text to the list on Enter ("Faktura"). The window must do none of these,
// whichever key leaves the box.
void TestWindowLayout::paymentMethodKeepsTypedText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");

    QTest::newRow("prefix, Enter") << u"Ko"_s << int(Qt::Key_Return);
    QTest::newRow("prefix, keypad Enter") << u"Ko"_s << int(Qt::Key_Enter);
    QTest::newRow("other case, Enter") << u"kort"_s << int(Qt::Key_Return);
    QTest::newRow("other case, Tab") << u"kort"_s << int(Qt::Key_Tab);
    QTest::newRow("entry, Enter") << u"Kort"_s << int(Qt::Key_Return);
    QTest::newRow("not in the list, Enter") << u"Faktura"_s << int(Qt::Key_Return);
    QTest::newRow("not in the list, Tab") << u"Swish"_s << int(Qt::Key_Tab);
}

void TestWindowLayout::paymentMethodKeepsTypedText() {
    QFETCH(QString, typed);
    QFETCH(int, key);

    Fixture f;
    QVERIFY(f.ok);
    f.fillCheckedFields();
    // Emptied after the fill, so that the typed text is the whole content and not an addition to
    // an earlier value.
    f.set(u"Combo1"_s, QString());
    f.at(u"Combo1"_s)->setFocus();
    QCOMPARE(f.focus(), u"Combo1"_s);
    f.type(typed);
    // Checked before the key as well as after it: completion would alter the text while typing,
    // whereas matching against the list would alter it only on leaving.
    QCOMPARE(f.text(u"Combo1"_s), typed);
    f.press(Qt::Key(key));
    QCOMPARE(f.focus(), u"Text45"_s);
    QCOMPARE(f.text(u"Combo1"_s), typed);
    auto *combo = qobject_cast<QComboBox *>(f.at(u"Combo1"_s));
    // Still four entries with the same last one, so the typed text was neither appended nor put in
    // the last entry's place.
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->itemText(3), u"Övrigt"_s);
}

// The expected format is month-day-year with a 24-hour time and the digits 0 to 9, whatever the
// locale. The German row is 2 January, where a day-first format would give 02-01-2025, and the
// last row requires the year padded to four digits, 0812.
void TestWindowLayout::clock_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("label9");
    QTest::addColumn<QString>("label10");

    QTest::newRow("Swedish") << u"sv_SE"_s << QDate(2024, 3, 7) << QTime(9, 5, 3) << u"03-07-2024"_s
                             << u"09:05:03"_s;
    QTest::newRow("US, 12-hour clock") << u"en_US"_s << QDate(2024, 12, 31) << QTime(23, 59, 58)
                                       << u"12-31-2024"_s << u"23:59:58"_s;
    QTest::newRow("German, day first")
        << u"de_DE"_s << QDate(2025, 1, 2) << QTime(0, 0, 0) << u"01-02-2025"_s << u"00:00:00"_s;
    QTest::newRow("Arabic digits")
        << u"ar_EG"_s << QDate(2031, 11, 9) << QTime(13, 7, 40) << u"11-09-2031"_s << u"13:07:40"_s;
    QTest::newRow("year below 1000")
        << u"sv_SE"_s << QDate(812, 5, 6) << QTime(1, 2, 3) << u"05-06-0812"_s << u"01:02:03"_s;
}

void TestWindowLayout::clock() {
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, label9);
    QFETCH(QString, label10);

    // Set before the fixture is built, so the window is created under the row's locale as well as
    // ticking under it.
    QLocale::setDefault(QLocale(locale));
    QStringList reads;
    // The two functions capture date, time and reads by reference. That lets the test change the
    // time between ticks and see which function was called. The captured variables are declared
    // before the fixture, so they outlive the window that calls them.
    Clock clock{[&] {
                    reads.append(u"date"_s);
                    return date;
                },
                [&] {
                    reads.append(u"time"_s);
                    return time;
                }};
    Fixture f({.clock = clock});
    QVERIFY(f.ok);
    auto *timer = f.window->findChild<QTimer *>(u"Timer1"_s);
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(timer->isActive());
    QVERIFY(!timer->isSingleShot());

    // The ticks are driven here rather than waited for (the timer is stopped so
    // that none comes in between): before the first the labels hold their
    // captions, and each tick reads the clock anew.
    timer->stop();
    QCOMPARE(f.text(u"Label9"_s), QString());
    QCOMPARE(f.text(u"Label10"_s), u" "_s);
    // QTimer's timeout is a private signal that outside code can't emit directly, so it is invoked
    // by name. Timer and test share a thread, so directly connected slots have run by the time the
    // call returns and the labels can be read at once. The result is false if no such method was
    // found.
    const auto tick = [timer] { return QMetaObject::invokeMethod(timer, "timeout"); };
    QVERIFY(tick());
    QCOMPARE(f.text(u"Label9"_s), label9);
    QCOMPARE(f.text(u"Label10"_s), label10);
    // A label reaches assistive technology by its name; what it shows goes along
    // as its description.
    QCOMPARE(f.at(u"Label9"_s)->accessibleDescription(), label9);
    QCOMPARE(f.at(u"Label10"_s)->accessibleDescription(), label10);
    // Exactly one read of each, date first. It also shows that building the window did not read
    // the clock.
    QCOMPARE(reads, (QStringList{u"date"_s, u"time"_s}));

    // The clock functions see these new values through their references. After the second tick
    // reads holds four entries, two per tick, so neither value was kept from the first.
    date = QDate(2031, 12, 31);
    time = QTime(23, 59, 58);
    QVERIFY(tick());
    QCOMPARE(f.text(u"Label9"_s), u"12-31-2031"_s);
    QCOMPARE(f.text(u"Label10"_s), u"23:59:58"_s);
    QCOMPARE(reads.size(), 4);
}

// Each row puts the focus on one control, presses one key and states whether that prints or
// closes. A name with a number in parentheses, as in txtSumma(0), picks one member of the item
// grid.
void TestWindowLayout::buttons_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("prints");
    QTest::addColumn<bool>("closes");

    QTest::newRow("Enter in Text44 only moves to Command1")
        << u"Text44"_s << int(Qt::Key_Return) << false << false;
    QTest::newRow("Enter on Command1 prints")
        << u"Command1"_s << int(Qt::Key_Return) << true << false;
    QTest::newRow("keypad Enter on Command1 prints")
        << u"Command1"_s << int(Qt::Key_Enter) << true << false;
    QTest::newRow("space on Command1 prints")
        << u"Command1"_s << int(Qt::Key_Space) << true << false;
    QTest::newRow("Enter on Command2 closes")
        << u"Command2"_s << int(Qt::Key_Return) << false << true;
    QTest::newRow("space on Command2 closes")
        << u"Command2"_s << int(Qt::Key_Space) << false << true;
    QTest::newRow("Enter elsewhere presses no button")
        << u"txtSumma(0)"_s << int(Qt::Key_Return) << false << false;
}

void TestWindowLayout::buttons() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(bool, prints);
    QFETCH(bool, closes);

    Fixture f;
    QVERIFY(f.ok);
    for (auto *button : f.window->findChildren<QPushButton *>()) {
        // In a dialog, a default or auto-default button can be pressed by Enter typed in another
        // field. Enter has its own meaning in this window's fields, so both flags must be off.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
    // Text4 starts with the focus and is filled before losing it, so that the recorder can be
    // required to stay empty at the end.
    f.set(u"Text4"_s, u"1"_s);
    f.at(from)->setFocus();
    QCOMPARE(f.focus(), from);
    // Created after the focus has been placed, so only signals caused by the key press are
    // counted.
    QSignalSpy printed(f.window.get(), &ZelvurWindow::printRequested);

    f.press(Qt::Key(key));
    QCOMPARE(printed.size(), prints ? 1 : 0);
    QCOMPARE(!f.window->isVisible(), closes);
    QVERIFY(f.recorder.withFocus().isEmpty());
}

// Enter held down on the print button: the keyboard repeats the key, and only the
// first press prints.
void TestWindowLayout::heldEnterPrintsOnce() {
    Fixture f;
    QVERIFY(f.ok);
    f.set(u"Text4"_s, u"1"_s);
    QWidget *button = f.at(u"Command1"_s);
    button->setFocus();
    QSignalSpy printed(f.window.get(), &ZelvurWindow::printRequested);

    // The events are built by hand because the last constructor argument marks a press as
    // auto-repeat. The sequence is one real press, two repeats and a single release; the count is
    // taken after the release, so a print triggered by letting go would be counted too.
    for (const bool repeated : {false, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeated);
        QApplication::sendEvent(button, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    QCOMPARE(printed.size(), 1);
    // Printing must leave the focus on the button.
    QCOMPARE(f.focus(), u"Command1"_s);
}

void TestWindowLayout::closingAsksNothing() {
    Fixture f;
    QVERIFY(f.ok);
    // Text4 is empty and holds the focus: closing still asks nothing.
    QSignalSpy printed(f.window.get(), &ZelvurWindow::printRequested);
    // close() returns true only if the window accepted the close event, so a refusal would fail
    // here before visibility is looked at.
    QVERIFY(f.window->close());
    QVERIFY(!f.window->isVisible());
    QVERIFY(f.recorder.withFocus().isEmpty());

    // The second window closes through its button instead of close(), this time with Text4 filled
    // before the click.
    Fixture g;
    QVERIFY(g.ok);
    g.set(u"Text4"_s, u"1"_s);
    g.click(u"Command2"_s);
    QVERIFY(!g.window->isVisible());
    QVERIFY(g.recorder.withFocus().isEmpty());
    QCOMPARE(printed.size(), 0);
}

// Covers each Field value by its number. Item fields are sampled at the first row, a middle one
// and the last (0, 4, 9); the others have a single entry at row 0. Tags take the form txtPris(4),
// with the row counted from 0.
void TestWindowLayout::fieldsAreTheControls_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("row");
    for (int field = 0; field < FieldCount; ++field) {
        const Field f = Field(field);
        for (int row : isItemField(f) ? QList<int>{0, 4, 9} : QList<int>{0}) {
            const QString tag =
                isItemField(f) ? u"%1(%2)"_s.arg(fieldName(f)).arg(row) : fieldName(f);
            QTest::newRow(qPrintable(tag)) << field << row;
        }
    }
}

// Checks the binding in both directions: text written through fields() must show in the control,
// and text put into the control must be read back through fields(). A binding that kept its own
// copy, updated only by its own setter, would fail the second half.
void TestWindowLayout::fieldsAreTheControls() {
    QFETCH(int, field);
    QFETCH(int, row);
    const Field id = Field(field);

    Fixture f;
    // The two interfaces address single controls differently: control() is given -1 for a control
    // without an index, while fields() is given row 0.
    QWidget *w = f.window->control(fieldName(id), isItemField(id) ? row : -1);
    QVERIFY(w);
    // Reads the widget itself, not the window's accessors, so the comparison does not rely on the
    // code under test. A field must be a line edit, a combo box or a label; the last cast is
    // dereferenced without a test, so a new kind of control needs its own branch here and in the
    // write below.
    auto shown = [w]() -> QString {
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            return edit->text();
        if (auto *combo = qobject_cast<QComboBox *>(w))
            return combo->lineEdit()->text();
        return qobject_cast<QLabel *>(w)->text();
    };

    f.window->fields().setText(id, row, u"skrivet"_s);
    QCOMPARE(shown(), u"skrivet"_s);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(u"visat"_s);
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        combo->lineEdit()->setText(u"visat"_s);
    else
        qobject_cast<QLabel *>(w)->setText(u"visat"_s);
    QCOMPARE(f.window->fields().text(id, row), u"visat"_s);
}

// Supplies main(), which creates the application object the widgets need and runs the slots. The
// .moc include after it is required because a class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
