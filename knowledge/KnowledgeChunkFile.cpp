/*
 * Stores a document's chunks as one JSON object per line and their embeddings as raw floats behind
 * a short header, and reads both back one record at a time. A Writer gathers bytes in memory,
 * sends them to a ".part" file and gives that its final name only on commit, so an unfinished
 * write never replaces a good file. A Collector keeps a small document's chunks in memory and
 * turns to a Writer once the text grows large. Readers compare sizes and counts with what was
 * written, and word any mismatch for the user.
 */
#include "knowledge/KnowledgeChunkFile.h"

#include "knowledge/EmbeddingService.h"
#include "knowledge/KnowledgeLibraryFile.h"
#include "support/FileSystemCalls.h"
#include "support/JsonCoding.h"
#include "support/PrivateFiles.h"
#include "support/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace KnowledgeChunkFile {

namespace {

const QByteArray embeddingsHeader = QByteArrayLiteral("QLEMB384");
// The size of one record: 384 floats of 4 bytes make 1536 bytes.
constexpr qsizetype embeddingBytes = EmbeddingService::dimensions * qsizetype(sizeof(float));
constexpr qsizetype writeBuffer = 256 * 1024;

QString partPath(const QString &path)
{
    return path + QStringLiteral(".part");
}

QString systemError()
{
    // Reads errno, so it must run before any other call that could change it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Only a regular file is opened, never waiting on a named pipe put in its place.
std::optional<QString> openForReading(QFile &file, const QString &path)
{
    auto opened = RegularFile::open(path);
    if (!opened) return readProblem(opened.error());
    // release() gives up the descriptor and AutoCloseHandle makes the QFile close it, so it has
    // one owner at a time.
    if (!file.open(opened->release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return file.errorString();
    return std::nullopt;
}

} // namespace

QString readProblem(const RegularFile::ReadError &error)
{
    if (error.missing()) return QStringLiteral("it is missing");
    if (error.notAFile()) return RegularFile::notAFile(QStringLiteral("it"), error.entry);
    return error.description();
}

std::optional<QString> lookProblem(const QString &path)
{
    const RegularFile::Entry entry = RegularFile::look(path);
    if (entry.isRegular()) return std::nullopt;
    return readProblem(RegularFile::ReadError{path, entry, entry.error});
}

QString chunksName(const QUuid &documentId)
{
    return JsonCoding::uuidText(documentId) + QStringLiteral(".chunks.jsonl");
}

QString embeddingsName(const QString &chunksPath)
{
    QString path = chunksPath;
    // 13 is the length of ".chunks.jsonl": "a.chunks.jsonl" becomes "a.embeddings". A path without
    // that ending just gets the new one added.
    if (path.endsWith(QLatin1String(".chunks.jsonl"))) path.chop(13);
    return path + QStringLiteral(".embeddings");
}

Writer::Writer(QString path, Kind kind)
    : m_path(std::move(path))
{
    // The header waits in the buffer like any other bytes, so a file committed without a single
    // embedding still begins with it.
    if (kind == Kind::embeddings) m_buffer = embeddingsHeader;
}

Writer::~Writer()
{
    abandon();
}

bool Writer::open()
{
    // May be called repeatedly: an open file is kept, and after a failure no second attempt is
    // made, so the first error stays the one reported.
    if (m_fd >= 0) return true;
    if (m_failed) return false;
    // Truncating discards what an interrupted run left in the part file; mode 0600 keeps the file
    // to its owner.
    m_fd = ::open(QFile::encodeName(partPath(m_path)).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_failed = true;
        m_error = QStringLiteral("Could not write %1: %2").arg(QFileInfo(m_path).fileName(), systemError());
        return false;
    }
    m_pacer.emplace(m_fd);
    return true;
}

bool Writer::flush()
{
    if (m_buffer.isEmpty()) return !m_failed;
    if (!open()) return false;
    if (!PrivateFiles::writeAll(m_fd, m_buffer)) {
        m_failed = true;
        m_error = QStringLiteral("Could not write %1: %2").arg(QFileInfo(m_path).fileName(), systemError());
    } else {
        m_pacer->wrote(m_buffer.size());
        m_bytes += m_buffer.size();
    }
    // Emptied after a failure too, since the writer is then finished and the bytes have no further
    // use.
    m_buffer.clear();
    return !m_failed;
}

bool Writer::write(const QByteArray &bytes)
{
    if (m_failed) return false;
    m_buffer += bytes;
    // Bytes reach the disk only when 256 KiB have gathered; true may therefore mean merely
    // buffered, and a disk error can surface at a later call or at commit.
    return m_buffer.size() < writeBuffer || flush();
}

bool Writer::append(const KnowledgeChunk &chunk)
{
    // The embedding is stripped from a copy because embeddings have a file of their own. Each
    // chunk ends in one newline, which the counting and reading below depend on.
    KnowledgeChunk bare = chunk;
    bare.embedding.reset();
    ++m_count;
    return write(KnowledgeLibraryFile::encodeChunk(bare) + '\n');
}

bool Writer::append(const QList<float> &embedding)
{
    ++m_count;
    if (embedding.size() != EmbeddingService::dimensions) {
        m_failed = true;
        m_error = QStringLiteral("an embedding of %1 values").arg(embedding.size());
        return false;
    }
    // Floats are stored as they lie in memory, in the machine's own byte order, and
    // readEmbeddings() loads them the same way.
    return write(QByteArray(reinterpret_cast<const char *>(embedding.constData()), embeddingBytes));
}

std::expected<void, QString> Writer::commit()
{
    // open() comes first so that a writer given nothing still produces a file. The fsync must
    // precede the rename, or a power cut could leave the final name on incomplete data.
    const bool written = open() && flush() && FileSystemCalls::current().fsync(m_fd) == 0;
    if (!written && !m_failed)
        m_error = QStringLiteral("Could not write %1: %2").arg(QFileInfo(m_path).fileName(), systemError());
    if (!written) {
        abandon();
        return std::unexpected(m_error);
    }
    ::close(m_fd);
    m_fd = -1;
    m_pacer.reset();
    if (::rename(QFile::encodeName(partPath(m_path)).constData(), QFile::encodeName(m_path).constData()) != 0) {
        const QString error = systemError();
        QFile::remove(partPath(m_path));
        return std::unexpected(QStringLiteral("Could not write %1: %2").arg(QFileInfo(m_path).fileName(), error));
    }
    // The rename is a change to the folder, so the folder is synced as well to make the new name
    // last.
    PrivateFiles::syncFolder(QFileInfo(m_path).absolutePath());
    return {};
}

void Writer::abandon()
{
    // After a commit the descriptor is -1, so the destructor's call removes nothing; only a write
    // still under way loses its part file.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        m_pacer.reset();
        QFile::remove(partPath(m_path));
    }
    m_buffer.clear();
}

Collector::Collector(QString path)
    : m_path(std::move(path))
{
}

bool Collector::add(KnowledgeChunk &&chunk)
{
    ++m_count;
    if (m_file) return m_file->append(chunk);
    m_units += chunk.text.size();
    m_chunks.append(std::move(chunk));
    // The chunk that crosses the limit is already in the list, so the loop below writes everything
    // held so far, in order. From then on each chunk goes straight to the file and memory stays
    // bounded.
    if (m_units <= largeDocumentUnits) return true;
    m_file.emplace(m_path, Writer::Kind::chunks);
    bool written = true;
    for (const KnowledgeChunk &held : std::as_const(m_chunks))
        written = written && m_file->append(held);
    m_chunks.clear();
    return written;
}

std::expected<qint64, QString> Collector::commit()
{
    // Zero means that no file was made and the chunks are still held in memory.
    if (!m_file) return 0;
    if (auto committed = m_file->commit(); !committed) return std::unexpected(committed.error());
    return m_file->bytes();
}

QString sizeProblem(qint64 bytes, qint64 written)
{
    const QLocale numbers(QLocale::English);
    return QStringLiteral("it is %1 bytes long where %2 were written")
        .arg(numbers.toString(bytes), numbers.toString(written));
}

QString countProblem(qint64 chunks, qint64 written, bool endsMidLine)
{
    if (endsMidLine) return QStringLiteral("it is cut short in the middle of a chunk");
    const QLocale numbers(QLocale::English);
    return QStringLiteral("it holds %1 chunks where %2 were written")
        .arg(numbers.toString(chunks), numbers.toString(written));
}

std::optional<QString> countedProblem(const QString &path, qint64 chunks)
{
    const auto opened = RegularFile::open(path);
    if (!opened) return readProblem(opened.error());
    QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
    qint64 lines = 0;
    // Starting with a newline lets an empty file pass as zero complete lines.
    char last = '\n';
    for (qint64 offset = 0;;) {
        const ssize_t got = ::pread(opened->fd(), buffer.data(), size_t(buffer.size()), off_t(offset));
        // A signal interrupted the read before any data came; the same offset is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return systemError();
        if (got == 0) break;
        lines += std::count(buffer.constData(), buffer.constData() + got, '\n');
        last = buffer.at(got - 1);
        offset += got;
    }
    // The unfinished last line has no newline to be counted, hence the one added.
    if (last != '\n') return countProblem(lines + 1, chunks, true);
    if (lines != chunks) return countProblem(lines, chunks);
    return std::nullopt;
}

// Parses one line at a time, so only one chunk is in memory here. A negative expected size or
// count turns that check off. When visit returns false, reading stops and counts as success,
// without the final count check.
std::expected<void, QString> readChunks(const QString &path, const std::function<bool(KnowledgeChunk &&)> &visit,
                                        Expected expected)
{
    QFile file;
    if (const auto problem = openForReading(file, path)) return std::unexpected(*problem);
    if (expected.bytes >= 0 && file.size() != expected.bytes)
        return std::unexpected(sizeProblem(file.size(), expected.bytes));
    qint64 number = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        ++number;
        // Before the end of the file even a blank line yields its newline, so an empty result
        // means the read failed.
        if (line.isEmpty()) return std::unexpected(file.errorString());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // A last line without its end is a file cut short, whatever it breaks off in.
        if (!document.isObject() && !line.endsWith('\n') && file.atEnd())
            return std::unexpected(countProblem(number, expected.chunks, true));
        if (!document.isObject())
            return std::unexpected(QStringLiteral("line %1: %2").arg(number).arg(error.errorString()));
        auto chunk = KnowledgeLibraryFile::readChunk(document.object());
        if (!chunk) return std::unexpected(QStringLiteral("line %1: %2").arg(number).arg(chunk.error()));
        if (!visit(std::move(*chunk))) return {};
    }
    if (expected.chunks >= 0 && number != expected.chunks)
        return std::unexpected(countProblem(number, expected.chunks));
    return {};
}

qint64 embeddingCount(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile()) return -1;
    const qint64 body = info.size() - embeddingsHeader.size();
    // Worked from the size alone: 3080 bytes less the 8 of the header are 3072, or 2 embeddings. A
    // remainder, or a file shorter than the header, gives -1.
    return body >= 0 && body % embeddingBytes == 0 ? body / embeddingBytes : -1;
}

std::expected<void, QString> readEmbeddings(const QString &path, const std::function<bool(QList<float> &&)> &visit)
{
    QFile file;
    if (const auto problem = openForReading(file, path)) return std::unexpected(*problem);
    if (file.read(embeddingsHeader.size()) != embeddingsHeader)
        return std::unexpected(QStringLiteral("not an embeddings file"));
    while (!file.atEnd()) {
        QList<float> values(EmbeddingService::dimensions);
        // A partial record is an error and is never passed to visit, though the whole ones before
        // it already were.
        if (file.read(reinterpret_cast<char *>(values.data()), embeddingBytes) != embeddingBytes)
            return std::unexpected(QStringLiteral("the embeddings file is cut short"));
        if (!visit(std::move(values))) return {};
    }
    return {};
}

} // namespace KnowledgeChunkFile
