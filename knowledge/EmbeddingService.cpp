/*
 * Computes embeddings for knowledge chunks from word counts alone. A chunk's title and text are
 * tokenized, StatisticsBuilder counts how many chunks hold each token, and finish() turns those
 * counts into weights. hashTFIDF then adds each token's weighted count to a hashed bucket and
 * scales the vector. The statistics must cover all chunks before the first embedding is made,
 * which is why embedLibrary goes through the chunk files twice: once to count and once to embed
 * and write.
 */
#include "knowledge/EmbeddingService.h"

#include "knowledge/KnowledgeChunkFile.h"
#include "support/Text.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSet>

#include <unicode/uchar.h>

#include <cmath>

namespace EmbeddingService {

namespace {

Q_LOGGING_CATEGORY(lcEmbedding, "com.quillet.app.knowledge")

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

// Anything that is not a letter, mark or number ends a word, and short words are dropped: "Don't
// use C++ in React 18" gives "don", "use" and "react".
QStringList tokenize(const QString &text)
{
    QStringList tokens;
    const QString lower = Text::lowercased(text);
    QString piece;
    int codePoints = 0;
    bool hasMark = false;
    const auto finish = [&] {
        // Without combining marks every code point of a word is a character of its own; only words with
        // marks need the (slower) grapheme count.
        const bool longEnough = hasMark ? Text::graphemeCount(piece) >= 3 : codePoints >= 3;
        if (longEnough) tokens.append(piece);
        piece.clear();
        codePoints = 0;
        hasMark = false;
    };
    for (const char32_t codePoint : lower.toUcs4()) {
        const auto category = U_GET_GC_MASK(UChar32(codePoint));
        if ((category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0) {
            if (!piece.isEmpty()) finish();
            continue;
        }
        hasMark = hasMark || (category & U_GC_M_MASK) != 0;
        ++codePoints;
        // The text was split into whole code points, while QString stores UTF-16, so a code point
        // above U+FFFF goes back as two units but was counted once.
        if (QChar::requiresSurrogates(codePoint)) {
            piece.append(QChar(QChar::highSurrogate(codePoint)));
            piece.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            piece.append(QChar(char16_t(codePoint)));
        }
    }
    // A word that runs to the end of the text has no separator after it to finish it.
    if (!piece.isEmpty()) finish();
    return tokens;
}

// The result lies between 0 and 383, since the remainder is taken while the hash is still
// unsigned. The multiplication is meant to wrap at 64 bits. Any change here moves tokens to other
// buckets, and vectors made before and after it can no longer be compared.
int deterministicBucket(const QString &token)
{
    // Composed form first, so "é" typed either way lands in the same bucket.
    const QByteArray bytes = token.normalized(QString::NormalizationForm_C).toUtf8();
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        // Where char is signed, a byte above 127 would be sign-extended and change the upper bits
        // of the hash, hence the unsigned cast.
        hash ^= quint64(static_cast<unsigned char>(byte));
        hash *= 0x100000001b3ULL;
    }
    return int(hash % quint64(dimensions));
}

void StatisticsBuilder::add(const KnowledgeChunk &chunk)
{
    ++m_chunks;
    const QStringList tokens = tokenize(searchableText(chunk));
    // The set makes a token count once per chunk however often it occurs there, so a frequency
    // never exceeds the number of chunks.
    for (const QString &token : QSet<QString>(tokens.begin(), tokens.end()))
        ++m_documentFrequency[token];
}

void StatisticsBuilder::merge(const StatisticsBuilder &other)
{
    m_chunks += other.m_chunks;
    for (auto it = other.m_documentFrequency.cbegin(); it != other.m_documentFrequency.cend(); ++it)
        m_documentFrequency[it.key()] += it.value();
}

// With 10 chunks, a token found in one weighs ln(10/2) + 1, about 2.61, and a token found in all
// ten ln(10/11) + 1, about 0.90. The lowest weight possible is ln(1/2) + 1, about 0.31, for a
// single chunk, so no token weighs zero or less.
Statistics StatisticsBuilder::finish() const
{
    Statistics statistics;
    statistics.documentCount = m_chunks == 0 ? 1 : m_chunks;
    for (auto it = m_documentFrequency.cbegin(); it != m_documentFrequency.cend(); ++it)
        statistics.idfByTerm.insert(it.key(),
                                    std::log(double(statistics.documentCount) / double(it.value() + 1)) + 1.0);
    return statistics;
}

Statistics rebuildIDF(const QList<KnowledgeChunk> &chunks)
{
    StatisticsBuilder builder;
    for (const KnowledgeChunk &chunk : chunks)
        builder.add(chunk);
    return builder.finish();
}

// The values 3 and 4 become 0.6 and 0.8. A vector of zeros has no length to divide by and is
// returned as it came.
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

// A token the statistics don't know weighs 1. Tokens that share a bucket add up there.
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

namespace {

QList<float> embeddingOf(const KnowledgeChunk &chunk, const Statistics &statistics)
{
    const QString text = searchableText(chunk);
    return text.isEmpty() ? QList<float>(dimensions, 0.0f) : hashTFIDF(text, statistics);
}

} // namespace

QList<KnowledgeChunk> embedChunksOffline(const QList<KnowledgeChunk> &chunks)
{
    const Statistics statistics = rebuildIDF(chunks);
    QList<KnowledgeChunk> result = chunks;
    for (KnowledgeChunk &chunk : result)
        chunk.embedding = embeddingOf(chunk, statistics);
    return result;
}

LibraryPass embedLibrary(const QList<KnowledgeChunk> &chunks, const QList<ChunkFileTarget> &files,
                         const std::function<bool()> &abandoned)
{
    LibraryPass pass;
    // Sets pass.abandoned as well as answering, because a read ended by its callback must be told
    // apart from a damaged file. That is why the flag is checked before `read` after both calls to
    // readChunks.
    const auto stop = [&] {
        if (!abandoned || !abandoned()) return false;
        pass.abandoned = true;
        return true;
    };
    const auto giveUp = [&pass] {
        for (const QString &path : std::as_const(pass.written))
            QFile::remove(path);
        pass.written.clear();
        pass.chunks.clear();
        return pass;
    };

    StatisticsBuilder builder;
    for (const KnowledgeChunk &chunk : chunks)
        builder.add(chunk);
    QList<ChunkFileTarget> readable;
    for (const ChunkFileTarget &file : files) {
        // Each file is counted separately and merged only after it was read to its end, so a file
        // that fails halfway leaves nothing in the statistics.
        StatisticsBuilder ofFile;
        const auto read = KnowledgeChunkFile::readChunks(
            file.chunksPath,
            [&](KnowledgeChunk &&chunk) {
                ofFile.add(chunk);
                return !stop();
            },
            file.expected);
        if (pass.abandoned) return giveUp();
        if (!read) {
            // Its chunks stay without embeddings; the rest of the library is embedded as if it were not there.
            qCWarning(lcEmbedding) << "chunk file not read:" << read.error();
            pass.unreadable.append({file.chunksPath, read.error()});
            continue;
        }
        builder.merge(ofFile);
        readable.append(file);
    }
    const Statistics statistics = builder.finish();

    pass.chunks = chunks;
    for (KnowledgeChunk &chunk : pass.chunks) {
        if (stop()) return giveUp();
        chunk.embedding = embeddingOf(chunk, statistics);
    }
    for (const ChunkFileTarget &file : std::as_const(readable)) {
        KnowledgeChunkFile::Writer out(file.embeddingsPath, KnowledgeChunkFile::Writer::Kind::embeddings);
        bool written = true;
        const auto read = KnowledgeChunkFile::readChunks(
            file.chunksPath,
            [&](KnowledgeChunk &&chunk) {
                written = out.append(embeddingOf(chunk, statistics));
                return written && !stop();
            },
            file.expected);
        if (pass.abandoned) return giveUp();
        if (!read) {
            // Damaged since it was first read: its statistics are in, its embeddings are not.
            pass.unreadable.append({file.chunksPath, read.error()});
            continue;
        }
        if (!written || !out.commit()) {
            qCWarning(lcEmbedding) << "embeddings not written for" << file.chunksPath;
            continue;
        }
        // Listed only after the commit succeeded, so giveUp removes just the files this pass
        // completed.
        pass.written.append(file.embeddingsPath);
    }
    return pass;
}

} // namespace EmbeddingService
