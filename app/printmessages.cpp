#include "printmessages.h"

#include <QDir>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace zelvur {

namespace {

const QString FailedTitle = u"Utskrift misslyckades"_s;
const QString WaitingTitle = u"Kvittot väntar i kön"_s;
const QString PrintingTitle = u"Kvittot skrivs ut"_s;
const QString CancelledTitle = u"Utskriften avbröts"_s;
const QString PrintedTitle = u"Kvittot är utskrivet"_s;
const QString UnknownTitle = u"Utskriften kunde inte följas"_s;

// Why a print did not reach its printer or file, as the end of a sentence: "%1"
// stands for the lower layer's own text where the reason has one.
struct Why {
    PrintReason reason;
    QStringView text;
};
constexpr Why Whys[] = {
    {PrintReason::NoAnswer, u"Utskriftssystemet svarar inte"},
    {PrintReason::WrongAnswer, u"Utskriftssystemet svarar inte som ett utskriftssystem ska"},
    {PrintReason::NotAuthorized, u"Du har inte behörighet att skriva ut på skrivaren"},
    {PrintReason::NeedsEncryption,
     u"Utskriftssystemet kräver en krypterad anslutning, som Zelvur inte kan öppna"},
    {PrintReason::NoLibrary, u"Utskriftssystemets bibliotek (libcups2) saknas eller går inte att "
                             u"använda"},
    {PrintReason::NoPrinterChosen, u"Ingen skrivare är vald"},
    {PrintReason::NotAccepting, u"Skrivaren tar inte emot jobb just nu"},
    {PrintReason::QueueGone, u"Skrivaren finns inte längre"},
    {PrintReason::Busy, u"Skrivaren är upptagen, försök igen om en stund"},
    {PrintReason::Refused, u"Utskriftssystemet tog inte emot kvittot (%1)"},
    {PrintReason::NoFileChosen, u"Ingen fil är vald"},
    {PrintReason::FileFailed, u"%1"}, // why(), from the file's own table
    {PrintReason::PageFailed, u"%1"},
};

// Why a file could not be written; "%1" stands for the folder.
struct WhyFile {
    FileProblem::Kind kind;
    QStringView text;
};
constexpr WhyFile WhysFile[] = {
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
    {FileProblem::Kind::NameTooLong, u"Filnamnet är för långt"},
    {FileProblem::Kind::PathTooLong, u"Sökvägen är för lång"},
};

QString whyFile(const FileProblem &problem) {
    for (const WhyFile &entry : WhysFile) {
        if (entry.kind == problem.kind)
            return entry.text.contains(u"%1") ? entry.text.toString().arg(problem.folder)
                                              : entry.text.toString();
    }
    return u"Filen kunde inte skrivas färdigt"_s;
}

QString why(const PrintReport &report) {
    if (report.reason == PrintReason::FileFailed)
        return whyFile(report.fileProblem);
    for (const Why &entry : Whys) {
        if (entry.reason != report.reason)
            continue;
        QString text = entry.text.toString();
        if (text.contains(u"%1"))
            text = text.arg(report.detail.isEmpty() ? u"Skrivaren rapporterade ett fel"_s
                                                    : report.detail);
        return text;
    }
    return {};
}

// A print that did not reach its printer or file: where it went, and why.
PrintMessage notDelivered(const PrintReport &report) {
    const QString reason = why(report);
    if (report.target.isEmpty())
        return {u"Kvittot kunde inte skrivas ut. %1!!!"_s.arg(reason), FailedTitle};
    if (report.file)
        return {u"Kvittot kunde inte skrivas till filen %1. %2!!!"_s.arg(
                    QDir::toNativeSeparators(report.target), reason),
                FailedTitle};
    return {u"Kvittot kunde inte skrivas ut på %1. %2!!!"_s.arg(report.target, reason),
            FailedTitle};
}

// The printer's state reasons that a shop keeper can act on; the suffixes -error,
// -warning and -report are dropped first.
struct KnownReason {
    QStringView keyword;
    QStringView text;
};
constexpr KnownReason KnownReasons[] = {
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

// " (reason)", or nothing where the printer gives none.
QString inParentheses(const PrintReport &report) {
    const QString reason = printerReasonText(report.printerReasons, report.printerMessage);
    return reason.isEmpty() ? QString() : u" (%1)"_s.arg(reason);
}

PrintMessage jobMessage(const PrintReport &report) {
    const QString &queue = report.target;
    const QString reason = printerReasonText(report.printerReasons, report.printerMessage);
    switch (report.reason) {
    case PrintReason::JobWaitsInStoppedQueue:
        return {u"Kvittot väntar i kön på skrivaren %1, som är stoppad%2. Det skrivs ut först när "
                u"skrivaren startas igen!!!"_s.arg(queue, inParentheses(report)),
                WaitingTitle};
    case PrintReason::JobNotPrinted:
        if (reason.isEmpty())
            return {u"Kvittot skrevs inte ut på skrivaren %1. Skrivaren avbröt utskriften!!!"_s.arg(
                        queue),
                    FailedTitle};
        return {u"Kvittot skrevs inte ut på skrivaren %1: %2!!!"_s.arg(queue, reason), FailedTitle};
    case PrintReason::JobCancelled:
        return {u"Kvittot skrevs inte ut på skrivaren %1: utskriften avbröts i utskriftssystemet, "
                u"av någon annan än Zelvur!!!"_s.arg(queue),
                CancelledTitle};
    case PrintReason::JobStillWaiting:
        return {u"Kvittot har ännu inte skrivits ut på skrivaren %1 utan väntar kvar i kön%2. Du "
                u"får besked när det har skrivits ut!!!"_s.arg(queue, inParentheses(report)),
                WaitingTitle};
    case PrintReason::JobStillPrinting:
        return {u"Kvittot skrivs fortfarande ut på skrivaren %1%2. Du får besked när det är "
                u"klart!!!"_s.arg(queue, inParentheses(report)),
                PrintingTitle};
    case PrintReason::JobPrintedAfterAll:
        return {u"Kvittot har nu skrivits ut på skrivaren %1."_s.arg(queue), PrintedTitle};
    case PrintReason::Unconfirmed:
        return {u"Utskriftssystemet svarade inte när kvittot lämnades till skrivaren %1, så det "
                u"är inte säkert att det skrivs ut. Du får besked om det skrivs ut!!!"_s.arg(queue),
                u"Utskriften kunde inte bekräftas"_s};
    case PrintReason::JobNotFollowed:
        return {u"Det gick inte att få veta om kvittot skrevs ut på skrivaren %1. "
                u"Utskriftssystemet svarar inte!!!"_s.arg(queue),
                UnknownTitle};
    default:
        return notDelivered(report);
    }
}

} // namespace

QString printerReasonText(const QStringList &keywords, const QString &message) {
    for (QString keyword : keywords) {
        for (QStringView suffix : {u"-error", u"-warning", u"-report"}) {
            if (keyword.endsWith(suffix))
                keyword.chop(suffix.size());
        }
        for (const KnownReason &known : KnownReasons) {
            if (keyword == known.keyword)
                return known.text.toString();
        }
    }
    // cupsdisable without a reason says only that it paused the queue.
    const QString own = message.trimmed();
    if (!own.isEmpty() && own.compare(u"Paused"_s, Qt::CaseInsensitive) != 0)
        return own;
    return {};
}

namespace {

// The print notice's own texts.
struct NoticeRow {
    NoticeText text;
    QStringView words;
};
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

PrintMessage printMessage(const PrintReport &report) {
    return jobMessage(report);
}

} // namespace zelvur
