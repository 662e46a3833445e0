#pragma once

#include "knowledge/DocumentTextExtractor.h"
#include "knowledge/KnowledgeCategory.h"
#include "knowledge/KnowledgeChunk.h"
#include "knowledge/KnowledgeChunkBuilder.h"
#include "knowledge/KnowledgeIndex.h"
#include "support/CancelToken.h"
#include "support/Clock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class KnowledgeStore;

// The road by which documents come into the knowledge library. A local file is opened once and read from
// that one descriptor, no further than the size it had then: twice off the main thread (to see how it is to
// be cut, then to cut it, a large document's chunks going to a chunk file of their own), then copied into
// the library's "files" folder. A web document is downloaded and cut. Each document goes into the store with
// its chunks as one change; a run then re-embeds and saves the library once and says what came of it on the
// store's status line.
//
// A run stops at its next piece when it is cancelled or when the service goes (the app quits), whatever it is
// doing, and also when a file's name no longer leads to the file it opened (replaced by a named pipe or a
// link, moved, deleted); nothing of that file stays in the library. What a run cut short by a crash left in the
// library folder goes at the next start (removeLeftovers).
class KnowledgeImportService : public QObject {
    Q_OBJECT
public:
    KnowledgeImportService(KnowledgeStore &store, Clock &clock);
    ~KnowledgeImportService() override;

    // Imports local files one after another, then re-embeds and saves once.
    QCoro::Task<> importFiles(QStringList paths, KnowledgeCategory category);
    // Downloads one document from a typed web address.
    QCoro::Task<> importFromWeb(QString address, KnowledgeCategory category);
    // Stops the running import at its next piece (files imported before it stay) or aborts the download.
    void cancel();

    // The per-document step for a text already read (a preparation guide): chunks it and adds one document with
    // its chunks; `empty` when no chunk results. The document's filePath is `storedPath` when given, else
    // `sourceLabel`. Neither saves nor embeds.
    std::expected<void, DocumentTextExtractor::ExtractError>
    importText(const QString &name, const QString &text, KnowledgeCategory category, const QUuid &documentId,
               const std::optional<QString> &storedPath, const std::optional<QString> &sourceLabel);
    // Copies a file into "files" as "<document id>-<file name>", replacing an older copy of that name.
    std::expected<QString, QString> copyFileToLibrary(const QString &path, const QUuid &documentId);

    // What an import or an upload cut short (by a crash, a kill or a quit) left in the library folder
    // `libraryPath`, removed: unfinished chunk and embeddings files ("<id>.chunks.jsonl.part",
    // "<id>.embeddings.next…"), upload bodies (".sync-XXXXXX.json" in "files"), an unfinished library file
    // (".index.json.<random>"); and, when the library file read whole is `index` and no earlier library is kept
    // beside it, copies, chunk files and embeddings of documents it does not hold. Only regular files named as
    // the library names its own are ever removed; anything else, or a link, stays.
    struct Leftovers {
        qint64 files = 0;
        qint64 bytes = 0;
    };
    static Leftovers removeLeftovers(const QString &libraryPath, const KnowledgeIndex *index);
    // The line the library's page shows once after a start that removed some.
    static QString leftoversLine(const Leftovers &leftovers);

private:
    struct Prepared;
    struct PreparedFile;
    struct ImportJob;
    // Hands the cutter its text; false when it could not be read to its end (`written` turns false once the
    // chunk file could not be written).
    using Feed = std::function<bool(KnowledgeChunkBuilder::Cutter &cutter, const bool &written)>;
    static std::optional<Prepared> cutInto(bool bySections, const QUuid &documentId, const QString &name,
                                           KnowledgeCategory category, const QString &filesFolder, const Feed &feed);
    static Prepared prepareText(const QString &text, const QUuid &documentId, const QString &name,
                                KnowledgeCategory category, const QString &filesFolder);
    static PreparedFile prepareFile(const QString &path, const QUuid &documentId, KnowledgeCategory category,
                                    const QString &filesFolder, const ImportJob &job);
    static PreparedFile withCopy(PreparedFile prepared, const DocumentTextExtractor::OpenDocument &document,
                                 const QString &filesFolder, const QUuid &documentId, const ImportJob &job);
    void add(const QString &name, Prepared &&prepared, KnowledgeCategory category, const QUuid &documentId,
             const std::optional<QString> &filePath);

    KnowledgeStore &m_store;
    Clock &m_clock;
    CancelToken m_token;
};
