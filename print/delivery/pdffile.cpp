#include "pdffile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvur {

namespace {

// As deep as QSaveFile follows a chain of symbolic links.
constexpr int MaxLinkDepth = 128;
// Tries at a free temporary name before giving up.
constexpr int NameAttempts = 100;

using Kind = FileProblem::Kind;

FileProblem problem(Kind kind, const QFileInfo &folder = {}) {
    return {kind,
            folder.filePath().isEmpty() ? QString() : QDir::toNativeSeparators(folder.filePath())};
}

// Why a file could not be begun in `folder`, as this process's own user sees it.
FileProblem openFailure(const QFileInfo &folder) {
    const QByteArray native = QFile::encodeName(folder.filePath());
    struct stat status;
    if (::stat(native.constData(), &status) != 0)
        return problem(errno == EACCES ? Kind::FolderNotWritable : Kind::FolderMissing, folder);
    if (!S_ISDIR(status.st_mode))
        return problem(Kind::FolderMissing, folder);
    if (::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return problem(errno == EROFS ? Kind::ReadOnlyDisk : Kind::FolderNotWritable, folder);
    if (QStorageInfo(folder.filePath()).bytesAvailable() == 0)
        return problem(Kind::DiskFull, folder);
    return problem(Kind::CannotCreate, folder);
}

// Why a file that was begun in `folder` could not be completed; `error` is the
// errno of the call that failed.
FileProblem writeFailure(int error, const QFileInfo &folder) {
    if (error == ENOSPC || error == EDQUOT || QStorageInfo(folder.filePath()).bytesAvailable() == 0)
        return problem(Kind::DiskFull, folder);
    if (!QFileInfo::exists(folder.filePath()))
        return problem(Kind::FolderGone, folder);
    return problem(Kind::NotCompleted, folder);
}

// What an existing target is that is neither a regular file nor a folder.
FileProblem specialFile(mode_t mode) {
    return problem(S_ISFIFO(mode)                   ? Kind::Fifo
                   : S_ISCHR(mode) || S_ISBLK(mode) ? Kind::Device
                   : S_ISSOCK(mode)                 ? Kind::Socket
                                                    : Kind::Special);
}

// The file that `path` leads to through its symbolic links, as QSaveFile follows
// them: a link whose chain does not end is taken as it stands.
QString resolvedTarget(const QString &path) {
    QFileInfo info(path);
    for (int depth = 0; depth < MaxLinkDepth && info.isSymLink(); ++depth) {
        info.setFile(info.symLinkTarget());
    }
    return info.isSymLink() ? QFileInfo(path).absoluteFilePath() : info.absoluteFilePath();
}

// A file descriptor closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset(int fd) {
        close();
        m_fd = fd;
    }
    // True when the descriptor was closed without an error.
    bool close() {
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The temporary file in the folder `dir`: its name, removed again with the object
// unless it was renamed, and its descriptor.
class TemporaryFile {
public:
    // A new file of a name not taken yet, created with `mode` (less the umask).
    TemporaryFile(int dir, mode_t mode)
        : m_dir(dir) {
        static constexpr char Letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < NameAttempts && !m_file.isOpen(); ++attempt) {
            QByteArray name = ".kvitto-";
            for (int i = 0; i < 6; ++i) {
                name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)];
            }
            const int fd = ::openat(dir, name.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0) {
                m_name = name;
                m_file.reset(fd);
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    ~TemporaryFile() {
        m_file.close();
        if (!m_name.isEmpty()) {
            ::unlinkat(m_dir, m_name.constData(), 0);
        }
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    Descriptor &file() { return m_file; }
    const QByteArray &name() const { return m_name; }
    // The file now bears another name and is no longer removed.
    void renamed() { m_name.clear(); }

private:
    int m_dir;
    QByteArray m_name;
    Descriptor m_file{-1};
};

// Writes all of `bytes` to `fd`; the errno of the failure, or nothing.
std::optional<int> writeAll(int fd, const QByteArray &bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        written += n;
    }
    return std::nullopt;
}

} // namespace

FileProblem writeFileAtomically(const QString &path, const QByteArray &bytes) {
    const QFileInfo target(resolvedTarget(path));
    const QFileInfo folder(target.absolutePath());
    const QByteArray name = QFile::encodeName(target.fileName());
    if (name.isEmpty()) {
        return openFailure(folder); // a folder's path, ending in a separator
    }
    if (name.size() > NAME_MAX) {
        return problem(Kind::NameTooLong, folder);
    }

    // Everything below goes through the folder's descriptor and short names, so
    // that no path is ever longer than the target's own.
    const Descriptor dir(
        ::open(QFile::encodeName(folder.filePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen()) {
        return errno == ENAMETOOLONG ? problem(Kind::PathTooLong, folder) : openFailure(folder);
    }

    // Looked at, never opened: opening a FIFO for writing waits for a reader.
    struct stat existing;
    const bool exists = ::fstatat(dir.get(), name.constData(), &existing, 0) == 0;
    if (!exists && errno != ENOENT) {
        return openFailure(folder);
    }
    if (exists && S_ISDIR(existing.st_mode)) {
        return openFailure(folder);
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        return specialFile(existing.st_mode);
    }
    // As QSaveFile: an existing file must be writable for this user to be replaced.
    if (exists && ::faccessat(dir.get(), name.constData(), W_OK, AT_EACCESS) != 0) {
        return openFailure(folder);
    }

    // A replaced file keeps its permissions (not a set-user-ID bit, as QSaveFile);
    // until they are set nobody else may open the new one.
    TemporaryFile temporary(dir.get(), exists ? 0600 : 0666);
    Descriptor &file = temporary.file();
    if (!file.isOpen()) {
        return openFailure(folder);
    }
    if (exists && ::fchmod(file.get(), existing.st_mode & 0777) != 0) {
        return writeFailure(errno, folder);
    }
    if (const std::optional<int> error = writeAll(file.get(), bytes)) {
        return writeFailure(*error, folder);
    }
    if (::fsync(file.get()) != 0) {
        return writeFailure(errno, folder);
    }
    struct stat written;
    if (::fstat(file.get(), &written) != 0 || written.st_size != bytes.size()) {
        return problem(Kind::NotCompleted, folder);
    }
    if (!file.close()) {
        return writeFailure(errno, folder);
    }
    if (::renameat(dir.get(), temporary.name().constData(), dir.get(), name.constData()) != 0) {
        return writeFailure(errno, folder);
    }
    temporary.renamed();
    return {};
}

} // namespace zelvur
