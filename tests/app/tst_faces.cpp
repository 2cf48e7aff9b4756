// The faces that the window and the page come out in, as fontconfig resolves
// them. Run twice: with the machine's fonts, where Comic Neue stands in for Comic
// Sans MS, and with ZELVUR_TEST_WITHOUT_COMIC_NEUE set beside a fontconfig
// configuration of the desktop's rules that knows only the DejaVu and the URW
// fonts: there the names of the receipt's fonts must fall back to the plain sans
// face that fontconfig gives for "sans-serif", not to the calligraphic Z003 that
// its rules rank next for "Comic Sans MS".
#include "printer.h"
#include "printsupport.h"
#include "receiptpage.h"
#include "typicalreceipt.h"
#include "windowfixture.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPrinter>
#include <QRegularExpression>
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

// The face that a font of the receipt must resolve to here.
QString expectedFace() {
    if (withoutComicNeue())
        return QFontInfo(QFont(u"sans-serif"_s)).family();
    return QFontDatabase::hasFamily(ReceiptFace) ? ReceiptFace : u"Comic Neue"_s;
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
    void windowFaces();
    void pageFaces();
};

// The machine as each run needs it: the decorative face is there to be picked
// wrongly, and Comic Neue is there or not as the run says.
void TestFaces::initTestCase() {
    QCOMPARE(QFontDatabase::hasFamily(u"Comic Neue"_s), !withoutComicNeue());
    if (withoutComicNeue()) {
        QVERIFY(!QFontDatabase::hasFamily(ReceiptFace));
        QVERIFY(QFontDatabase::hasFamily(u"Z003"_s));
        QCOMPARE(QFontInfo(QFont(ReceiptFace)).family(), u"Z003"_s); // the name alone
        QVERIFY(!expectedFace().isEmpty());
        QVERIFY(expectedFace() != u"Z003"_s);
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

// Every text of the typical receipt's page, in the fonts the printer drew it in,
// and the fonts that the PDF file embeds.
void TestFaces::pageFaces() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"receipt.pdf"_s);
    QPrinter device(QPrinter::HighResolution);
    setPdfOutput(device, path);

    MemoryReceiptFields fields;
    fillTypicalReceipt(fields);
    Printer printer(device);
    PrintRecorder recorder;
    printer.setObserver(&recorder);
    QVERIFY(renderReceiptPage(resolveReceiptPage(fields, WindowCaptions), printer));
    QVERIFY2(printer.EndDoc(), qPrintable(printer.errorString()));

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

QTEST_MAIN(TestFaces)
#include "tst_faces.moc"
