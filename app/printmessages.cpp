/*
 * Turns the outcome of a print, a file or page problem, a printer's state keywords and the
 * password question into Swedish texts for the person. The wording sits in constant tables, each
 * searched from the top for the first matching row. printMessage() is the main path: it finds the
 * row for the report's reason and then builds either a "could not be printed" sentence with the
 * cause fitted in, or a sentence about a job already in a queue. Both ways may draw on the smaller
 * tables. No state changes here, so calls may come in any order.
 */
#include "printmessages.h"

#include <QDir>
#include <QFileInfo>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

constexpr QStringView FailedTitle = u"Utskrift misslyckades";
constexpr QStringView WaitingTitle = u"Kvittot väntar i kön";

// The text of a row marked true is only the cause and has no closing punctuation, since
// notDelivered() sets it into a sentence that supplies it. The other rows are whole sentences for
// jobPrompt(): "%1" is the queue and "%2" the place for the printer's reason, worded by the row's
// last two fields, with and without a reason. A reason must have one row, as later ones are not
// reached.
constexpr PrintMessageRow Rows[] = {
    // A print that did not reach its printer or file: why.
    {PrintReason::NoAnswer, FailedTitle, u"Utskriftssystemet svarar inte", true},
    {PrintReason::WrongAnswer, FailedTitle,
     u"Utskriftssystemet svarar inte som ett utskriftssystem ska", true},
    {PrintReason::NotAuthorized, FailedTitle, u"Du har inte behörighet att skriva ut på skrivaren",
     true},
    {PrintReason::NeedsEncryption, FailedTitle,
     u"Utskriftssystemet kräver en krypterad anslutning, som Zelvur inte kan öppna", true},
    {PrintReason::NoLibrary, FailedTitle,
     u"Utskriftssystemets bibliotek (libcups2) saknas eller går inte att använda", true},
    {PrintReason::NoPrinterChosen, FailedTitle, u"Ingen skrivare är vald", true},
    {PrintReason::NotAccepting, FailedTitle, u"Skrivaren tar inte emot jobb just nu", true},
    {PrintReason::QueueGone, FailedTitle, u"Skrivaren finns inte längre", true},
    {PrintReason::Busy, FailedTitle, u"Skrivaren är upptagen, försök igen om en stund", true},
    {PrintReason::TooManyJobs, FailedTitle,
     u"Utskriftssystemet har för många jobb just nu, försök igen om en stund", true},
    {PrintReason::NotPossible, FailedTitle,
     u"Skrivaren kan inte ta emot kvittot som den är inställd nu", true},
    {PrintReason::Refused, FailedTitle, u"Utskriftssystemet tog inte emot kvittot (%1)", true},
    {PrintReason::NoFileChosen, FailedTitle, u"Ingen fil är vald", true},
    {PrintReason::FileFailed, FailedTitle, u"%1", true}, // the file's problem, from its table
    {PrintReason::PageFailed, FailedTitle, u"%1", true}, // the page's problem, from its table
    // The print system's password. The person's own "Avbryt" at the prompt is no failure.
    {PrintReason::WrongPassword, FailedTitle,
     u"Fel lösenord: utskriftssystemet godtog inte användarnamnet och lösenordet", true},
    {PrintReason::PasswordCancelled, u"Utskriften avbröts",
     u"Inget lösenord angavs, så utskriften avbröts", true},
    // A job that was handed over, or that a queue took and that was followed.
    {PrintReason::Unconfirmed, u"Utskriften kunde inte bekräftas",
     u"Utskriftssystemet svarade inte när kvittot lämnades till skrivaren %1, så det är inte "
     u"säkert att det skrivs ut. Du får besked om det skrivs ut!!!"},
    {PrintReason::JobWaitsInStoppedQueue, WaitingTitle,
     u"Kvittot väntar i kön på skrivaren %1, som är stoppad%2. Det skrivs ut först när skrivaren "
     u"startas igen!!!",
     false, u" (%1)"},
    {PrintReason::JobNotPrinted, FailedTitle, u"Kvittot skrevs inte ut på skrivaren %1%2!!!", false,
     u": %1", u". Skrivaren avbröt utskriften"},
    {PrintReason::JobCancelled, u"Utskriften avbröts",
     u"Kvittot skrevs inte ut på skrivaren %1: utskriften avbröts i utskriftssystemet, av någon "
     u"annan än Zelvur!!!"},
    {PrintReason::JobStillWaiting, WaitingTitle,
     u"Kvittot har ännu inte skrivits ut på skrivaren %1 utan väntar kvar i kön%2. Du får besked "
     u"när det har skrivits ut!!!",
     false, u" (%1)"},
    {PrintReason::JobStillPrinting, u"Kvittot skrivs ut",
     u"Kvittot skrivs fortfarande ut på skrivaren %1%2. Du får besked när det är klart!!!", false,
     u" (%1)"},
    {PrintReason::JobPrintedAfterAll, u"Kvittot är utskrivet",
     u"Kvittot har nu skrivits ut på skrivaren %1."},
    {PrintReason::JobNotFollowed, u"Utskriften kunde inte följas",
     u"Det gick inte att få veta om kvittot skrevs ut på skrivaren %1. Utskriftssystemet svarar "
     u"inte!!!"},
};

// Where a print that did not reach its printer or file went: "%1" the file or queue,
// "%2" why; where nothing was chosen yet, "%1" why.
constexpr QStringView NotDeliveredUnnamed = u"Kvittot kunde inte skrivas ut. %1!!!";
constexpr QStringView NotDeliveredToFile = u"Kvittot kunde inte skrivas till filen %1. %2!!!";
constexpr QStringView NotDeliveredToQueue = u"Kvittot kunde inte skrivas ut på %1. %2!!!";
// The lower layer's text where it gave none.
constexpr QStringView NoDetail = u"Skrivaren rapporterade ett fel";

// "%1" is the folder. The NotCompleted row must stay, because whyFile() falls back on it for a
// kind that has no row.
constexpr FileProblemRow FileRows[] = {
    {FileProblem::Kind::FolderMissing, u"Mappen %1 finns inte"},
    {FileProblem::Kind::FolderNotWritable, u"Du har inte behörighet att skriva i mappen %1"},
    {FileProblem::Kind::ReadOnlyDisk, u"Disken är skrivskyddad"},
    {FileProblem::Kind::DiskFull, u"Disken är full"},
    {FileProblem::Kind::CannotCreate, u"Det går inte att skapa filer i mappen %1"},
    {FileProblem::Kind::FolderGone, u"Mappen %1 finns inte längre"},
    {FileProblem::Kind::NotCompleted, u"Filen kunde inte skrivas färdigt"},
    {FileProblem::Kind::Fifo, u"Målet är ingen vanlig fil utan en namngiven pipe (FIFO)"},
    {FileProblem::Kind::Device, u"Målet är ingen vanlig fil utan en enhetsfil"},
    {FileProblem::Kind::Socket, u"Målet är ingen vanlig fil utan en socket"},
    {FileProblem::Kind::Special, u"Målet är ingen vanlig fil utan en specialfil"},
    {FileProblem::Kind::Folder, u"Målet är ingen vanlig fil utan en mapp"},
    {FileProblem::Kind::NameTooLong, u"Filnamnet är för långt"},
    {FileProblem::Kind::PathTooLong, u"Sökvägen är för lång"},
};

constexpr PageProblemRow PageRows[] = {
    {PageProblem::NoFileChosen, u"Ingen fil är vald för utskriften"},
    {PageProblem::CannotOpen, u"Skrivaren kunde inte öppnas"},
    {PageProblem::DeviceFailed, u"Skrivaren rapporterade ett fel under utskriften"},
    {PageProblem::NotHandedOver, u"Dokumentet kunde inte lämnas till skrivaren"},
};

// The dialog's refusal: "%1" the file, "%2" why.
constexpr QStringView FileRefusal =
    u"Kvittot kan inte skrivas till filen %1. %2. Välj en annan fil.";

// The suffixes -error, -warning and -report are dropped first.
constexpr PrinterReasonRow PrinterReasons[] = {
    {u"media-jam", u"papperstrassel"},
    {u"media-empty", u"papperet är slut"},
    {u"media-needed", u"papperet är slut"},
    {u"media-low", u"papperet håller på att ta slut"},
    {u"toner-empty", u"tonern är slut"},
    {u"marker-supply-empty", u"färgen är slut"},
    {u"door-open", u"en lucka är öppen"},
    {u"cover-open", u"en lucka är öppen"},
    {u"input-tray-missing", u"ett pappersfack saknas"},
    {u"offline", u"skrivaren är inte ansluten"},
    {u"connecting-to-device", u"skrivaren går inte att nå"},
    {u"timed-out", u"skrivaren svarar inte"},
};

QString whyFile(const FileProblem &problem) {
    for (const FileProblemRow &row : FileRows) {
        // The folder is filled in only where the row has a place for it; arg() without a place
        // marker would log a warning.
        if (row.kind == problem.kind)
            return row.why.contains(u"%1") ? row.why.toString().arg(problem.folder)
                                           : row.why.toString();
    }
    // Looks up the general row instead. This second call ends because that row is in the table;
    // without it the call would repeat itself without end.
    return whyFile({FileProblem::Kind::NotCompleted, {}});
}

QString whyPage(PageProblem problem) {
    for (const PageProblemRow &row : PageRows) {
        if (row.problem == problem)
            return row.why.toString();
    }
    // There is no general row among PageRows, so a problem without one gets the same words as a
    // missing detail.
    return NoDetail.toString();
}

// Why a print did not reach its printer or file.
QString why(const PrintMessageRow &row, const PrintReport &report) {
    // The rows for these two reasons hold nothing but "%1"; the actual cause comes from the file
    // or page table.
    if (report.reason == PrintReason::FileFailed)
        return whyFile(report.fileProblem);
    if (report.reason == PrintReason::PageFailed)
        return whyPage(report.pageProblem);
    const QString text = row.text.toString();
    if (!text.contains(u"%1"))
        return text;
    // The lower layer may give no detail, and an empty one would leave empty brackets in the text
    // for Refused.
    return text.arg(report.detail.isEmpty() ? NoDetail.toString() : report.detail);
}

// Picks the sentence by what is known of the destination. For the queue "Kassa" and the reason
// QueueGone, why() gives "Skrivaren finns inte längre", and the result starts "Kvittot kunde inte
// skrivas ut på Kassa. Skrivaren finns inte längre".
QString notDelivered(const PrintMessageRow &row, const PrintReport &report) {
    if (report.target.isEmpty())
        return NotDeliveredUnnamed.toString().arg(why(row, report));
    if (report.file)
        return NotDeliveredToFile.toString().arg(QDir::toNativeSeparators(report.target),
                                                 why(row, report));
    // Both places are filled in one arg() call. With two calls in a row, a "%2" within the queue's
    // name would be taken for the place of the cause.
    return NotDeliveredToQueue.toString().arg(report.target, why(row, report));
}

// Builds the sentence for a job that a queue may hold. With JobStillWaiting and the keyword
// "media-empty-error", the reason is "papperet är slut", the row's " (%1)" makes it " (papperet är
// slut)", and that lands right after "kön".
QString jobPrompt(const PrintMessageRow &row, const PrintReport &report) {
    const QString text = row.text.toString();
    if (!text.contains(u"%2"))
        return text.arg(report.target);
    const QString reason = printerReasonText(report.printerReasons, report.printerMessage);
    // The leading space, colon or full stop belongs to these pieces and not to the sentence, so a
    // row that gives no words for a missing reason leaves no gap behind.
    const QString said =
        reason.isEmpty() ? row.withoutReason.toString() : row.withReason.toString().arg(reason);
    return text.arg(report.target, said);
}

} // namespace

// The tables are constants that last as long as the program, so the spans handed out here and
// below stay valid.
std::span<const PrintMessageRow> printMessageRows() {
    return Rows;
}

std::span<const FileProblemRow> fileProblemRows() {
    return FileRows;
}

std::span<const PageProblemRow> pageProblemRows() {
    return PageRows;
}

std::span<const PrinterReasonRow> printerReasonRows() {
    return PrinterReasons;
}

PrintMessage printMessage(const PrintReport &report) {
    for (const PrintMessageRow &row : Rows) {
        if (row.reason != report.reason)
            continue;
        return {row.framed ? notDelivered(row, report) : jobPrompt(row, report),
                row.title.toString()};
    }
    // A reason without a row gives an empty title and text, so a new PrintReason needs a row in
    // Rows to be seen by the person.
    return {};
}

// The order of the keywords decides, not that of the table: "offline-report" before
// "media-jam-error" gives "skrivaren är inte ansluten". Unknown keywords are passed over, and the
// printer's own message is used only when none is known.
QString printerReasonText(const QStringList &keywords, const QString &message) {
    // Taken by value, as the suffix is cut off the copy: "media-low-warning" becomes "media-low",
    // which the table knows.
    for (QString keyword : keywords) {
        for (QStringView suffix : {u"-error", u"-warning", u"-report"}) {
            if (keyword.endsWith(suffix))
                keyword.chop(suffix.size());
        }
        for (const PrinterReasonRow &row : PrinterReasons) {
            if (keyword == row.keyword)
                return row.text.toString();
        }
    }
    // cupsdisable without a reason says only that it paused the queue.
    const QString own = message.trimmed();
    if (!own.isEmpty() && own.compare(u"Paused"_s, Qt::CaseInsensitive) != 0)
        return own;
    // Empty means that no reason is known, and jobPrompt() then uses the row's words for that
    // case.
    return {};
}

// Words the refusal with the same table as a failed print. For "/srv/kvitton/a.pdf" and
// FolderMissing, the folder is "/srv/kvitton" and the cause "Mappen /srv/kvitton finns inte".
QString fileRefusalText(FileProblem::Kind kind, const QString &path) {
    const QFileInfo file(path);
    // The folder is made absolute, so a bare file name still gets a folder that can be named. The
    // file itself is shown as it was given.
    const FileProblem problem{kind, QDir::toNativeSeparators(file.absolutePath())};
    return FileRefusal.toString().arg(QDir::toNativeSeparators(path), whyFile(problem));
}

PasswordTexts passwordTexts(const QString &queue, const QString &server) {
    PasswordTexts texts;
    texts.title = u"Lösenord till skrivaren"_s;
    // Without a queue the question concerns the print system as a whole, so only the server is
    // named, and the title below changes to match.
    texts.prompt = queue.isEmpty()
                       ? u"Utskriftssystemet på %1 vill att du loggar in. Skriv ditt "
                         u"användarnamn och lösenord."_s.arg(server)
                       : u"Skrivaren %1 på %2 vill att du loggar in för att skriva ut kvittot. "
                         u"Skriv ditt användarnamn och lösenord."_s.arg(queue, server);
    if (queue.isEmpty())
        texts.title = u"Lösenord till utskriftssystemet"_s;
    texts.again = u"Fel användarnamn eller lösenord. Försök igen."_s;
    // This label and the next must end in exactly one extra character, the colon: PasswordDialog
    // cuts the last one off to make the accessible names.
    texts.user = u"Användarnamn:"_s;
    texts.password = u"Lösenord:"_s;
    texts.ok = u"OK"_s;
    texts.cancel = u"Avbryt"_s;
    return texts;
}

namespace {

// The print notice's own texts.
struct NoticeRow {
    NoticeText text;
    QStringView words;
};
// A NoticeText without a row here comes out of noticeText() as an empty string, so a new value
// needs its words added.
constexpr NoticeRow NoticeRows[] = {
    {NoticeText::Wait, u"Väntar på utskriftssystemet …"},
    {NoticeText::Cancel, u"Avbryt"},
    {NoticeText::Close, u"Stäng"},
    {NoticeText::EscapeCloses, u"Tryck på Esc för att stänga meddelandet."},
};

} // namespace

QString noticeText(NoticeText text) {
    for (const NoticeRow &row : NoticeRows) {
        if (row.text == text)
            return row.words.toString();
    }
    return {};
}

} // namespace zelvur
