#pragma once

#include "knowledge/KnowledgeCategory.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One piece of a document's text with its local embedding.
struct KnowledgeChunk {
    QUuid id;
    QUuid documentId;
    QString documentName;
    KnowledgeCategory category = KnowledgeCategory::other;
    // The Markdown section's heading, or the document's name for a window of paragraphs.
    std::optional<QString> title;
    QString text; // trimmed, never empty
    // 384 values of unit length (or all zero); absent until computed.
    std::optional<QList<float>> embedding;

    bool operator==(const KnowledgeChunk &) const = default;
};
