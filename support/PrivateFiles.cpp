#include "support/PrivateFiles.h"

#include "support/FileSystemCalls.h"
#include "support/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

constexpr QFileDevice::Permissions filePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

std::expected<void, FolderError> makeFolderOrSayWhy(const QString &path, Narrow narrow)
{
    const FileSystemCalls::Calls &calls = FileSystemCalls::current();
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing; // outermost last
    for (QString each = folder; !QFileInfo(each).isDir() && each != QFileInfo(each).path();
         each = QFileInfo(each).path())
        missing.append(each);
    // Only what we create is narrowed, plus the folder asked for: the user's own parents stay as they are.
    QStringList narrowed = missing;
    if (narrow == Narrow::createdAndTarget && !narrowed.contains(folder)) narrowed.append(folder);
    for (auto each = missing.crbegin(); each != missing.crend(); ++each) {
        if (calls.mkdir(QFile::encodeName(*each).constData(), 0700) == 0) continue;
        // A file where the folder belongs answers "exists": say what is wrong with it instead.
        if (errno == EEXIST && !QFileInfo(*each).isDir()) errno = ENOTDIR;
        if (const int code = errno; code != EEXIST)
            return std::unexpected(FolderError{FolderError::Step::create, *each, systemError(), code});
    }
    for (const QString &each : narrowed)
        if (calls.chmod(QFile::encodeName(each).constData(), 0700) != 0) {
            const int code = errno;
            return std::unexpected(FolderError{FolderError::Step::narrow, each, systemError(), code});
        }
    return {};
}

bool makeFolder(const QString &path, Narrow narrow)
{
    return makeFolderOrSayWhy(path, narrow).has_value();
}

std::optional<QString> fileInTheWay(const QString &folder)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (;;) {
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) return info.isDir() ? std::nullopt : std::optional(path);
        const QString parent = info.path();
        if (parent == path) return std::nullopt;
        path = parent;
    }
}

bool writeAll(int fd, const QByteArray &data)
{
    const auto write = FileSystemCalls::current().write;
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC; // nothing taken and no reason given: the disk took no more
            return false;
        }
        done += n;
    }
    return true;
}

bool syncFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = FileSystemCalls::current().fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

namespace {

// Writes `data` into the open `fd`, syncs it and checks that the disk holds all of it: a write the disk did
// not take must never replace the old file.
bool writeWhole(int fd, const QByteArray &data)
{
    if (!writeAll(fd, data) || FileSystemCalls::current().fsync(fd) != 0) return false;
    struct stat written {};
    if (::fstat(fd, &written) != 0) return false;
    if (written.st_size != data.size()) {
        errno = EIO;
        return false;
    }
    return true;
}

// The folder takes no new file at all (read-only, not the user's to write, full), whichever kind it is.
bool refusesNewFiles(int error)
{
    return error == EROFS || error == EACCES || error == ENOSPC || error == EDQUOT;
}

// Gives the unnamed file `fd` a free name beside `target` (".<name>.<random>"), as late as possible, so that a
// crash while it was written leaves nothing behind; that name, or nothing when the file system cannot.
std::optional<QByteArray> nameUnnamed(int fd, const QFileInfo &target)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
                              QString::number(QRandomGenerator::global()->generate(), 36));
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) return name;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::expected<void, QString> replace(const QString &path, const QByteArray &data)
{
    // The rename would take the name from a folder, pipe, socket or device of the user's: it is named instead.
    if (const RegularFile::Entry standing = RegularFile::look(path); standing.inTheWay()) {
        errno = EEXIST; // something else holds the name
        return std::unexpected(RegularFile::notAFile(QDir::toNativeSeparators(path), standing));
    }
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    // The failure as errno says it, with errno kept for the caller whatever the clean-up after it does.
    const auto failed = [](int code, const auto &cleanUp) -> std::expected<void, QString> {
        cleanUp();
        errno = code;
        return std::unexpected(QString::fromLocal8Bit(std::strerror(code)));
    };
    const auto nothing = [] {};
    // Writes into `fd` and closes it; errno tells why when it fails.
    const auto writeAndClose = [&data](int fd) {
        bool written = writeWhole(fd, data);
        int error = errno;
        if (::close(fd) != 0 && written) {
            written = false;
            error = errno;
        }
        errno = error;
        return written;
    };
    // Both kinds of file are 0600 whatever the umask: private from their first byte.
    std::optional<QByteArray> temporary;
    const int unnamed =
        FileSystemCalls::current().open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        if (!writeWhole(unnamed, data)) return failed(errno, [unnamed] { ::close(unnamed); });
        temporary = nameUnnamed(unnamed, target);
        ::close(unnamed); // synced and checked already; the name, if any, holds the whole file
    } else if (refusesNewFiles(errno)) {
        return failed(errno, nothing); // a named file would be refused for the same reason
    }
    if (!temporary) {
        // No unnamed files here (or no /proc to name one by): a named file from the start.
        QByteArray named =
            QFile::encodeName(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        const int fd = ::mkostemp(named.data(), O_CLOEXEC);
        if (fd < 0) return failed(errno, nothing);
        if (!writeAndClose(fd)) return failed(errno, [&named] { ::unlink(named.constData()); });
        temporary = named;
    }
    if (::rename(temporary->constData(), QFile::encodeName(path).constData()) != 0)
        return failed(errno, [&temporary] { ::unlink(temporary->constData()); });
    if (!syncFolder(folder)) return failed(errno, nothing);
    return {};
}

namespace {

// The errors of a file system that has no hard links (FAT, exFAT, many network and FUSE mounts).
bool hardLinksUnsupported(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// Creates `path` only when no file has that name, writes `data` into it and syncs it; a file it created
// but could not fill is removed again. EEXIST in errno when the name is taken.
bool createExclusive(const QByteArray &path, const QByteArray &data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = writeAll(fd, data) && FileSystemCalls::current().fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) ::unlink(path.constData());
    errno = error;
    return written;
}

} // namespace

std::expected<QString, QString> writeUnderFreeName(const QString &folder, const QString &stem, const QString &extension,
                                                   const QByteArray &data)
{
    // The content is written and flushed under a temporary name first; link() then gives it the final
    // name only when that name is free, in one step, so a taken name is never overwritten. Where the file
    // system has no hard links, the file is created under its final name, exclusively, instead: a taken
    // name is still never overwritten, though a crash during that write can leave the file short.
    QTemporaryFile temporary(folder + QStringLiteral("/.") + stem + QStringLiteral(".XXXXXX"));
    if (!temporary.open()) return std::unexpected(temporary.errorString());
    if (!temporary.setPermissions(filePermissions) || temporary.write(data) != data.size() || !temporary.flush() ||
        ::fsync(temporary.handle()) != 0)
        return std::unexpected(temporary.errorString());
    const QByteArray from = QFile::encodeName(temporary.fileName());
    bool linking = true;
    for (int attempt = 0;; ++attempt) {
        const QString name =
            attempt == 0 ? stem + extension
                         : stem + QStringLiteral(" (") + QString::number(attempt) + QStringLiteral(")") + extension;
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray to = QFile::encodeName(path);
        if (linking) {
            if (FileSystemCalls::current().link(from.constData(), to.constData()) == 0) return path;
            if (errno == EEXIST) continue;
            if (!hardLinksUnsupported(errno)) return std::unexpected(systemError());
            linking = false;
        }
        if (createExclusive(to, data)) return path;
        if (errno != EEXIST) return std::unexpected(systemError());
    }
}

} // namespace PrivateFiles
