// Faults between the printer dialog and the printed page: an output file that
// cannot be written, a printer queue that goes away after the user chose it. The
// user gets the Swedish failure message, the window keeps every text, and the
// next print works.
//
// The tests run as root in CI, where folder permissions do not stop a write. The
// unwritable file is therefore made in ways that hold for root too (a "folder"
// that is a regular file, a folder that does not exist), and the folder without
// write permission is tried with the effective user id dropped to "nobody" for
// the length of the print when the test runs as root.
//
// The vanishing queue needs a CUPS scheduler: run under tests/e2e/with-cups.sh
// (as the suite's tst_print_faults_cups does), the test deletes the chosen queue
// from inside the printer dialog; without it that test is skipped.
#include "hardeningsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace zelvur;
using namespace zelvur::hardening;

namespace {

// Runs `work` with the effective user id of "nobody" when the process runs as
// root, so that file permissions apply to it; as any other user, just runs it.
template <typename Work> bool asUnprivileged(Work work) {
    if (geteuid() != 0) {
        work();
        return true;
    }
    const passwd *nobody = getpwnam("nobody");
    if (!nobody || setegid(nobody->pw_gid) != 0 || seteuid(nobody->pw_uid) != 0)
        return false;
    work();
    return seteuid(0) == 0 && setegid(0) == 0;
}

} // namespace

class PrintFaultsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Prints once more, to a file that can be written, after a failed print.
    void nextPrintWorks(Harness &harness, qsizetype messagesBefore) {
        const QString good = m_dir.filePath(u"next.pdf"_s);
        QFile::remove(good);
        harness.dialog.answer = ScriptedPrinterDialog::acceptPdf(good);
        harness.observer.texts.clear();
        QTest::mouseClick(harness.window().printButton(), Qt::LeftButton);
        QCOMPARE(harness.messageBoxes.size(), messagesBefore);
        QVERIFY(QFileInfo(good).size() > 0);
        // The whole receipt is on the page, the totals with it.
        QVERIFY(harness.observer.texts.contains(u"Zelvur AB"_s));
        QVERIFY(harness.observer.texts.contains(u"31,25"_s));
        QVERIFY(harness.observer.texts.contains(u"Anna Andersson"_s));
    }

    void verifyFailureMessage(const Harness &harness) {
        QCOMPARE(harness.messageBoxes.size(), 1);
        const Message &message = harness.messageBoxes.shown().first();
        QCOMPARE(message.title, ReceiptPrinting::FailureTitle);
        QVERIFY2(message.prompt.startsWith(u"Kvittot kunde inte"_s), qPrintable(message.prompt));
        QVERIFY2(message.prompt.endsWith(u"!!!"_s), qPrintable(message.prompt));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void unwritableFile_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("unprivileged");

        // A regular file where the folder should be: ENOTDIR, for root as well.
        QFile plain(m_dir.filePath(u"vanlig-fil"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("x");
        plain.close();
        QTest::newRow("folder is a regular file") << plain.fileName() + u"/kvitto.pdf"_s << false;

        QTest::newRow("folder does not exist") << m_dir.filePath(u"saknas/kvitto.pdf"_s) << false;

        const QString locked = m_dir.filePath(u"skrivskyddad"_s);
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther |
                                                  QFile::ReadGroup | QFile::ExeGroup));
        QTest::newRow("folder without write permission") << locked + u"/kvitto.pdf"_s << true;
    }

    void unwritableFile() {
        QFETCH(QString, path);
        QFETCH(bool, unprivileged);

        Harness harness;
        QVERIFY(harness.show());
        harness.typeFirstRow();
        harness.typeRest();
        QCOMPARE(harness.fields().text(Field::SummaTotalt), u"31,25"_s);
        QCOMPARE(harness.messageBoxes.messages(), QList<Message>());
        const QHash<QString, QString> before = harness.snapshot();

        harness.dialog.answer = ScriptedPrinterDialog::acceptPdf(path);
        const auto click = [&] {
            QTest::mouseClick(harness.window().printButton(), Qt::LeftButton);
        };
        if (unprivileged)
            QVERIFY2(asUnprivileged(click), "could not switch the effective user id");
        else
            click();

        QCOMPARE(harness.dialog.shown, 1);
        verifyFailureMessage(harness);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(harness.snapshot(), before);

        nextPrintWorks(harness, 1);
        QCOMPARE(harness.snapshot(), before);
    }

    // The queue chosen in the dialog is deleted before the page is printed.
    void printerDisappears() {
        const QString queue = qEnvironmentVariable("ZELVUR_CUPS_QUEUE");
        if (queue.isEmpty())
            QSKIP("needs the private CUPS scheduler of tests/e2e/with-cups.sh");

        Harness harness;
        QVERIFY(harness.show());
        harness.typeFirstRow();
        harness.typeRest();
        const QHash<QString, QString> before = harness.snapshot();

        bool deleted = false;
        harness.dialog.answer = [&](QPrinter &printer) {
            printer.setPrinterName(queue);
            if (printer.outputFormat() == QPrinter::NativeFormat)
                deleted = QProcess::execute(u"lpadmin"_s, {u"-x"_s, queue}) == 0;
            return true;
        };
        QTest::mouseClick(harness.window().printButton(), Qt::LeftButton);
        QVERIFY2(deleted, "the queue was not chosen or could not be deleted");

        QCOMPARE(harness.dialog.shown, 1);
        verifyFailureMessage(harness);
        QCOMPARE(harness.snapshot(), before);

        nextPrintWorks(harness, 1);
        QCOMPARE(harness.snapshot(), before);
    }
};

QTEST_MAIN(PrintFaultsTest)
#include "tst_print_faults.moc"
