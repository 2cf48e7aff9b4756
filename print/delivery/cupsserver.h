#pragma once

#include "cupslibrary.h"

#include <QByteArray>
#include <QString>

namespace zelvur::cups::detail {

// Where the settings point. The user's settings are CUPS_SERVER and CUPS_ENCRYPTION
// first, as libcups itself takes them, and read afresh for every exchange on the
// client's thread; without them, what libcups read from client.conf on this thread (it
// keeps that for the thread's life, as it does for the toolkit's own requests on the
// window's thread). cupsSetServer() is never called: on the window's thread it would
// close the toolkit's own connection.
struct Server {
    QString socketPath; // a local socket, or empty for host and port
    QString host;       // a name or a literal address, without brackets
    quint16 port = 0;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;

    // The host as libcups takes it: a socket's path, an IPv6 address in brackets.
    QByteArray hostForLibrary() const;
};

Server serverOf(const Lib &lib);

} // namespace zelvur::cups::detail
