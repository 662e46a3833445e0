#pragma once

#include "knowledge/KnowledgeChunk.h"

#include <QHash>
#include <QList>
#include <QString>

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
// Title, a line feed and the text, trimmed.
QString searchableText(const KnowledgeChunk &chunk);
// Lower-cased runs of letters, marks and numbers of at least 3 characters, in order.
QStringList tokenize(const QString &text);
QList<float> hashTFIDF(const QString &text, const Statistics &statistics);
QList<float> normalizeVector(QList<float> vector);
int deterministicBucket(const QString &token);

} // namespace EmbeddingService
