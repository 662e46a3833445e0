/*
 * Finds out what stands at a path, and opens and reads it only when it is a regular file. look()
 * turns stat results into an Entry; open() starts from that Entry, opens the path, and checks the
 * descriptor again before an OpenFile takes ownership of it. read() and readWhole() go through
 * open() and wrap error numbers in a ReadError, whose description() builds the user's text from
 * the Entry, the limit or the error. An OpenFile's size is the one seen at opening and does not
 * follow later growth.
 */
#include "support/RegularFile.h"

#include "support/FileSystemCalls.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode)) return Kind::regular;
    if (S_ISDIR(mode)) return Kind::folder;
    if (S_ISFIFO(mode)) return Kind::namedPipe;
    if (S_ISSOCK(mode)) return Kind::socket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return Kind::device;
    // Matches only a mode from lstat(), which look() passes on when links are refused; stat()
    // reports the link's target instead.
    if (S_ISLNK(mode)) return Kind::link;
    return Kind::other;
}

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString Entry::noun() const
{
    QString noun;
    switch (kind) {
    case Kind::folder:
        noun = QStringLiteral("a folder");
        break;
    case Kind::namedPipe:
        noun = QStringLiteral("a named pipe");
        break;
    case Kind::socket:
        noun = QStringLiteral("a socket");
        break;
    case Kind::device:
        noun = QStringLiteral("a device");
        break;
    case Kind::link:
        noun = QStringLiteral("a link");
        break;
    case Kind::missing:
    case Kind::regular:
    case Kind::other:
    case Kind::unknown:
        noun = QStringLiteral("something other than a file");
        break;
    }
    return throughLink ? QStringLiteral("a link to ") + noun : noun;
}

Entry look(const QString &path, Links links)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat seen {};
    // ENOTDIR means that a parent in the path is not a folder, so nothing can stand there: it
    // counts as missing, like ENOENT. Another failure, such as EACCES, leaves open what is there,
    // and its number is kept in the entry.
    if (::lstat(native.constData(), &seen) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Entry{} : Entry{Kind::unknown, false, 0, errno};
    Entry entry;
    // Only lstat() can tell that a link was there. stat() then overwrites `seen`, so the kind and
    // size below are the target's, and throughLink is the one trace of the link.
    if (S_ISLNK(seen.st_mode) && links == Links::follow) {
        entry.throughLink = true;
        // A link that leads nowhere stands for nothing: whatever replaces it puts a file there.
        if (::stat(native.constData(), &seen) != 0)
            return errno == ENOENT || errno == ENOTDIR ? Entry{} : Entry{Kind::unknown, true, 0, errno};
    }
    entry.kind = kindOf(seen.st_mode);
    if (entry.kind == Kind::regular) entry.size = qint64(seen.st_size);
    return entry;
}

QString notAFile(const QString &shown, const Entry &entry)
{
    if (entry.kind == Kind::folder) return shown + QStringLiteral(" is ") + entry.noun();
    // Worded apart, since noun() would give "is something other than a file, not a file".
    if (entry.kind == Kind::other) return shown + QStringLiteral(" is not a file");
    return shown + QStringLiteral(" is ") + entry.noun() + QStringLiteral(", not a file");
}

// Units are binary: 1 GB is 2^30 bytes and 1 MB is 2^20. Smaller sizes stay in MB, so 524288 bytes
// read as 0.5 MB.
QString sizeText(qint64 bytes, int decimals)
{
    // A no-break space: a wrapped line never leaves the unit apart from its number.
    if (bytes >= (qint64(1) << 30))
        return QString::number(double(bytes) / double(qint64(1) << 30), 'f', decimals) + QStringLiteral("\u00A0GB");
    return QString::number(double(bytes) / double(qint64(1) << 20), 'f', decimals) + QStringLiteral("\u00A0MB");
}

QString largerThan(qint64 size, qint64 limit)
{
    return QStringLiteral("%1, larger than the %2 it may be").arg(sizeText(size), sizeText(limit, 0));
}

QString tooLarge(const QString &shown, qint64 size, qint64 limit)
{
    return shown + QStringLiteral(" is ") + largerThan(size, limit);
}

QString ReadError::description() const
{
    // The order matters: an entry in the way carries error 0, and so does a missing one, which
    // falls through to the words for ENOENT.
    if (entry.inTheWay()) return RegularFile::notAFile(path, entry);
    if (tooLarge()) return RegularFile::tooLarge(path, entry.size, limit);
    return systemWords(error != 0 ? error : entry.error != 0 ? entry.error : ENOENT);
}

// The source is left with -1, so its destructor closes nothing and the descriptor has one owner.
OpenFile::OpenFile(OpenFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size)
{
}

OpenFile &OpenFile::operator=(OpenFile &&other) noexcept
{
    // Without this check, moving an object onto itself would close the descriptor it goes on
    // holding.
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

OpenFile::~OpenFile()
{
    if (m_fd >= 0) ::close(m_fd);
}

std::expected<QByteArray, int> OpenFile::readAll(qint64 maxBytes) const
{
    QByteArray bytes;
    char buffer[64 * 1024];
    while (maxBytes < 0 || bytes.size() < maxBytes) {
        // Never asks past the cap: with maxBytes 100000 the first read wants 65536 bytes and the
        // next at most 34464.
        const qint64 wanted =
            maxBytes < 0 ? qint64(sizeof buffer) : std::min(qint64(sizeof buffer), maxBytes - bytes.size());
        // The offset is what has been gathered so far, so a short read continues where it stopped.
        // pread() leaves the descriptor's own position alone, so each call starts again from the
        // first byte.
        const ssize_t count = ::pread(m_fd, buffer, size_t(wanted), off_t(bytes.size()));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::unexpected(errno);
        if (count == 0) break;
        bytes.append(buffer, count);
    }
    return bytes;
}

std::expected<QByteArray, int> OpenFile::readWhole(qint64 limit) const
{
    if (m_size > limit) return std::unexpected(EFBIG);
    // The extra byte tells a file of exactly `limit` bytes from one that grew after opening,
    // without reading the rest.
    auto bytes = readAll(limit + 1);
    if (bytes && bytes->size() > limit) return std::unexpected(EFBIG);
    return bytes;
}

std::expected<OpenFile, ReadError> open(const QString &path, Links links, int access)
{
    // Looked at before it is opened: a device is never opened, and a named pipe's open never waits.
    const Entry entry = look(path, links);
    if (entry.kind == Kind::unknown) return std::unexpected(ReadError{path, entry, entry.error});
    if (!entry.isRegular()) return std::unexpected(ReadError{path, entry, 0});
    // O_NONBLOCK keeps the open from waiting if a named pipe took the file's place after look();
    // O_NOFOLLOW does the same job for a link when links are refused.
    const int flags = access | O_NONBLOCK | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0);
    const int fd = FileSystemCalls::current().open(QFile::encodeName(path).constData(), flags, 0);
    if (fd < 0) {
        const int error = errno;
        // Gone since it was looked at: an empty Entry with error 0 makes missing() true, as if it
        // had never been there.
        if (error == ENOENT) return std::unexpected(ReadError{path, Entry{}, 0});
        // With O_NOFOLLOW, ELOOP is how the system reports a link in the last place of the path,
        // so it is told as a link and not as an error.
        if (error == ELOOP && links == Links::refuse) return std::unexpected(ReadError{path, Entry{Kind::link}, 0});
        return std::unexpected(ReadError{path, entry, error});
    }
    struct stat opened {};
    const bool looked = ::fstat(fd, &opened) == 0;
    // Saved before close() can change errno; it means something only when fstat() failed.
    const int error = errno;
    if (looked && S_ISREG(opened.st_mode)) return OpenFile(fd, qint64(opened.st_size));
    ::close(fd);
    if (!looked) return std::unexpected(ReadError{path, entry, error});
    // Swapped for something else since it was looked at.
    return std::unexpected(ReadError{path, Entry{kindOf(opened.st_mode), entry.throughLink}, 0});
}

std::expected<QByteArray, ReadError> read(const QString &path, qint64 maxBytes, Links links)
{
    const auto file = open(path, links);
    if (!file) return std::unexpected(file.error());
    auto bytes = file->readAll(maxBytes);
    if (!bytes) return std::unexpected(ReadError{path, Entry{Kind::regular}, bytes.error()});
    return *std::move(bytes);
}

std::expected<QByteArray, ReadError> readWhole(const QString &path, qint64 limit, Links links)
{
    const auto file = open(path, links);
    if (!file) return std::unexpected(file.error());
    auto bytes = file->readWhole(limit);
    if (bytes) return *std::move(bytes);
    // Only EFBIG goes on to have its size told; other errors are passed on as they are.
    if (bytes.error() != EFBIG) return std::unexpected(ReadError{path, Entry{Kind::regular}, bytes.error()});
    // Its size as it stands now: it may have grown past the limit since it was opened.
    qint64 size = std::max(file->size(), limit + 1);
    // The starting value of at least limit + 1 holds if fstat() fails or the file has shrunk
    // again, so the size told is always above the limit.
    if (struct stat now{}; ::fstat(file->fd(), &now) == 0) size = std::max(size, qint64(now.st_size));
    return std::unexpected(ReadError{path, Entry{Kind::regular, false, size}, EFBIG, limit});
}

std::expected<void, QString> setAside(const QString &path, const QString &aside)
{
    // rename() replaces a file already at `aside`, so a caller who wants to keep one must pick a
    // free name. Between file systems it fails with EXDEV.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        const int code = errno;
        QString words = systemWords(code);
        errno = code; // for a caller that carries the cause on
        return std::unexpected(std::move(words));
    }
    return {};
}

} // namespace RegularFile
