#pragma once

#include "knowledge/KnowledgeChunk.h"
#include "knowledge/KnowledgeChunkFile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// Local chunk embeddings without a model: the chunk's words weighted by how rare they are across the
// library (TF-IDF), folded into 384 buckets by 64-bit FNV-1a and scaled to unit length. Each pass owns
// its statistics, so passes never see each other's; all functions are pure and safe on any thread.
namespace EmbeddingService {

constexpr int dimensions = 384;

struct Statistics {
    qsizetype documentCount = 0; // chunks counted, at least 1 after a pass
    QHash<QString, double> idfByTerm;
};

// The chunks unchanged except for a new 384-value embedding each, in the same order.
QList<KnowledgeChunk> embedChunksOffline(const QList<KnowledgeChunk> &chunks);

Statistics rebuildIDF(const QList<KnowledgeChunk> &chunks);

// Statistics gathered one chunk at a time, for chunks that are never all in memory at once.
class StatisticsBuilder {
public:
    void add(const KnowledgeChunk &chunk);
    void merge(const StatisticsBuilder &other);
    Statistics finish() const;

private:
    qsizetype m_chunks = 0;
    QHash<QString, int> m_documentFrequency;
};

// A large document's chunk file (KnowledgeChunkFile) and where its embeddings are to be written.
struct ChunkFileTarget {
    QString chunksPath;
    QString embeddingsPath;
    KnowledgeChunkFile::Expected expected; // what the chunk file must be to be read
};
struct LibraryPass {
    QList<KnowledgeChunk> chunks; // the library's own chunks, embedded
    QList<QString> written;       // the embeddings files written, one for each chunk file that could be read
    // The chunk files that could not be read, each with why (KnowledgeChunkFile's words); their chunks were
    // left out of the statistics.
    QList<std::pair<QString, QString>> unreadable;
    bool abandoned = false;
};
// One pass over a whole library: its own chunks and those of its chunk files, with statistics over all of
// them, exactly as if every chunk were in one list. The files' chunks are read twice and never held
// together; their embeddings go to the targets' files. `abandoned` is asked between chunks: when it says
// true the pass stops, writes nothing more and removes what it wrote.
LibraryPass embedLibrary(const QList<KnowledgeChunk> &chunks, const QList<ChunkFileTarget> &files,
                         const std::function<bool()> &abandoned = {});
// Title, a line feed and the text, trimmed.
QString searchableText(const KnowledgeChunk &chunk);
// Lower-cased runs of letters, marks and numbers of at least 3 characters, in order.
QStringList tokenize(const QString &text);
QList<float> hashTFIDF(const QString &text, const Statistics &statistics);
QList<float> normalizeVector(QList<float> vector);
int deterministicBucket(const QString &token);

} // namespace EmbeddingService
