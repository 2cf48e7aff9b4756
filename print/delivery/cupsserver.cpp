/*
 * Finds which scheduler an exchange talks to, from the environment first and libcups second, and
 * splits the name into a socket path or a bare host with its port, which hostForLibrary() spells
 * again as libcups takes it.
 */
#include "cupsserver.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace zelvur::cups::detail {

QByteArray Server::hostForLibrary() const {
    if (!socketPath.isEmpty())
        return QFile::encodeName(socketPath);
    return host.contains(u':') ? '[' + host.toUtf8() + ']' : host.toUtf8();
}

Server serverOf(const Lib &lib) {
    Server server;
    QString name = qEnvironmentVariable("CUPS_SERVER");
    if (name.isEmpty())
        name = QString::fromUtf8(lib.cupsServer());
    // "host:port/version=1.1", as libcups accepts it: the version is not ours to keep.
    if (const qsizetype version = name.lastIndexOf(u"/version="_s); version > 0)
        name.truncate(version);

    // Lower case first, so "Required" matches too; unset or any other word leaves the choice to
    // libcups.
    const QByteArray encryption = qgetenv("CUPS_ENCRYPTION").toLower();
    if (encryption == "never")
        server.encryption = HTTP_ENCRYPTION_NEVER;
    else if (encryption == "ifrequested")
        server.encryption = HTTP_ENCRYPTION_IF_REQUESTED;
    else if (encryption == "required")
        server.encryption = HTTP_ENCRYPTION_REQUIRED;
    else if (encryption == "always")
        server.encryption = HTTP_ENCRYPTION_ALWAYS;
    else
        server.encryption = lib.cupsEncryption();

    if (name.startsWith(u'/')) {
        server.socketPath = name;
        server.port = quint16(lib.ippPort());
        return server;
    }
    QString port;
    if (name.startsWith(u'[')) {
        const qsizetype close = name.indexOf(u']');
        // "[::1]:8631" has its bracket at 4: the host is "::1" and the port "8631". With no
        // closing bracket, -1 takes the whole rest as host.
        server.host = name.mid(1, close > 0 ? close - 1 : -1);
        if (close > 0 && name.mid(close + 1).startsWith(u':'))
            port = name.mid(close + 2);
    } else if (name.count(u':') == 1) {
        server.host = name.section(u':', 0, 0);
        port = name.section(u':', 1);
    } else {
        // No colon, or several: an unbracketed IPv6 address such as "fe80::1" stays whole, as its
        // last group is no port.
        server.host = name;
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // Checked before narrowing, as 65537 would wrap to 1; an empty port fails toUInt() and takes
    // the default.
    server.port = ok && number > 0 && number < 65536 ? quint16(number) : quint16(lib.ippPort());
    return server;
}

} // namespace zelvur::cups::detail
