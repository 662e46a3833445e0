#include "platform/RunningProcesses.h"

#include <QByteArray>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace RunningProcesses {

namespace {

// Read with plain system calls: this runs every few seconds for the whole process table, all the time the
// app is open, and Qt's file classes cost several times more per process than the three calls it needs.
QByteArray firstBytes(const QByteArray &path, char (&buffer)[256])
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t size = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return size > 0 ? QByteArray(buffer, size) : QByteArray();
}

QByteArray linkTarget(const QByteArray &path, char (&buffer)[256])
{
    const ssize_t size = ::readlink(path.constData(), buffer, sizeof buffer);
    return size > 0 && size_t(size) < sizeof buffer ? QByteArray(buffer, size) : QByteArray();
}

} // namespace

QList<RunningProcess> list(const QString &procRoot)
{
    QList<RunningProcess> processes;
    const QByteArray root = procRoot.toLocal8Bit();
    const std::unique_ptr<DIR, int (*)(DIR *)> folder(::opendir(root.constData()), &::closedir);
    if (!folder) return processes;
    char buffer[256];
    while (const dirent *entry = ::readdir(folder.get())) {
        char *end = nullptr;
        const long long pid = std::strtoll(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        const QByteArray base = root + '/' + entry->d_name;
        const QByteArray comm = firstBytes(base + "/comm", buffer);
        if (comm.isEmpty()) continue; // ended meanwhile
        const QByteArray program = linkTarget(base + "/exe", buffer);
        processes.append({pid, QString::fromLocal8Bit(comm).trimmed(),
                          QString::fromLocal8Bit(program.mid(program.lastIndexOf('/') + 1))});
    }
    return processes;
}

} // namespace RunningProcesses
