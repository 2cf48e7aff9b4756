// The start-up and receipt-to-PDF floors show the receipt window's widgets in bare
// Qt (bench/bareform.h). They are a floor only while they show the same window: the
// same widgets, one for one, and the same pixels.

#include "bareform.h"
#include "platformdoubles.h"

#include "zelvurwindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace zelvur;
using namespace Qt::StringLiterals;

namespace {

// What one widget shows and how it is made, in one line. The window is a QWidget
// of its own class in the program, a plain one in the floor.
QString describe(const QWidget *w) {
    QStringList parts{
        w->isWindow() ? u"window"_s : QString::fromLatin1(w->metaObject()->className()),
        w->objectName(), w->parentWidget() ? w->parentWidget()->objectName() : QString()};
    const QRect g = w->geometry();
    parts << u"%1,%2 %3x%4"_s.arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
          << w->font().toString() << w->accessibleName()
          << w->palette().color(QPalette::Window).name()
          << w->palette().color(QPalette::WindowText).name()
          << QString::number(w->autoFillBackground()) << QString::number(w->focusPolicy())
          << QString::fromLatin1(w->style()->metaObject()->className());
    if (auto *frame = qobject_cast<const QGroupBox *>(w))
        parts << frame->title();
    if (auto *label = qobject_cast<const QLabel *>(w))
        parts << label->text() << QString::number(label->alignment())
              << QString::number(label->frameStyle());
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        parts << edit->text() << QString::number(edit->alignment())
              << QString::number(edit->maxLength());
    if (auto *button = qobject_cast<const QPushButton *>(w))
        parts << button->text() << QString::number(button->autoDefault());
    if (auto *combo = qobject_cast<const QComboBox *>(w)) {
        parts << QString::number(combo->isEditable()) << combo->currentText()
              << QString::number(combo->insertPolicy())
              << QString::number(combo->completer() != nullptr);
        for (int i = 0; i < combo->count(); ++i)
            parts << combo->itemText(i);
    }
    return parts.join(u'|');
}

// The window and every widget in it, in the order they were made.
QStringList describeTree(const QWidget &window) {
    QStringList tree{describe(&window), window.windowTitle()};
    for (const QWidget *w : window.findChildren<QWidget *>())
        tree << describe(w);
    return tree;
}

} // namespace

class TestBareForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameWidgets() {
        testsupport::RecordingMessageBoxes boxes;
        const ZelvurWindow window({boxes});
        const bench::BareForm form;
        const QStringList real = describeTree(window);
        const QStringList bare = describeTree(form);
        for (qsizetype i = 0; i < std::min(real.size(), bare.size()); ++i)
            QCOMPARE(bare.at(i), real.at(i));
        QCOMPARE(bare.size(), real.size());
    }

    // Each shown on its own and active, as at start-up: the focus in Text4.
    void samePixels() {
        testsupport::RecordingMessageBoxes boxes;
        const QImage real = activeImage(std::make_unique<ZelvurWindow>(Platform{boxes}));
        QVERIFY(!real.isNull());
        QCOMPARE(activeImage(std::make_unique<bench::BareForm>()), real);
    }

private:
    static QImage activeImage(std::unique_ptr<QWidget> window) {
        if (!testsupport::showAndActivate(*window))
            return {};
        return window->grab().toImage();
    }
};

QTEST_MAIN(TestBareForm)
#include "tst_bareform.moc"
