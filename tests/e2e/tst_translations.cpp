// Qt's own texts as a Swedish user meets them: Debian's qt_sv.qm with our completion
// installed after it, in the order that the program's start-up uses.
#include "toolkittranslation.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

struct Lookup {
    QByteArray context;
    QByteArray source;
    QByteArray disambiguation;
    friend bool operator==(const Lookup &, const Lookup &) = default;
};

size_t qHash(const Lookup &l, size_t seed = 0) {
    return qHashMulti(seed, l.context, l.source, l.disambiguation);
}

// Sits on top of the real translators and notes every text that Qt looks up. It
// answers nothing itself, so Qt goes on to the translators below it.
class RecordingTranslator final : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *disambiguation,
                      int) const override {
        m_seen.insert({context, source, disambiguation});
        return {};
    }
    bool isEmpty() const override { return false; }
    QSet<Lookup> seen() const { return m_seen; }

private:
    mutable QSet<Lookup> m_seen;
};

// Watches for the next modal window above the printer dialog, gives it to `act`
// and closes it; the click that opens it returns once it is closed.
zelvur::testsupport::ModalWatch whenModalOpens(std::function<void(QWidget *)> act) {
    return zelvur::testsupport::ModalWatch([act = std::move(act)](QWidget *modal) {
        if (qobject_cast<QPrintDialog *>(modal))
            return false;
        act(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        return true;
    });
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void completesDebianCatalogue_data();
    void completesDebianCatalogue();
    void dialogsShowNoUntranslatedText();

private:
    QTranslator m_qt;
    QTranslator m_ours;
};

void TestTranslations::initTestCase() {
    QVERIFY2(m_qt.load(u"qt_sv"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)),
             "Debian's qt_sv.qm (qt6-translations-l10n) is missing");
    QVERIFY2(zelvur::loadToolkitCompletion(m_ours), "our compiled catalogue is missing");
    QVERIFY(!m_ours.isEmpty());
    QCOMPARE(m_ours.language(), u"sv_SE"_s);
    QApplication::installTranslator(&m_qt);
    QApplication::installTranslator(&m_ours);
}

void TestTranslations::completesDebianCatalogue_data() {
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("swedish");
    QTest::addColumn<bool>("debianHasIt");

    // Texts that Debian's catalogue leaves in English and ours supplies.
    QTest::newRow("print button") << "QPrintDialog"_ba
                                  << "&Print"_ba << u"&Skriv ut"_s << false;
    QTest::newRow("cancel button") << "QPlatformTheme"_ba
                                   << "Cancel"_ba << u"Avbryt"_s << false;
    QTest::newRow("properties button") << "QPrintWidget"_ba
                                       << "P&roperties"_ba << u"&Egenskaper"_s << false;
    QTest::newRow("printer name") << "QPrintWidget"_ba
                                  << "&Name:"_ba << u"&Namn:"_s << false;
    QTest::newRow("copies") << "QPrintSettingsOutput"_ba
                            << "Copies:"_ba << u"Kopior:"_s << false;
    QTest::newRow("page set") << "QPrintSettingsOutput"_ba
                              << "Page Set:"_ba << u"Sidurval:"_s << false;
    QTest::newRow("options button") << "QPrintDialog"_ba
                                    << "&Options >>"_ba << u"&Alternativ >>"_s << false;
    QTest::newRow("print to file")
        << "QPrintDialog"_ba
        << "Print to File (PDF)"_ba << u"Skriv till fil (PDF)"_s << false;
    QTest::newRow("properties title") << "QPrintPropertiesDialog"_ba
                                      << "Printer Properties"_ba << u"Skrivaregenskaper"_s << false;
    QTest::newRow("margins") << "QPageSetupWidget"_ba
                             << "Margins"_ba << u"Marginaler"_s << false;
    QTest::newRow("message box yes") << "QPlatformTheme"_ba
                                     << "&Yes"_ba << u"&Ja"_s << false;
    // Texts that Debian's catalogue has: ours must not hide them.
    QTest::newRow("dialog title from Debian") << "QPrintDialog"_ba
                                              << "Print"_ba << u"Skriv ut"_s << true;
    QTest::newRow("collate from Debian") << "QPrintSettingsOutput"_ba
                                         << "Collate"_ba << u"Sortera"_s << true;
    QTest::newRow("line edit menu from Debian") << "QLineEdit"_ba
                                                << "Select All"_ba << u"Markera alla"_s << true;
}

void TestTranslations::completesDebianCatalogue() {
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    QFETCH(QString, swedish);
    QFETCH(bool, debianHasIt);

    const QString debian = m_qt.translate(context.constData(), source.constData());
    if (debianHasIt)
        QCOMPARE(debian, swedish);
    else
        QVERIFY2(debian.isEmpty(), qPrintable(u"Debian's catalogue has it now: "_s + debian));

    QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()), swedish);
}

// Opens the printer dialog as the program does, with its options, the printer's
// properties, the print-to-file choice with its file dialog, and the message box, and
// checks that every text Qt looked up on the way has a Swedish translation.
void TestTranslations::dialogsShowNoUntranslatedText() {
    const QByteArray queue = qgetenv("ZELVUR_CUPS_QUEUE");
    if (!queue.isEmpty()) {
        // Under the private scheduler the CUPS parts of the dialog must be reached too.
        QVERIFY2(QPrinterInfo::availablePrinterNames().contains(QString::fromUtf8(queue)),
                 "the private CUPS queue is not visible to Qt");
    }

    RecordingTranslator recorder;
    QApplication::installTranslator(&recorder);
    const auto removeRecorder = qScopeGuard([&] { QApplication::removeTranslator(&recorder); });

    QPrinter printer;
    bool propertiesOpened = false;
    bool fileDialogOpened = false;
    {
        QPrintDialog dialog(&printer);
        QTimer::singleShot(0, &dialog, [&] {
            auto *printers = dialog.findChild<QComboBox *>(u"printers"_s);
            auto *properties = dialog.findChild<QPushButton *>(u"properties"_s);
            auto *fileBrowser = dialog.findChild<QToolButton *>(u"fileBrowser"_s);
            if (!printers || !properties || !fileBrowser) {
                dialog.reject();
                return;
            }
            // Open and close the options part: its button says ">>" and then "<<".
            for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
                if (b->text().contains(u">>"_s)) {
                    b->click();
                    b->click();
                }
            if (!queue.isEmpty()) {
                printers->setCurrentIndex(printers->findText(QString::fromUtf8(queue)));
                const auto watch = whenModalOpens([&](QWidget *) { propertiesOpened = true; });
                properties->click();
            }
            // The last entry is Qt's own print-to-file (PDF).
            printers->setCurrentIndex(printers->count() - 1);
            const auto watch = whenModalOpens([&](QWidget *modal) {
                fileDialogOpened = qobject_cast<QFileDialog *>(modal) != nullptr;
            });
            fileBrowser->click();
            dialog.reject();
        });
        dialog.exec();
    }
    QVERIFY2(fileDialogOpened, "the print-to-file dialog did not open");
    if (!queue.isEmpty())
        QVERIFY2(propertiesOpened, "the printer's properties did not open");

    QMessageBox box(QMessageBox::Critical, u"Nummer saknas"_s, u"Du glömde ange Nummer!!!"_s,
                    QMessageBox::Ok);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.button(QMessageBox::Ok)->text(), u"OK"_s);
    box.close();

    // Texts that are looked up but not shown: the layout direction marker, the key names
    // that QKeySequence compares while it parses the file dialog's shortcuts, and an image
    // writer's error that the dialogs never display.
    const QSet<QByteArray> notShown{"QGuiApplication", "QShortcut", "QImageWriter"};
    QStringList untranslated;
    const QSet<Lookup> seen = recorder.seen();
    QVERIFY(!seen.isEmpty());
    for (const Lookup &l : seen) {
        if (notShown.contains(l.context))
            continue;
        const char *dis = l.disambiguation.isEmpty() ? nullptr : l.disambiguation.constData();
        if (m_ours.translate(l.context, l.source, dis).isEmpty() &&
            m_qt.translate(l.context, l.source, dis).isEmpty())
            untranslated << QString::fromUtf8(l.context + " | " + l.source);
    }
    untranslated.sort();
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(u'\n')));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
