#pragma once

#include "printreason.h"

#include <QString>
#include <QStringView>

#include <span>

namespace zelvur {

// What the person reads of a print's report: a prompt and a title, in Swedish.
struct PrintMessage {
    QString prompt;
    QString title;
};

// The one table of what printing says: each reason of the print path, with the
// printer or file that it names and the printer's own reasons where it gives them.
PrintMessage printMessage(const PrintReport &report);

// A printer's state reasons (IPP keywords such as "media-jam-error") that a shop
// keeper can act on, in Swedish; else the printer's own message; else empty.
QString printerReasonText(const QStringList &keywords, const QString &message);

// The texts of the prompt for a print system's password: its title, the question
// naming the queue (or only the server, for the print system as a whole), the line
// shown when the password given before was refused, the fields' labels and buttons.
struct PasswordTexts {
    QString title;
    QString prompt;
    QString again;
    QString user;
    QString password;
    QString ok;
    QString cancel;
};
PasswordTexts passwordTexts(const QString &queue, const QString &server);
// The printer dialog's refusal of a file name that names no regular file (`kind`
// says what it names), shown under its file name field.
QString fileRefusalText(FileProblem::Kind kind, const QString &path);

// The table's rows, as the engine above reads them.
//
// A reason whose print did not reach its printer or file (`framed`) gives in `text`
// only why, as the end of the sentence that says where the print went: "%1" stands
// for the scheduler's own text where it has one.
// Any other reason's `text` is its whole prompt: "%1" stands for the queue, "%2" for
// the printer's reason as `withReason` words it ("%1" in it) or, where the printer
// gives none, `withoutReason`.
struct PrintMessageRow {
    PrintReason reason;
    QStringView title;
    QStringView text;
    bool framed = false;
    QStringView withReason = {};
    QStringView withoutReason = {};
};
std::span<const PrintMessageRow> printMessageRows();

// Why a file could not be written, or may not be chosen; "%1" stands for the folder.
struct FileProblemRow {
    FileProblem::Kind kind;
    QStringView why;
};
std::span<const FileProblemRow> fileProblemRows();

// Why the page could not be made.
struct PageProblemRow {
    PageProblem problem;
    QStringView why;
};
std::span<const PageProblemRow> pageProblemRows();

// A printer's state reason (an IPP keyword without its -error, -warning or -report)
// and its Swedish words.
struct PrinterReasonRow {
    QStringView keyword;
    QStringView text;
};
std::span<const PrinterReasonRow> printerReasonRows();

// What the print notice itself says, beside the reports it shows.
enum class NoticeText {
    Wait,         // the wait for the print system
    Cancel,       // the wait's button
    Close,        // a report's button
    EscapeCloses, // to a screen reader: how a report is closed from the keyboard
};
QString noticeText(NoticeText text);

} // namespace zelvur
