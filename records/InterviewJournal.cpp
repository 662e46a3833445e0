/*
 * Parses, reads and extends journals of length-prefixed frames. parse walks the bytes and alone
 * decides where the whole frames end; read applies it to a file, and append uses it to find where
 * the next frame must start. append opens, checks, cuts, writes and syncs in that order, and after
 * a failed write or sync it tries to restore the earlier length and tells the caller whether that
 * worked. Nothing is remembered between calls, so each append reads the existing journal again.
 */
#include "records/InterviewJournal.h"

#include "support/FileSystemCalls.h"
#include "support/PrivateFiles.h"
#include "support/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InterviewJournal {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

InterviewStorageError journalError(const char *what)
{
    // errno is copied before any string is built, since later calls may overwrite it.
    const int code = errno;
    return InterviewStorageError::file(QStringLiteral("Interview journal could not be ") + QLatin1String(what),
                                       systemError(), code);
}

// Reads the whole open file; false on a read error.
bool readAll(int fd, qint64 size, QByteArray &data)
{
    data.resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data.data() + done, size_t(size - done), done);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before `size`: the buffer shrinks to what arrived and the read
        // still succeeds.
        if (n <= 0) return n == 0 ? (data.resize(done), true) : false;
        done += n;
    }
    return true;
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

Frames parse(const QByteArray &data)
{
    Frames frames;
    frames.fileLength = data.size();
    qint64 offset = 0;
    // One to three leftover bytes cannot hold a length and count as a torn tail, not as damage: a
    // 10-byte body followed by 3 stray bytes gives validLength 14 and no damagedAt.
    while (data.size() - offset >= 4) {
        const quint32 length = qFromBigEndian<quint32>(data.constData() + offset);
        // append refuses empty and oversized bodies, so such a length is no torn write of its own
        // but damage. The bound also keeps 4 + length below from overflowing.
        if (length == 0 || length > maxFrameLength) {
            frames.damagedAt = offset;
            break;
        }
        if (data.size() - offset - 4 < qint64(length)) break; // torn tail
        frames.bodies.append(data.mid(offset + 4, length));
        frames.offsets.append(offset);
        offset += 4 + length;
    }
    frames.validLength = offset;
    return frames;
}

std::expected<Frames, InterviewStorageError> read(const QString &path)
{
    const QString failed = QStringLiteral("Interview journal could not be read");
    const auto file = RegularFile::open(path);
    if (!file)
        return std::unexpected(InterviewStorageError::file(failed, file.error().description(), file.error().error));
    const qint64 size = file->size();
    // Beyond the limit nothing is read: memory stays bounded, and what lies there counts as damage.
    const auto data = file->readAll(std::min(size, maxFileLength));
    if (!data)
        return std::unexpected(
            InterviewStorageError::file(failed, QString::fromLocal8Bit(std::strerror(data.error())), data.error()));
    // A file that yields less than its size promised is an error here; parsed as it is, it would
    // pass for a journal with a torn tail.
    if (data->size() != std::min(size, maxFileLength))
        return std::unexpected(InterviewStorageError::file(failed, QString::fromLocal8Bit(std::strerror(EIO)), EIO));
    Frames frames = parse(*data);
    frames.fileLength = size;
    // A frame that crosses the limit looks merely torn to parse, which saw only the bytes before
    // it, so the damage is marked at the end of the last whole frame.
    if (size > maxFileLength && !frames.damagedAt) frames.damagedAt = frames.validLength;
    return frames;
}

std::expected<void, AppendFailure> append(const QString &path, const QByteArray &body)
{
    const auto sync = FileSystemCalls::current().fsync;
    if (body.isEmpty() || quint64(body.size()) > maxFrameLength)
        return std::unexpected(AppendFailure{{InterviewStorageError::Kind::invalidRecord, {}}});
    FileDescriptor file;
    // An existing journal is opened only as a regular file: nothing is ever appended to a pipe or a device.
    auto opened = RegularFile::open(path, RegularFile::Links::follow, O_RDWR);
    // Only a missing file leads to a new journal; another failure to open ends the append.
    const bool created = !opened && opened.error().missing();
    // The system's reason travels with the words, so that what the user is asked to do follows it (a read-only
    // folder is no full disk).
    if (!opened && !created)
        return std::unexpected(
            AppendFailure{InterviewStorageError::file(QStringLiteral("Interview journal could not be opened"),
                                                      opened.error().description(), opened.error().error)});
    // O_EXCL makes creation fail if something has taken the name since the first attempt. release
    // hands the open descriptor to `file`, which closes it on every return.
    file.fd = created ? FileSystemCalls::current().open(QFile::encodeName(path).constData(),
                                                        O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                      : opened->release();
    if (file.fd < 0) return std::unexpected(AppendFailure{journalError("opened")});
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return std::unexpected(AppendFailure{journalError("read")});
    if ((info.st_mode & 07777) != 0600 && ::fchmod(file.fd, 0600) != 0)
        return std::unexpected(AppendFailure{journalError("protected")});
    if (info.st_size > maxFileLength)
        return std::unexpected(AppendFailure{{InterviewStorageError::Kind::invalidRecord, {}}});
    QByteArray existing;
    if (!readAll(file.fd, info.st_size, existing)) return std::unexpected(AppendFailure{journalError("read")});
    const Frames frames = parse(existing);
    if (frames.damagedAt) return std::unexpected(AppendFailure{{InterviewStorageError::Kind::invalidRecord, {}}});
    const qint64 validLength = frames.validLength;
    // Cuts off a torn tail so that the new frame follows a whole one. pread does not move the file
    // position, so it is set here for the write.
    if (::ftruncate(file.fd, validLength) != 0 || ::lseek(file.fd, validLength, SEEK_SET) < 0)
        return std::unexpected(AppendFailure{journalError("prepared")});

    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame += body;
    // A new journal's name lasts only once its folder is synced too.
    if (PrivateFiles::writeAll(file.fd, frame) && sync(file.fd) == 0 &&
        (!created || PrivateFiles::syncFolder(QFileInfo(path).absolutePath())))
        return {};
    // Built before the cut back below, whose own calls may replace the errno of the failure.
    AppendFailure failure{journalError("written")};
    // With 100 valid bytes and a 54-byte frame that stopped after 20, the file goes from 120 bytes
    // back to 100. The sync matters too: without it the shorter length might not survive a crash.
    const bool cutBack = ::ftruncate(file.fd, validLength) == 0 && sync(file.fd) == 0;
    failure.journalUncertain = !cutBack;
    return std::unexpected(failure);
}

} // namespace InterviewJournal
