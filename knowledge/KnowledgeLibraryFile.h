#pragma once

#include "knowledge/KnowledgeIndex.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <expected>

// The library file's one form: compact UTF-8 JSON with every object's keys in ascending order, absent values
// left out (never null), "/" escaped, dates as seconds since 2001-01-01 UTC, UUIDs upper case, and every
// number with just enough digits to read back as the same value (embedding values as 32-bit floats). The
// same library always gives the same bytes.
namespace KnowledgeLibraryFile {

// The largest library file read: it is read whole at start. A document whose chunks pass about a megabyte of
// text keeps them in a file of its own, so one document adds a few megabytes here at most (2.2 MB for 0.8 MB
// of prose, its 974 chunks with their embeddings) and an ordinary one far less: this holds dozens of the
// largest and thousands of ordinary documents.
constexpr qint64 maxBytes = qint64(256) << 20;

// Fails only for a value JSON cannot hold (a non-finite number).
std::expected<QByteArray, QString> encode(const KnowledgeIndex &index);

// All or nothing: text that is not JSON to the letter (a raw control character, a lone surrogate), any
// missing required key, wrong type, malformed UUID or unknown category rejects the file. Optional keys may
// be missing or null; unknown keys are ignored. Dates keep the number as read, to the last bit.
std::expected<KnowledgeIndex, QString> decode(const QByteArray &bytes);

// One chunk object in the same form (a large document's chunk file, KnowledgeChunkFile); its
// embedding is written when it has one.
QByteArray encodeChunk(const KnowledgeChunk &chunk);

// The same rules for one object, for readers of single records.
std::expected<KnowledgeDocument, QString> readDocument(const QJsonObject &object);
std::expected<KnowledgeChunk, QString> readChunk(const QJsonObject &object);
std::expected<SavedAnswerOverride, QString> readOverride(const QJsonObject &object);

} // namespace KnowledgeLibraryFile
