#pragma once

#include "knowledge/KnowledgeChunk.h"

#include <QList>
#include <QString>

// Cuts a document's text into library chunks: one per "### " question section for question-and-answer
// Markdown, otherwise overlapping windows of paragraphs of about 1400 characters. Lengths are counted in
// characters as a reader sees them. Pure; safe on any thread.
namespace KnowledgeChunkBuilder {

constexpr int windowLimit = 1400;
constexpr int overlap = 200;
constexpr int minimumChunk = 31;
constexpr int fallbackLength = 4200;

// In text order, each with a new id, the given document fields, a trimmed non-empty text and no embedding;
// possibly none.
QList<KnowledgeChunk> chunks(const QString &text, const QUuid &documentId, const QString &documentName,
                             KnowledgeCategory category);

} // namespace KnowledgeChunkBuilder
