#include "interview/DocumentFileReader.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString notRegularText = QStringLiteral("Choose regular document files.");

QString unreadable(const QString &name, int error)
{
    return QStringLiteral("The file “%1” could not be read: %2.")
        .arg(name, QString::fromLocal8Bit(std::strerror(error)));
}

// The whole file, opened without following a link and checked again on the open descriptor, so a file
// swapped for a link or a device after the first look is refused too. Reads at most `limit` bytes: more
// fails the size check anyway.
std::expected<QByteArray, QString> readRegularFile(const QString &path, const QString &name, const struct stat &seen,
                                                   qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno == ELOOP ? notRegularText : unreadable(name, errno));
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(unreadable(name, error));
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        ::close(fd);
        return std::unexpected(notRegularText);
    }
    QByteArray bytes;
    char buffer[64 * 1024];
    while (bytes.size() <= limit) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(unreadable(name, error));
        }
        if (count == 0) break;
        bytes.append(buffer, count);
    }
    ::close(fd);
    return bytes;
}

} // namespace

namespace DocumentFileReader {

std::expected<QList<DocumentFile>, QString> read(const QList<MeetingDocument> &existing, const QList<QUrl> &files)
{
    QList<DocumentFile> read;
    QList<qint64> sizes;
    for (const QUrl &url : files) {
        if (!url.isLocalFile()) return std::unexpected(notRegularText);
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        const QString name = info.fileName();
        struct stat seen {};
        if (::lstat(QFile::encodeName(path).constData(), &seen) != 0) return std::unexpected(unreadable(name, errno));
        if (!S_ISREG(seen.st_mode)) return std::unexpected(notRegularText); // a link is not a regular file here

        QList<qint64> withThis = sizes;
        withThis.append(qint64(seen.st_size));
        if (auto valid = MeetingDocumentPolicy::validate(existing, withThis); !valid)
            return std::unexpected(valid.error().description());

        auto bytes = readRegularFile(path, name, seen, MeetingDocumentPolicy::maxFileBytes);
        if (!bytes) return std::unexpected(bytes.error());
        withThis.last() = bytes->size();
        if (auto valid = MeetingDocumentPolicy::validate(existing, withThis); !valid)
            return std::unexpected(valid.error().description());

        sizes = withThis;
        read.append({name, info.suffix().toLower(), *std::move(bytes)});
    }
    return read;
}

} // namespace DocumentFileReader
