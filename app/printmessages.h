#pragma once

#include "printreason.h"

#include <QString>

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

// What the print notice itself says, beside the reports it shows.
enum class NoticeText {
    Wait,         // the wait for the print system
    Cancel,       // the wait's button
    Close,        // a report's button
    EscapeCloses, // to a screen reader: how a report is closed from the keyboard
};
QString noticeText(NoticeText text);

} // namespace zelvur
