#include "records/InterviewJournal.h"

#include <QFile>
#include <QtEndian>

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
    return InterviewStorageError::file(QStringLiteral("Interview journal could not be ") + QLatin1String(what),
                                       systemError());
}

// Reads the whole open file; false on a read error.
bool readAll(int fd, qint64 size, QByteArray &data)
{
    data.resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data.data() + done, size_t(size - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 ? (data.resize(done), true) : false;
        done += n;
    }
    return true;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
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

std::expected<Frames, InterviewStorageError> parse(const QByteArray &data)
{
    Frames frames;
    qint64 offset = 0;
    while (data.size() - offset >= 4) {
        const quint32 length = qFromBigEndian<quint32>(data.constData() + offset);
        if (length == 0 || length > maxFrameLength)
            return std::unexpected(InterviewStorageError{InterviewStorageError::Kind::invalidRecord, {}});
        if (data.size() - offset - 4 < qint64(length)) break; // torn tail
        frames.bodies.append(data.mid(offset + 4, length));
        offset += 4 + length;
    }
    frames.validLength = offset;
    return frames;
}

std::expected<Frames, InterviewStorageError> read(const QString &path)
{
    QFile file(path);
    if (file.size() > maxFileLength)
        return std::unexpected(InterviewStorageError{InterviewStorageError::Kind::invalidRecord, {}});
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(
            InterviewStorageError::file(QStringLiteral("Interview journal could not be read"), file.errorString()));
    return parse(file.readAll());
}

std::expected<void, AppendFailure> append(const QString &path, const QByteArray &body, Sync sync)
{
    if (!sync) sync = ::fsync;
    if (body.isEmpty() || quint64(body.size()) > maxFrameLength)
        return std::unexpected(AppendFailure{{InterviewStorageError::Kind::invalidRecord, {}}});
    FileDescriptor file;
    const QByteArray nativePath = QFile::encodeName(path);
    file.fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file.fd < 0) return std::unexpected(AppendFailure{journalError("opened")});
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return std::unexpected(AppendFailure{journalError("read")});
    if ((info.st_mode & 07777) != 0600 && ::fchmod(file.fd, 0600) != 0)
        return std::unexpected(AppendFailure{journalError("protected")});
    if (info.st_size > maxFileLength)
        return std::unexpected(AppendFailure{{InterviewStorageError::Kind::invalidRecord, {}}});
    QByteArray existing;
    if (!readAll(file.fd, info.st_size, existing)) return std::unexpected(AppendFailure{journalError("read")});
    const auto frames = parse(existing);
    if (!frames) return std::unexpected(AppendFailure{frames.error()});
    const qint64 validLength = frames->validLength;
    if (::ftruncate(file.fd, validLength) != 0 || ::lseek(file.fd, validLength, SEEK_SET) < 0)
        return std::unexpected(AppendFailure{journalError("prepared")});

    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame += body;
    if (writeAll(file.fd, frame) && sync(file.fd) == 0) return {};
    AppendFailure failure{journalError("written")};
    const bool cutBack = ::ftruncate(file.fd, validLength) == 0 && ::fsync(file.fd) == 0;
    failure.journalUncertain = !cutBack;
    return std::unexpected(failure);
}

} // namespace InterviewJournal
