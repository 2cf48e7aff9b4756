// What printing says: each report of the print path, with what it names, as the person
// reads it in the window's notice.
#include "printmessages.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace zelvur;

// Checks the wording of print notices by table: one row is one test with its own name in the log.
// A row for message() holds a whole PrintReport, built by the small helpers below, and
// printMessage() must turn it into exactly the expected prompt and title. A second table calls
// printerReasonText() directly with printer keywords and a printer message, the same kind of input
// that the job rows carry inside a report. The tests share no state, so rows can be added or moved
// freely.
Q_DECLARE_METATYPE(PrintReport)

namespace {

// The braces fill PrintReport by position, so this order must follow its declaration; two swapped
// members of the same type would still compile. The sixth value is false here and true in the two
// file helpers, which is what separates "på Kassa" from "till filen /tmp/k.pdf".
PrintReport report(PrintReason reason, const QString &target = {}, const QString &detail = {}) {
    return {reason, target, detail, {}, {}, false, {}};
}

PrintReport file(PrintReason reason, const QString &path, const QString &detail = {}) {
    return {reason, path, detail, {}, {}, true, {}};
}

// The cause travels as a kind and a folder, and the detail stays empty, so the wording must come
// from the kind alone.
PrintReport fileFailed(const QString &path, FileProblem::Kind kind, const QString &folder = {}) {
    return {PrintReason::FileFailed, path, {}, {}, {}, true, {kind, folder}};
}

// Keywords and the printer's free text stay apart, because the rows check which of the two is
// quoted when both are given.
PrintReport job(PrintReason reason, const QStringList &printerReasons = {},
                const QString &printerMessage = {}) {
    return {reason, u"Kassa"_s, {}, printerReasons, printerMessage, false, {}};
}

// The titles that several rows share; a title used by one row is written out there.
const QString Failed = u"Utskrift misslyckades"_s;
const QString Waiting = u"Kvittot väntar i kön"_s;

} // namespace

// Qt Test runs each _data slot before the slot of the same name, then calls that slot once per
// row. Renaming one of a pair breaks the link.
class TestPrintMessages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void message_data();
    void message();
    void printerReason_data();
    void printerReason();
};

// Values are streamed in the order of the columns, and the column names must match those in the
// QFETCH lines of message(). Expected texts are written out whole, so any change of wording or
// punctuation has to be made here too.
void TestPrintMessages::message_data() {
    QTest::addColumn<PrintReport>("report");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("title");

    // Before the dialog: nothing is chosen yet, so nothing is named.
    QTest::newRow("silent print system")
        << report(PrintReason::NoAnswer)
        << u"Kvittot kunde inte skrivas ut. Utskriftssystemet svarar inte!!!"_s << Failed;
    QTest::newRow("print system that answers wrongly is no missing printer")
        << report(PrintReason::WrongAnswer)
        << u"Kvittot kunde inte skrivas ut. Utskriftssystemet svarar inte som ett "
           u"utskriftssystem ska!!!"_s
        << Failed;
    QTest::newRow("print system that asks for a password")
        << report(PrintReason::NotAuthorized)
        << u"Kvittot kunde inte skrivas ut. Du har inte behörighet att skriva ut på "
           u"skrivaren!!!"_s
        << Failed;
    QTest::newRow("encryption")
        << report(PrintReason::NeedsEncryption)
        << u"Kvittot kunde inte skrivas ut. Utskriftssystemet kräver en krypterad anslutning, "
           u"som Zelvur inte kan öppna!!!"_s
        << Failed;
    // The handover: the queue is named.
    QTest::newRow("no libcups, to a queue")
        << report(PrintReason::NoLibrary, u"Kassa"_s)
        << u"Kvittot kunde inte skrivas ut på Kassa. Utskriftssystemets bibliotek (libcups2) "
           u"saknas eller går inte att använda!!!"_s
        << Failed;
    QTest::newRow("queue rejects jobs")
        << report(PrintReason::NotAccepting, u"Kassa"_s)
        << u"Kvittot kunde inte skrivas ut på Kassa. Skrivaren tar inte emot jobb just nu!!!"_s
        << Failed;
    // The name is quoted whole, slash included, and is not taken for a path.
    QTest::newRow("queue gone") << report(PrintReason::QueueGone, u"Kassa/kopia"_s)
                                << u"Kvittot kunde inte skrivas ut på Kassa/kopia. Skrivaren "
                                   u"finns inte längre!!!"_s
                                << Failed;
    QTest::newRow("busy") << report(PrintReason::Busy, u"Kassa"_s)
                          << u"Kvittot kunde inte skrivas ut på Kassa. Skrivaren är upptagen, "
                             u"försök igen om en stund!!!"_s
                          << Failed;
    // The detail is put in brackets, untranslated, ahead of the closing marks.
    QTest::newRow("refused, with the scheduler's own words")
        << report(PrintReason::Refused, u"Kassa"_s, u"Document format not supported"_s)
        << u"Kvittot kunde inte skrivas ut på Kassa. Utskriftssystemet tog inte emot kvittot "
           u"(Document format not supported)!!!"_s
        << Failed;
    // Same reason as the first row; only the target differs, and it adds just "på Kassa".
    QTest::newRow("silent at the handover")
        << report(PrintReason::NoAnswer, u"Kassa"_s)
        << u"Kvittot kunde inte skrivas ut på Kassa. Utskriftssystemet svarar inte!!!"_s << Failed;
    // The receipt may already be in the queue, so neither prompt nor title may say that printing
    // failed; a person who believed that could print it twice.
    QTest::newRow("document unconfirmed: may print still")
        << report(PrintReason::Unconfirmed, u"Kassa"_s)
        << u"Utskriftssystemet svarade inte när kvittot lämnades till skrivaren Kassa, så det är "
           u"inte säkert att det skrivs ut. Du får besked om det skrivs ut!!!"_s
        << u"Utskriften kunde inte bekräftas"_s;
    // The file.
    QTest::newRow("disk full")
        << fileFailed(u"/media/usb/kvitto.pdf"_s, FileProblem::Kind::DiskFull, u"/media/usb"_s)
        << u"Kvittot kunde inte skrivas till filen /media/usb/kvitto.pdf. Disken är full!!!"_s
        << Failed;
    QTest::newRow("folder named")
        << fileFailed(u"/home/k/Kvitton/a.pdf"_s, FileProblem::Kind::FolderNotWritable,
                      u"/home/k/Kvitton"_s)
        << u"Kvittot kunde inte skrivas till filen /home/k/Kvitton/a.pdf. Du har inte behörighet "
           u"att skriva i mappen /home/k/Kvitton!!!"_s
        << Failed;
    // The folder is passed here as well, but only the text about a folder without write permission
    // names it.
    QTest::newRow("a FIFO as the file")
        << fileFailed(u"/tmp/rör"_s, FileProblem::Kind::Fifo, u"/tmp"_s)
        << u"Kvittot kunde inte skrivas till filen /tmp/rör. Målet är ingen vanlig fil utan en "
           u"namngiven pipe (FIFO)!!!"_s
        << Failed;
    // With an empty path the text falls back to the general opening, rather than "till filen"
    // followed by nothing.
    QTest::newRow("no file chosen")
        << file(PrintReason::NoFileChosen, QString())
        << u"Kvittot kunde inte skrivas ut. Ingen fil är vald!!!"_s << Failed;
    // Here the detail stands as a sentence of its own, not in brackets as for a refused job.
    QTest::newRow("page failed on a file")
        << file(PrintReason::PageFailed, u"/tmp/k.pdf"_s, u"Sidan kunde inte göras"_s)
        << u"Kvittot kunde inte skrivas till filen /tmp/k.pdf. Sidan kunde inte göras!!!"_s
        << Failed;
    // A job that a queue took.
    QTest::newRow("paused queue") << job(PrintReason::JobWaitsInStoppedQueue, {u"paused"_s},
                                         u"Paused"_s)
                                  << u"Kvittot väntar i kön på skrivaren Kassa, som är stoppad. "
                                     u"Det skrivs ut först när skrivaren startas igen!!!"_s
                                  << Waiting;
    // The known keyword wins over the printer's message: "papperstrassel" is shown and "paper jam"
    // is dropped.
    QTest::newRow("stopped queue with a jam")
        << job(PrintReason::JobWaitsInStoppedQueue, {u"media-jam-error"_s}, u"paper jam"_s)
        << u"Kvittot väntar i kön på skrivaren Kassa, som är stoppad (papperstrassel). Det "
           u"skrivs ut först när skrivaren startas igen!!!"_s
        << Waiting;
    QTest::newRow("not printed, the printer's own message")
        << job(PrintReason::JobNotPrinted, {}, u"paper jam"_s)
        << u"Kvittot skrevs inte ut på skrivaren Kassa: paper jam!!!"_s << Failed;
    // With neither keyword nor message, a fixed sentence takes the place of the reason.
    QTest::newRow("not printed, no reason")
        << job(PrintReason::JobNotPrinted)
        << u"Kvittot skrevs inte ut på skrivaren Kassa. Skrivaren avbröt utskriften!!!"_s << Failed;
    // The jam keyword is given on purpose and must not show up in the text.
    QTest::newRow("cancelled from outside blames no printer")
        << job(PrintReason::JobCancelled, {u"media-jam-error"_s})
        << u"Kvittot skrevs inte ut på skrivaren Kassa: utskriften avbröts i utskriftssystemet, "
           u"av någon annan än Zelvur!!!"_s
        << u"Utskriften avbröts"_s;
    QTest::newRow("still waiting, unreachable printer")
        << job(PrintReason::JobStillWaiting, {u"connecting-to-device"_s})
        << u"Kvittot har ännu inte skrivits ut på skrivaren Kassa utan väntar kvar i kön "
           u"(skrivaren går inte att nå). Du får besked när det har skrivits ut!!!"_s
        << Waiting;
    QTest::newRow("still waiting, a retried job's message")
        << job(PrintReason::JobStillWaiting, {}, u"paper jam"_s)
        << u"Kvittot har ännu inte skrivits ut på skrivaren Kassa utan väntar kvar i kön (paper "
           u"jam). Du får besked när det har skrivits ut!!!"_s
        << Waiting;
    QTest::newRow("still printing is no waiting")
        << job(PrintReason::JobStillPrinting)
        << u"Kvittot skrivs fortfarande ut på skrivaren Kassa. Du får besked när det är klart!!!"_s
        << u"Kvittot skrivs ut"_s;
    // The only good news in the table, and the only prompt that ends in a plain full stop.
    QTest::newRow("printed after all")
        << job(PrintReason::JobPrintedAfterAll)
        << u"Kvittot har nu skrivits ut på skrivaren Kassa."_s << u"Kvittot är utskrivet"_s;
    QTest::newRow("not followed")
        << job(PrintReason::JobNotFollowed)
        << u"Det gick inte att få veta om kvittot skrevs ut på skrivaren Kassa. "
           u"Utskriftssystemet svarar inte!!!"_s
        << u"Utskriften kunde inte följas"_s;
}

// A failed QCOMPARE leaves the function, so a wrong prompt hides a wrong title in the same row.
void TestPrintMessages::message() {
    QFETCH(PrintReport, report);
    QFETCH(QString, prompt);
    QFETCH(QString, title);
    const PrintMessage message = printMessage(report);
    QCOMPARE(message.prompt, prompt);
    QCOMPARE(message.title, title);
}

void TestPrintMessages::printerReason_data() {
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");

    // "none" is passed over, and the keyword is recognised despite its "-warning" ending.
    QTest::newRow("known keyword with its suffix")
        << QStringList{u"none"_s, u"toner-empty-warning"_s} << u"Toner"_s << u"tonern är slut"_s;
    // List order decides, not severity: the "-report" comes before the "-error" and is the one
    // shown.
    QTest::newRow("first known keyword wins")
        << QStringList{u"door-open-report"_s, u"media-jam-error"_s} << QString()
        << u"en lucka är öppen"_s;
    // The message is trimmed at both ends, and the unknown keyword itself is never shown.
    QTest::newRow("unknown keyword: the printer's own message")
        << QStringList{u"com.example-fuser-error"_s} << u"  Fixeringsenheten är varm "_s
        << u"Fixeringsenheten är varm"_s;
    // "Paused" must be dropped too, or the fallback to the printer's message would repeat that the
    // queue is stopped.
    QTest::newRow("a pause without a reason says nothing")
        << QStringList{u"paused"_s} << u"Paused"_s << QString();
    QTest::newRow("nothing") << QStringList{} << QString() << QString();
}

// QCOMPARE treats a null and an empty QString as equal, so either counts as no reason.
void TestPrintMessages::printerReason() {
    QFETCH(QStringList, keywords);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    QCOMPARE(printerReasonText(keywords, message), reason);
}

// This main creates no application object, which is enough for plain text functions; a test that
// needs an event loop or widgets would need another macro.
QTEST_APPLESS_MAIN(TestPrintMessages)
#include "tst_printmessages.moc"
