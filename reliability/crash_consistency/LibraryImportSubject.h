#pragma once

#include "CrashSubject.h"

#include "knowledge/KnowledgeStore.h"

#include <memory>

// Imports through the knowledge store: version n is the library holding the documents "doc-1" … "doc-n", each
// imported from a file large enough for a chunk file of its own (so a kill can land in its reading, cutting,
// copying, indexing or the library's save). A kill may leave the import's files behind; reopened, the library
// holds only whole documents and its folder no file of a document it does not hold. Stage 1: the re-embedding
// after the document was added.
class LibraryImportSubject final : public CrashSubject {
public:
    Reading open(const QString &folder) override;
    bool save(qint64 sequence) override;
    Reading read(const QString &folder) override;

private:
    QString m_sources;
    std::unique_ptr<KnowledgeStore> m_store;
};
