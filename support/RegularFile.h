#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <utility>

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

// Why a file was not read: nothing there, something other than a regular file, or the system's error.
struct ReadError {
    QString path;
    Entry entry;   // missing, or what stands there when inTheWay()
    int error = 0; // the system's error otherwise
    bool missing() const { return entry.kind == Kind::missing && error == 0; }
    bool notAFile() const { return entry.inTheWay(); }
    // The system's words, or what stands at the path, naming it.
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

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

// Opens the regular file at `path`, looked at first and checked again on the open descriptor, so that a pipe or
// device put there in between is refused too. The descriptor is closed on exec.
std::expected<OpenFile, ReadError> open(const QString &path, Links links = Links::follow, int access = O_RDONLY);
// The whole regular file at `path`, or its first `maxBytes` bytes.
std::expected<QByteArray, ReadError> read(const QString &path, qint64 maxBytes = -1, Links links = Links::follow);

// Gives `path` the name `aside` in one rename, without ever copying what stands there (a copy would open it);
// the system's words when it cannot, and errno tells why. A link is renamed itself, never what it points at.
std::expected<void, QString> setAside(const QString &path, const QString &aside);

} // namespace RegularFile
