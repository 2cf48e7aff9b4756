// The faces that the window and the page come out in, as fontconfig resolves
// them. Run three times: with the machine's fonts, where Comic Neue stands in for
// Comic Sans MS; with ZELVUR_TEST_WITHOUT_COMIC_NEUE set beside a fontconfig
// configuration of the desktop's rules that knows only the DejaVu and the URW
// fonts, where the calligraphic Z003 is what its rules rank next for "Comic Sans
// MS"; and again without Comic Neue where ZELVUR_TEST_WIDE_SANS_SERIF names the
// wide face that the configuration gives for "sans-serif". Without Comic Neue the
// receipt's fonts must come out in the plain face, and in every run the page's
// texts must stay on the paper and the window's captions inside their controls.
#include "printer.h"
#include "printsupport.h"
#include "receiptface.h"
#include "receiptpage.h"
#include "typicalreceipt.h"
#include "windowfixture.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvur;
using namespace zelvur::testsupport;
using namespace Qt::StringLiterals;

namespace {

const QString ReceiptFace = u"Comic Sans MS"_s;

bool withoutComicNeue() {
    return qEnvironmentVariableIsSet("ZELVUR_TEST_WITHOUT_COMIC_NEUE");
}

// The wide face that this run's "sans-serif" is; empty for the usual one.
QString wideSansSerif() {
    return qEnvironmentVariable("ZELVUR_TEST_WIDE_SANS_SERIF");
}

// The face that a font of the receipt must resolve to here.
QString expectedFace() {
    if (withoutComicNeue())
        return PlainFace;
    return QFontDatabase::hasFamily(ReceiptFace) ? ReceiptFace : u"Comic Neue"_s;
}

// The family QFontInfo gives, without the foundry that it adds in brackets where
// two foundries have a family of that name ("Nimbus Sans [urw]").
QString familyOf(const QFont &font) {
    static const QRegularExpression foundry(u" \\[[^\\]]*\\]$"_s);
    return QFontInfo(font).family().remove(foundry);
}

// The typical receipt, printed to a PDF file at `path` on `device`.
bool printTypicalReceipt(QPrinter &device, const QString &path, PrintRecorder &recorder) {
    setPdfOutput(device, path);
    MemoryReceiptFields fields;
    fillTypicalReceipt(fields);
    Printer printer(device);
    printer.setObserver(&recorder);
    if (!renderReceiptPage(resolveReceiptPage(fields, WindowCaptions), printer))
        return false;
    if (!printer.EndDoc()) {
        qWarning("%s", qPrintable(printer.errorString()));
        return false;
    }
    return true;
}

// Empty when `font` resolves to `face`, upright; otherwise what it resolved to.
QString mismatch(const QFont &font, const QString &face) {
    const QFontInfo info(font);
    if (info.family() == face && !info.italic() &&
        !info.styleName().contains(u"Italic"_s, Qt::CaseInsensitive))
        return {};
    return u"%1 %2pt resolved to %3 \"%4\""_s.arg(font.family())
        .arg(font.pointSizeF())
        .arg(info.family(), info.styleName());
}

} // namespace

class TestFaces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void chosenFace_data();
    void chosenFace();
    void windowFaces();
    void windowCaptionsFit();
    void pageFaces();
    void pageFits();
};

// The machine as each run needs it: the decorative face is there to be picked
// wrongly, and Comic Neue is there or not as the run says.
void TestFaces::initTestCase() {
    QCOMPARE(QFontDatabase::hasFamily(u"Comic Neue"_s), !withoutComicNeue());
    if (withoutComicNeue()) {
        QVERIFY(!QFontDatabase::hasFamily(ReceiptFace));
        QVERIFY(QFontDatabase::hasFamily(u"Z003"_s));
        QVERIFY(QFontDatabase::hasFamily(PlainFace));
        // What the name alone, and the name with the hint of a sans face, come to.
        QFont hinted(ReceiptFace);
        hinted.setStyleHint(QFont::SansSerif);
        if (wideSansSerif().isEmpty()) {
            QCOMPARE(QFontInfo(QFont(ReceiptFace)).family(), u"Z003"_s);
        } else {
            QCOMPARE(QFontInfo(QFont(u"sans-serif"_s)).family(), wideSansSerif());
            QCOMPARE(QFontInfo(hinted).family(), wideSansSerif());
        }
    }
}

// The face that a family is drawn in: the family itself where this machine has it
// (or Comic Neue, for Comic Sans MS), otherwise the plain face, never the one that
// fontconfig ranks first for the name.
void TestFaces::chosenFace_data() {
    QTest::addColumn<QString>("family");
    // What stands in for the family where the family itself is not installed.
    QTest::addColumn<QString>("standIn");

    QTest::newRow("receipt face") << ReceiptFace << u"Comic Neue"_s;
    QTest::newRow("receipt face, other case") << u"comic sans ms"_s << u"Comic Neue"_s;
    QTest::newRow("plain face") << PlainFace << QString();
    QTest::newRow("another DejaVu face") << u"DejaVu Sans Mono"_s << QString();
    // A URW face, known under two foundries; not installed in every run.
    QTest::newRow("URW sans") << u"Nimbus Sans"_s << QString();
    // Installed in the runs without Comic Neue: a face of the machine's is drawn as
    // it is, whatever it looks like.
    QTest::newRow("calligraphic face") << u"Z003"_s << QString();
    QTest::newRow("a face no machine has") << u"Zelvur Kvitto Sans"_s << QString();
}

void TestFaces::chosenFace() {
    QFETCH(QString, family);
    QFETCH(QString, standIn);
    const bool installed = QFontDatabase::hasFamily(family);
    const bool stoodIn = !installed && !standIn.isEmpty() && QFontDatabase::hasFamily(standIn);
    const QString expected = installed ? family : stoodIn ? standIn : PlainFace;

    QCOMPARE(hasFace(family), installed || stoodIn);
    for (const bool bold : {false, true}) {
        QFont font;
        font.setBold(bold);
        setFace(font, family);
        font.setPointSizeF(10);
        QCOMPARE(font.family(), family);
        QCOMPARE(familyOf(font).toLower(), expected.toLower());
    }
}

// Every control in a receipt face, whatever its size and weight.
void TestFaces::windowFaces() {
    Fixture f;
    QVERIFY(f.ok);
    const QString face = expectedFace();
    int inReceiptFace = 0;
    for (const QWidget *widget : f.window->findChildren<QWidget *>()) {
        if (widget->font().family() != ReceiptFace)
            continue;
        ++inReceiptFace;
        const QString wrong = mismatch(widget->font(), face);
        QVERIFY2(wrong.isEmpty(), qPrintable(widget->objectName() + u": "_s + wrong));
    }
    QVERIFY(inReceiptFace > 0);
}

// Every caption of the window, whatever its face, inside its control: a face too
// wide for the fixed controls cuts the end off. A caption ends where the ink of its
// last character ends: the bearing after it (and an underline under that) may lie
// past the control's edge, and so may less than half a pixel of ink, the rim of a
// pixel column that the edge still shows.
void TestFaces::windowCaptionsFit() {
    Fixture f;
    QVERIFY(f.ok);
    int captions = 0;
    for (const QWidget *widget : f.window->findChildren<QWidget *>()) {
        QString text;
        qreal textLeft = 0;
        qreal roomRight = widget->width();
        if (const auto *frame = qobject_cast<const QGroupBox *>(widget)) {
            text = frame->title();
            QStyleOptionGroupBox option;
            option.initFrom(frame);
            option.text = text;
            option.textAlignment = frame->alignment();
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            option.lineWidth = 1;
            textLeft =
                frame->style()
                    ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame)
                    .left();
        } else if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            text = label->text();
            textLeft = label->contentsRect().left();
            roomRight = label->contentsRect().right() + 1;
        } else if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
            text = button->text();
            textLeft = button->contentsRect().left();
            roomRight = button->contentsRect().right() + 1;
        }
        if (text.trimmed().isEmpty())
            continue;
        ++captions;
        const QFontMetricsF metrics(widget->font());
        const qreal right =
            textLeft + metrics.horizontalAdvance(text) - metrics.rightBearing(text.back());
        QVERIFY2(right < roomRight + 0.5,
                 qPrintable(u"%1 \"%2\" in %3: ends at %4 px of %5"_s
                                .arg(widget->objectName(), text, QFontInfo(widget->font()).family())
                                .arg(right)
                                .arg(roomRight)));
    }
    QVERIFY(captions > 0);
}

// Every text of the typical receipt's page, in the fonts the printer drew it in,
// and the fonts that the PDF file embeds.
void TestFaces::pageFaces() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"receipt.pdf"_s);
    QPrinter device(QPrinter::HighResolution);
    PrintRecorder recorder;
    QVERIFY(printTypicalReceipt(device, path, recorder));

    const QString face = expectedFace();
    QVERIFY(!recorder.texts.isEmpty());
    for (const PrintedText &printed : recorder.texts) {
        QCOMPARE(printed.font.family(), ReceiptFace);
        const QString wrong = mismatch(printed.font, face);
        QVERIFY2(wrong.isEmpty(), qPrintable(u'"' + printed.text + u"\": "_s + wrong));
    }

    // pdffonts lists each font by its PostScript name under two heading lines,
    // with a subset tag in front where the font is a subset: "ABCDEF+ComicNeue-Bold".
    const QString listing = runPoppler(u"pdffonts"_s, {path});
    static const QRegularExpression subsetTag(u"^[A-Z]{6}\\+"_s);
    const QString postScriptFace = QString(face).remove(u' ');
    const QStringList rows = listing.split(u'\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY2(!rows.isEmpty(), qPrintable(listing));
    for (const QString &row : rows) {
        const QString name = row.section(u' ', 0, 0).remove(subsetTag);
        QVERIFY2(name.startsWith(postScriptFace) && !name.contains(u"Italic"_s),
                 qPrintable(name + u" in\n"_s + listing));
    }
}

// Every text of the typical receipt's page ends inside the printable width, as the
// printer measures it, and the words of each line's last text are on the page as
// poppler reads it back: the totals and their captions at the right end too.
void TestFaces::pageFits() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"receipt.pdf"_s);
    QPrinter device(QPrinter::HighResolution);
    PrintRecorder recorder;
    QVERIFY(printTypicalReceipt(device, path, recorder));
    QVERIFY(!recorder.texts.isEmpty());

    const QPageLayout layout = device.pageLayout();
    const qreal printableWidth = layout.paintRectPixels(device.resolution()).width();
    QMap<qreal, const PrintedText *> lastOfLine; // by the line's top
    for (const PrintedText &printed : recorder.texts) {
        const qreal right = printed.position.x() +
                            QFontMetricsF(printed.font, &device).horizontalAdvance(printed.text);
        QVERIFY2(
            right <= printableWidth,
            qPrintable(
                u"\"%1\" ends at %2 of %3 px"_s.arg(printed.text).arg(right).arg(printableWidth)));
        const PrintedText *&last = lastOfLine[printed.position.y()];
        if (!last || last->position.x() < printed.position.x())
            last = &printed;
    }

    const QList<PdfWord> words = pdfWords(path);
    const qreal paperRight = layout.paintRect(QPageLayout::Point).right();
    for (const PdfWord &word : words)
        QVERIFY2(word.box.right() <= paperRight + 0.5,
                 qPrintable(u"\"%1\" ends at %2 of %3 pt"_s.arg(word.text)
                                .arg(word.box.right())
                                .arg(paperRight)));
    for (const PrintedText *last : std::as_const(lastOfLine)) {
        for (const QString &word : last->text.split(u' ', Qt::SkipEmptyParts)) {
            if (!wordOf(words, word)) // which fails the test, naming the word
                return;
        }
    }
}

QTEST_MAIN(TestFaces)
#include "tst_faces.moc"
