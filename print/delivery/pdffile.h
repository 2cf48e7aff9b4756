#pragma once

#include <QByteArray>
#include <QString>

#include "printreason.h"

namespace zelvur {

// Writes `bytes` as the file at `path` and gives the reason of a failure, or none
// once the file holds every byte.
//
// The bytes go to a temporary file of a short name of its own (".kvitto-" and six
// random characters) in the target's folder, are synced to disk and then renamed
// over the target, so that
//  - a file that cannot be completed leaves an earlier file of that name as it
//    was, and nothing of its own behind;
//  - a target whose name is as long as a name may be (255 bytes), or whose path is
//    close to the longest a path may be, is replaced all the same;
//  - an existing target that is not a regular file (a FIFO, a device, a socket)
//    is refused, never opened and never replaced;
//  - a symbolic link is followed: the file it leads to is replaced, the link stays.
// A new file gets the permissions 0666 less the umask, a replaced one keeps its own.
FileProblem writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace zelvur
