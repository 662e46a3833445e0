#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <utility>

#include <cerrno>
#include <fcntl.h>

// The files Quillet reads or replaces are regular files. Anything else in their place (a folder, a named pipe,
// a socket, a device, or a link to one) is named to the user and never opened in a way that can block: a named
// pipe's open or read waits for a writer that may never come, and opening a device can do something. Every
// reader and replacer of the user's files asks here. Any thread.
namespace RegularFile {

enum class Kind { missing, regular, folder, namedPipe, socket, device, link, other, unknown };
// Whether a symbolic link is followed to what it points at, or refused as a link (Kind::link).
enum class Links { follow, refuse };

// What stands at a path, looked at without opening it.
struct Entry {
    Kind kind = Kind::missing;
    bool throughLink = false; // reached through a symbolic link (only when links are followed)
    qint64 size = 0;          // of a regular file
    int error = 0;            // why it could not be looked at (Kind::unknown)

    bool exists() const { return kind != Kind::missing; }
    bool isRegular() const { return kind == Kind::regular; }
    // Something stands there that is not a regular file: nothing of it is read, and nothing replaces it.
    bool inTheWay() const { return kind != Kind::missing && kind != Kind::regular && kind != Kind::unknown; }
    // "a folder", "a named pipe", "a link to a socket"...
    QString noun() const;
};

Entry look(const QString &path, Links links = Links::follow);

// "<shown> is a folder", "<shown> is a named pipe, not a file": how the user is told what stands where a file
// belongs. `shown` is the path or name as the sentence gives it.
QString notAFile(const QString &shown, const Entry &entry);

// "2.0 GB", "300.5 MB" (a no-break space before the unit); a limit as "256 MB" with no decimals.
QString sizeText(qint64 bytes, int decimals = 1);

// "1.0 GB, larger than the 16 MB it may be", and "<shown> is " before it: a file too large to be read whole.
QString largerThan(qint64 size, qint64 limit);
QString tooLarge(const QString &shown, qint64 size, qint64 limit);

// Why a file was not read: nothing there, something other than a regular file, a file larger than its reader
// takes, or the system's error.
struct ReadError {
    QString path;
    Entry entry;      // missing, what stands there when inTheWay(), or the regular file found too large
    int error = 0;    // the system's error otherwise (EFBIG for a file too large)
    qint64 limit = 0; // the most its reader takes, for a file too large
    bool missing() const { return entry.kind == Kind::missing && error == 0; }
    bool notAFile() const { return entry.inTheWay(); }
    bool tooLarge() const { return error == EFBIG; }
    // The system's words, what stands at the path, or how large the file is, naming it.
    QString description() const;
};

// A regular file open for reading (or for `access`), closed when this goes.
class OpenFile {
public:
    OpenFile(int fd, qint64 size)
        : m_fd(fd)
        , m_size(size)
    {
    }
    OpenFile(OpenFile &&other) noexcept;
    OpenFile &operator=(OpenFile &&other) noexcept;
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    ~OpenFile();

    int fd() const { return m_fd; }
    // Hands the descriptor over to the caller, who closes it.
    int release() { return std::exchange(m_fd, -1); }
    qint64 size() const { return m_size; }
    // Its bytes from the start, at most `maxBytes` of them (-1: all); errno is set on failure.
    std::expected<QByteArray, int> readAll(qint64 maxBytes = -1) const;
    // All of it, when it holds at most `limit` bytes, else EFBIG: refused from its size when it was opened,
    // and never read more than a byte past the limit, so a file that grew since is refused too.
    std::expected<QByteArray, int> readWhole(qint64 limit) const;

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

// Opens the regular file at `path`, looked at first and checked again on the open descriptor, so that a pipe or
// device put there in between is refused too. The descriptor is closed on exec.
std::expected<OpenFile, ReadError> open(const QString &path, Links links = Links::follow, int access = O_RDONLY);
// The whole regular file at `path`, or its first `maxBytes` bytes.
std::expected<QByteArray, ReadError> read(const QString &path, qint64 maxBytes = -1, Links links = Links::follow);
// The whole regular file at `path`, of at most `limit` bytes: a larger one is refused (tooLarge()) without
// being read, and its size is told. For files read whole, whose size nothing else bounds.
std::expected<QByteArray, ReadError> readWhole(const QString &path, qint64 limit, Links links = Links::follow);

// Gives `path` the name `aside` in one rename, without ever copying what stands there (a copy would open it);
// the system's words when it cannot, and errno tells why. A link is renamed itself, never what it points at.
std::expected<void, QString> setAside(const QString &path, const QString &aside);

} // namespace RegularFile
