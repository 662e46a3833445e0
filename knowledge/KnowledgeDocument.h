#pragma once

#include "knowledge/KnowledgeCategory.h"
#include "support/ReferenceDate.h"

#include <QString>
#include <QUuid>

#include <optional>

// One imported document of the library.
struct KnowledgeDocument {
    QUuid id;
    QString name;
    KnowledgeCategory category = KnowledgeCategory::other;
    ReferenceDate importedAt;
    qint64 chunkCount = 0;
    // The stored copy's absolute path, "catalog:<entry id>" for a preparation guide, or the web address.
    std::optional<QString> filePath;
    // A large document's chunks lie in this file of the library's "files" folder (KnowledgeChunkFile), not
    // among the library's chunks; a plain file name.
    std::optional<QString> chunksFile;
    // That file's size when it was written, so that one cut short or added to is told at load without reading
    // it; absent for a library written before it was kept (its chunks are counted instead).
    std::optional<qint64> chunksBytes;

    bool operator==(const KnowledgeDocument &) const = default;
};
