#pragma once

#include "knowledge/KnowledgeChunk.h"
#include "knowledge/KnowledgeDocument.h"
#include "knowledge/SavedAnswerOverride.h"

#include <QList>

#include <optional>

// The whole library, as the library file holds it.
struct KnowledgeIndex {
    QList<KnowledgeDocument> documents;   // in the order they were added
    QList<KnowledgeChunk> chunks;         // each document's chunks together, in text order
    QList<SavedAnswerOverride> overrides; // newest first
    // 1 when the embeddings follow the current hashed TF-IDF rule; absent when never built.
    std::optional<qint64> embeddingRevision;
    std::optional<qint64> embeddingDimension;

    bool operator==(const KnowledgeIndex &) const = default;
};
