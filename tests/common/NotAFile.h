#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// What can stand where Quillet expects a file and is none: a named pipe (whose open or read waits for a writer),
// a socket, a device, a link to a pipe, a folder. Tests make one in a file's place and check that it is named,
// never opened so as to block, and set aside or left, never destroyed.
namespace NotAFile {

// The kinds a table test goes through, by the names its rows carry.
inline QStringList kinds()
{
    return {QStringLiteral("named pipe"), QStringLiteral("socket"), QStringLiteral("device"),
            QStringLiteral("link to a named pipe")};
}

struct Made {
    QString noun; // what the user is told it is: "a named pipe", "a device"...
    QString pipe; // another name of the pipe itself, whatever becomes of the path (empty for no pipe)
};

// Makes one of `kinds()` (or "folder") at `path`, or nothing when it could not be made. A device needs the right
// to make one; without it, a link to /dev/null stands in, told as such.
inline std::optional<Made> make(const QString &kind, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // The pipe's second name, beside it under a name no store reads: a watch finds the pipe there after a rename.
    const QByteArray pipe = native + ".watched-pipe";
    if (kind == QLatin1String("named pipe")) {
        if (::mkfifo(native.constData(), 0600) != 0 || ::link(native.constData(), pipe.constData()) != 0)
            return std::nullopt;
        return Made{QStringLiteral("a named pipe"), QFile::decodeName(pipe)};
    }
    if (kind == QLatin1String("socket")) {
        // Bound under a short name (a socket's address is at most 107 bytes long), then moved into place.
        QByteArray folder = "/tmp/notafile-XXXXXX";
        if (!::mkdtemp(folder.data())) return std::nullopt;
        const QByteArray shortName = folder + "/s";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, shortName.constData(), size_t(shortName.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0) ::close(fd); // the socket's name stays, with nobody listening
        const bool moved = bound && ::rename(shortName.constData(), native.constData()) == 0;
        ::unlink(shortName.constData());
        ::rmdir(folder.constData());
        return moved ? std::optional(Made{QStringLiteral("a socket"), {}}) : std::nullopt;
    }
    if (kind == QLatin1String("device")) {
        if (::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
            return Made{QStringLiteral("a device"), {}};
        return ::symlink("/dev/null", native.constData()) == 0
                   ? std::optional(Made{QStringLiteral("a link to a device"), {}})
                   : std::nullopt;
    }
    if (kind == QLatin1String("link to a named pipe")) {
        if (::mkfifo(pipe.constData(), 0600) != 0 || ::symlink(pipe.constData(), native.constData()) != 0)
            return std::nullopt;
        return Made{QStringLiteral("a link to a named pipe"), QFile::decodeName(pipe)};
    }
    if (kind == QLatin1String("folder"))
        return ::mkdir(native.constData(), 0700) == 0 ? std::optional(Made{QStringLiteral("a folder"), {}})
                                                      : std::nullopt;
    return std::nullopt;
}

// Tells whether anything opened a pipe for reading. A reader left waiting in its open or read (as one that
// opened the pipe the blocking way would be, for good) is let go at once: the watch opens the other end and
// closes it, so the reader sees an empty pipe and the test goes on to fail rather than hang.
class PipeWatch {
public:
    explicit PipeWatch(const QString &pipe)
        : m_pipe(QFile::encodeName(pipe))
    {
        if (m_pipe.isEmpty()) return;
        m_thread = std::thread([this] {
            while (!m_stop) {
                // Opening the writing end without waiting succeeds only while a reader has the pipe open.
                if (const int fd = ::open(m_pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                    m_opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~PipeWatch()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    PipeWatch(const PipeWatch &) = delete;
    PipeWatch &operator=(const PipeWatch &) = delete;

    bool opened() const { return m_opened; }

private:
    QByteArray m_pipe;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};

// The type of what stands at `path` itself (a link is not followed): S_IFIFO, S_IFSOCK, S_IFCHR, S_IFLNK,
// S_IFDIR, S_IFREG, or 0 when nothing does.
inline mode_t typeAt(const QString &path)
{
    struct stat seen {};
    return ::lstat(QFile::encodeName(path).constData(), &seen) == 0 ? (seen.st_mode & S_IFMT) : 0;
}

} // namespace NotAFile
