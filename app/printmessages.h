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

} // namespace zelvur
