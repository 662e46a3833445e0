#pragma once

#include "knowledge/KnowledgeChunk.h"
#include "support/RegularFile.h"
#include "support/WritebackPacer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

// The chunks of a large document, kept in a file of their own in the library's "files" folder instead of
// in "index.json", so that the library file stays small and the library's memory holds none of them: one
// chunk object a line, in the library file's form without "embedding", in text order. Their embeddings lie
// beside them in a second file: a fixed header, then 384 32-bit floats (this machine's byte order) a chunk,
// in the same order. Both are written whole into a private file beside the final name, synced, and only then
// renamed into place. Blocking; safe on any thread.
namespace KnowledgeChunkFile {

// A run of a library's chunks in library order: chunks held in memory, or a large document's chunk file
// (with its embeddings file beside it).
struct Source {
    QList<KnowledgeChunk> chunks;
    QString chunksPath; // set for a large document
    QString embeddingsPath;
    qint64 chunkCount = -1;  // how many chunks its document has (-1: not known)
    qint64 chunksBytes = -1; // the chunk file's size when it was written (-1: not known)
};

// "<document id>.chunks.jsonl" and "<document id>.embeddings".
QString chunksName(const QUuid &documentId);
QString embeddingsName(const QString &chunksPath);

// Writes a file of chunks or of embeddings, appended in order, under `path` once committed.
class Writer {
public:
    enum class Kind { chunks, embeddings };
    Writer(QString path, Kind kind);
    ~Writer(); // abandons what was not committed
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool append(const KnowledgeChunk &chunk); // without its embedding
    bool append(const QList<float> &embedding);
    qint64 count() const { return m_count; }
    qint64 bytes() const { return m_bytes; } // written so far
    // Durably in place under `path`, or the reason it is not (nothing is left behind then).
    std::expected<void, QString> commit();
    void abandon();

private:
    bool open();
    bool write(const QByteArray &bytes);
    bool flush();

    QString m_path;
    int m_fd = -1;
    bool m_failed = false;
    QString m_error;
    QByteArray m_buffer;
    qint64 m_count = 0;
    qint64 m_bytes = 0;
    std::optional<WritebackPacer> m_pacer;
};

// A document whose chunks hold more than this many UTF-16 units of text (about 1 MB) is a large one.
constexpr qsizetype largeDocumentUnits = qsizetype(1) << 20;

// A document's chunks as they are cut: in memory while they are of normal size; once their text passes
// largeDocumentUnits, they and every later one go to the chunk file at `path` instead.
class Collector {
public:
    explicit Collector(QString path);
    bool add(KnowledgeChunk &&chunk); // false once the file could not be written
    qint64 count() const { return m_count; }
    bool spilled() const { return m_file.has_value(); }
    QList<KnowledgeChunk> takeChunks() { return std::exchange(m_chunks, {}); }
    // The chunk file in place, for a spilled document: its size.
    std::expected<qint64, QString> commit();

private:
    QString m_path;
    QList<KnowledgeChunk> m_chunks;
    qsizetype m_units = 0;
    qint64 m_count = 0;
    std::optional<Writer> m_file;
};

// Why a chunk or embeddings file cannot be read, in words that follow "could not be read (": "it is
// missing", "it is a named pipe, not a file", the system's words; from a look at it alone, never opened.
// Nothing for a regular file.
std::optional<QString> lookProblem(const QString &path);
QString readProblem(const RegularFile::ReadError &error);

// Why a chunk file is not the one its document's entry describes, in the same words: one whose size is not the
// size written, or that holds more or fewer chunks than its document has.
QString sizeProblem(qint64 bytes, qint64 written);
QString countProblem(qint64 chunks, qint64 written, bool endsMidLine = false);

// What a reader checks the file against: its size before it reads a line, its number of chunks once it has
// read them all (-1: not checked).
struct Expected {
    qint64 chunks = -1;
    qint64 bytes = -1;
};
// Every chunk in file order; `visit` returns false to stop. Fails at the first line that is no chunk (its
// number and what is wrong with it), or when the file is not as `expected`. Only a regular file is opened.
std::expected<void, QString> readChunks(const QString &path, const std::function<bool(KnowledgeChunk &&)> &visit,
                                        Expected expected = {});
// Counts the file's chunks by its lines, without parsing them, for an entry that has no size to check it by;
// the count's problem (countProblem) when it is not `chunks`, or why it could not be read.
std::optional<QString> countedProblem(const QString &path, qint64 chunks);
// Every embedding in file order, the same way.
std::expected<void, QString> readEmbeddings(const QString &path, const std::function<bool(QList<float> &&)> &visit);
// How many embeddings the file holds: -1 when it is missing or not whole.
qint64 embeddingCount(const QString &path);

} // namespace KnowledgeChunkFile
