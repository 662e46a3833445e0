#pragma once

#include "CrashSubject.h"

#include "knowledge/KnowledgeStore.h"

#include <memory>

// Library saves through the knowledge store: version n is the library whose saved answers are
// "Question n" … "Question 1", newest first, each written whole as the user adds one.
class LibrarySaveSubject final : public CrashSubject {
public:
    Reading open(const QString &folder) override;
    bool save(qint64 sequence) override;
    Reading read(const QString &folder) override;

private:
    std::unique_ptr<KnowledgeStore> m_store;
};
