#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

// Files far larger than their readers take, and a way to tell that nothing read them whole.
namespace OversizedFiles {

// `content`, then spaces up to `size` bytes: a valid JSON file of just that size. False when it could not be made.
inline bool writePadded(const QString &path, const QByteArray &content, qint64 size)
{
    QFile file(path);
    if (content.size() > size || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (file.write(content) != content.size()) return false;
    const QByteArray spaces(1 << 20, ' ');
    for (qint64 left = size - content.size(); left > 0; left -= spaces.size()) {
        const qint64 part = std::min(left, qint64(spaces.size()));
        if (file.write(spaces.constData(), part) != part) return false;
    }
    return file.flush();
}

// A file of `size` bytes that takes no room on disk (all of it a hole, read as zeros).
inline bool makeSparse(const QString &path, qint64 size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool sized = ::ftruncate(fd, off_t(size)) == 0;
    ::close(fd);
    return sized;
}

// The bytes the process (this one, or a child by its id) has read through read calls so far ("rchar" of
// /proc/<pid>/io), or nothing when the system does not tell.
inline std::optional<qint64> bytesRead(qint64 pid = 0)
{
    QFile io(pid > 0 ? QStringLiteral("/proc/%1/io").arg(pid) : QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (!line.startsWith("rchar:")) continue;
        bool ok = false;
        const qint64 count = line.mid(6).trimmed().toLongLong(&ok);
        if (ok) return count;
    }
    return std::nullopt;
}

} // namespace OversizedFiles
