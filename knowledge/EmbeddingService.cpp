#include "knowledge/EmbeddingService.h"

#include "support/Text.h"

#include <QSet>

#include <unicode/uchar.h>

#include <cmath>

namespace EmbeddingService {

namespace {

bool isWordCharacter(char32_t codePoint)
{
    return (U_GET_GC_MASK(UChar32(codePoint)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

QHash<QString, int> termCounts(const QString &text)
{
    QHash<QString, int> counts;
    for (const QString &token : tokenize(text))
        ++counts[token];
    return counts;
}

} // namespace

QString searchableText(const KnowledgeChunk &chunk)
{
    return Text::trimmed(chunk.title.value_or(QString()) + QLatin1Char('\n') + chunk.text,
                         Text::Trim::whitespacesAndNewlines);
}

QStringList tokenize(const QString &text)
{
    QStringList tokens;
    const QString lower = Text::lowercased(text);
    QString piece;
    const auto finish = [&] {
        if (!piece.isEmpty() && Text::graphemeCount(piece) >= 3) tokens.append(piece);
        piece.clear();
    };
    for (const char32_t codePoint : lower.toUcs4()) {
        if (isWordCharacter(codePoint))
            piece.append(QString::fromUcs4(&codePoint, 1));
        else
            finish();
    }
    finish();
    return tokens;
}

int deterministicBucket(const QString &token)
{
    // Composed form first, so "é" typed either way lands in the same bucket.
    const QByteArray bytes = token.normalized(QString::NormalizationForm_C).toUtf8();
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= quint64(static_cast<unsigned char>(byte));
        hash *= 0x100000001b3ULL;
    }
    return int(hash % quint64(dimensions));
}

Statistics rebuildIDF(const QList<KnowledgeChunk> &chunks)
{
    Statistics statistics;
    statistics.documentCount = chunks.isEmpty() ? 1 : chunks.size();
    QHash<QString, int> documentFrequency;
    for (const KnowledgeChunk &chunk : chunks) {
        const QStringList tokens = tokenize(searchableText(chunk));
        for (const QString &token : QSet<QString>(tokens.begin(), tokens.end()))
            ++documentFrequency[token];
    }
    for (auto it = documentFrequency.cbegin(); it != documentFrequency.cend(); ++it)
        statistics.idfByTerm.insert(it.key(),
                                    std::log(double(statistics.documentCount) / double(it.value() + 1)) + 1.0);
    return statistics;
}

QList<float> normalizeVector(QList<float> vector)
{
    float sum = 0.0f;
    for (const float value : vector)
        sum += value * value;
    if (sum > 0.0f) {
        const float length = std::sqrt(sum);
        for (float &value : vector)
            value /= length;
    }
    return vector;
}

QList<float> hashTFIDF(const QString &text, const Statistics &statistics)
{
    QList<float> vector(dimensions, 0.0f);
    const QHash<QString, int> counts = termCounts(text);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const auto idf = statistics.idfByTerm.constFind(it.key());
        const float weight = idf == statistics.idfByTerm.cend() ? 1.0f : float(*idf);
        vector[deterministicBucket(it.key())] += weight * float(it.value());
    }
    return normalizeVector(vector);
}

QList<KnowledgeChunk> embedChunksOffline(const QList<KnowledgeChunk> &chunks)
{
    const Statistics statistics = rebuildIDF(chunks);
    QList<KnowledgeChunk> result = chunks;
    for (KnowledgeChunk &chunk : result) {
        const QString text = searchableText(chunk);
        chunk.embedding = text.isEmpty() ? QList<float>(dimensions, 0.0f) : hashTFIDF(text, statistics);
    }
    return result;
}

} // namespace EmbeddingService
