#pragma once

#include "knowledge/DocumentTextExtractor.h"
#include "knowledge/KnowledgeChunkFile.h"
#include "knowledge/KnowledgeImportService.h"
#include "knowledge/KnowledgeIndex.h"
#include "support/Clock.h"
#include "support/FreeMemoryRelease.h"
#include "transcription/STTVocabularySources.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QThreadPool>

#include <QCoroTask>

#include <atomic>
#include <expected>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The one owner of the knowledge library: documents, their chunks with local embeddings and the saved
// answers, held in memory and written whole to "index.json" in the library folder after every change
// (atomically, readable by the user alone). Imported files are copied into its "files" folder.
//
// A library file that cannot be parsed is kept beside as "index.json.corrupt" before the next write; one
// that cannot be read, or a library folder that cannot exist (a file in its place), is never written over;
// the page shows why (loadError). A save that fails is reported, never announced as saved. The
// saved answers of earlier versions ("saved-answers.json") move into the library file on first load.
//
// Documents come in through its import road (KnowledgeImportService), which the import calls below hand on
// to; a large document's chunks lie in a chunk file of their own in "files" (KnowledgeChunkFile) rather than
// in the library, so neither the library's memory nor "index.json" grows with it. One whose chunk file is not
// as its entry says (missing, no regular file, cut short or added to) is named on the page and left out of
// counts, passes and uploads. What an interrupted import or upload left in the folder goes at the next start,
// and the page says so once (cleanupNote). Embedding runs off the main thread, one pass at a time, and a pass
// computed before the document set changed is never applied (the mutation generation). Once an import or a
// pass has let its memory go, the heap's free pages go back.
class KnowledgeStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString lastImportMessage READ lastImportMessage NOTIFY lastImportMessageChanged)
    Q_PROPERTY(bool lastImportFailed READ lastImportFailed NOTIFY lastImportFailedChanged)
    Q_PROPERTY(bool isIndexing READ isIndexing NOTIFY isIndexingChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY importProgressChanged)
    Q_PROPERTY(double importProgress READ importProgress NOTIFY importProgressChanged)
    Q_PROPERTY(QString importProgressText READ importProgressText NOTIFY importProgressChanged)
    Q_PROPERTY(int chunkCount READ chunkCount NOTIFY chunksChanged)
    Q_PROPERTY(bool needsIndexRepair READ needsIndexRepair NOTIFY chunksChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadErrorChanged)
    Q_PROPERTY(QString cleanupNote READ cleanupNote CONSTANT)
public:
    // No default folder: QML must take the shared store through create(), never make its own.
    explicit KnowledgeStore(const QString &libraryPath, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~KnowledgeStore() override;

    // The first store made, or one made on first use with the default folder.
    static KnowledgeStore *shared();
    static KnowledgeStore *create(QQmlEngine *, QJSEngine *);
    static QString defaultLibraryPath(); // <app data>/Knowledge
    QString libraryPath() const { return m_libraryPath; }

    // Newest import first (equal times keep library order); during an import run new ones come last.
    QList<KnowledgeDocument> documents() const { return m_documents; }
    // The same without those whose chunks cannot be read: what an upload sends.
    QList<KnowledgeDocument> usableDocuments() const;
    QList<SavedAnswerOverride> overrides() const { return m_index.overrides; }
    // Every chunk in library order, large documents' read from their files: for tests and small libraries.
    QList<KnowledgeChunk> allChunks() const;
    // The library's chunks in library order without holding them all: runs of the library's own chunks and
    // the chunk files of large documents between them.
    using ChunkSource = KnowledgeChunkFile::Source;
    QList<ChunkSource> chunkSources() const;
    int chunkCount() const;
    // What the recognition vocabulary reads when listening starts: the first 120 chunks' texts and titles.
    QList<STTVocabularySources::KnowledgeChunk> vocabularyChunks() const;
    // Chunks exist and some embedding is missing, not 384 values long, or from another rule.
    bool needsIndexRepair() const;
    std::optional<qint64> embeddingRevision() const { return m_index.embeddingRevision; }

    QString lastImportMessage() const { return m_lastImportMessage; }
    bool lastImportFailed() const { return m_lastImportFailed; }
    bool isIndexing() const { return m_isIndexing; }
    bool importing() const { return m_importing; }
    double importProgress() const { return m_importProgress; }
    QString importProgressText() const { return m_importProgressText; }
    // What the page says is wrong with the library: why it could not be loaded, else which large documents'
    // chunks cannot be read (and what to do); empty when nothing is.
    QString loadError() const;
    // What this start removed of an import or upload cut short, said for the session; empty when nothing was.
    QString cleanupNote() const { return m_cleanupNote; }

    // Saved answers. The outcome is in lastImportMessage and lastImportFailed.
    Q_INVOKABLE void addOverride(const QString &triggerQuestion, const QString &customAnswer);
    Q_INVOKABLE void removeOverride(const QUuid &id);

    // The import road's calls (KnowledgeImportService). Imports local files one after another, then re-embeds
    // and saves once; importURLs returns at once.
    void importURLs(const QStringList &paths, KnowledgeCategory category);
    QCoro::Task<> importURLsAsync(QStringList paths, KnowledgeCategory category);
    // Downloads one document from a typed web address. Returns at once.
    void importFromWebURL(const QString &address, KnowledgeCategory category);
    QCoro::Task<> importFromWebURLAsync(QString address, KnowledgeCategory category);
    // Stops a running import at the next piece of the file being read (files imported before it stay) or
    // aborts the download.
    Q_INVOKABLE void cancelImport();
    // The per-document step for a text already read, and the copy into "files" (KnowledgeImportService).
    std::expected<void, DocumentTextExtractor::ExtractError>
    importText(const QString &name, const QString &text, KnowledgeCategory category, const QUuid &documentId,
               const std::optional<QString> &storedPath, const std::optional<QString> &sourceLabel);
    std::expected<QString, QString> copyFileToLibrary(const QString &path, const QUuid &documentId);

    // Recomputes every chunk's embedding in the background; reaches the file with the next save.
    Q_INVOKABLE void reindexEmbeddings();
    QCoro::Task<> reindexEmbeddingsAsync();
    // Removes the document, its chunks and (for a file import) its stored copy; then re-embeds.
    Q_INVOKABLE void removeDocument(const QUuid &id);
    // Deletes the library folder with every document, copy and saved answer, then loads again.
    Q_INVOKABLE void clearAll();

    // What the import road changes. Appends one document with its chunks (none for a large one, whose chunks
    // lie in its chunk file), as one change of the document set; neither saves nor embeds.
    void addDocument(const KnowledgeDocument &document, QList<KnowledgeChunk> &&chunks);
    QString filesFolderPath() const;
    // Writes the library file; the failure's reason when it could not be written.
    std::optional<QString> save();
    // Asks for an upload of the library to the cloud knowledge base (cloudSyncRequested).
    void scheduleCloudSync();
    void setStatus(const QString &message, bool failed);
    void setIndexing(bool indexing);
    void setImportProgress(bool importing, double progress, const QString &text);
    // Gives the heap's free pages back once an import or a pass has let its memory go.
    void releaseFreedMemory() { m_memoryRelease.request(); }
    QNetworkAccessManager &network();

signals:
    void documentsChanged();
    void overridesChanged();
    void chunksChanged();
    void lastImportMessageChanged();
    void lastImportFailedChanged();
    void isIndexingChanged();
    void importProgressChanged();
    void loadErrorChanged();
    // An import added documents; whoever holds the cloud client uploads when the user allows it.
    void cloudSyncRequested();

private:
    void raiseGeneration();
    bool hasChunks() const;
    // A large document's chunk file, and whether its chunks can be read (none is known to be damaged).
    QString chunksPath(const KnowledgeDocument &document) const;
    bool readsChunksFile(const KnowledgeDocument &document) const;
    // After a load: notes the large documents whose chunk file is missing, no regular file or not of the size
    // written; those whose entry has no size are counted off the main thread.
    void checkChunkFiles();
    QCoro::Task<> countChunkFiles(QList<KnowledgeDocument> documents);
    void setChunkProblem(const QUuid &documentId, const std::optional<QString> &problem);

    void load();
    void migrateSavedAnswers();
    void migrateEmbeddingsIfNeeded();
    void scheduleEmbeddingRebuild();
    QCoro::Task<> rebuildEmbeddings();
    // The chunks' embeddings once the document set has stayed the same for a whole pass; nothing when the
    // store went away meanwhile.
    QCoro::Task<bool> embedCurrentChunks();
    void publishSorted();
    void publishUnsorted();
    void setLoadError(const QString &error);
    QString indexFilePath() const;

    QString m_libraryPath;
    Clock &m_clock;
    KnowledgeIndex m_index;
    QList<KnowledgeDocument> m_documents;
    quint64 m_mutationGeneration = 0;
    // The same, for a pass on the embedding thread to see that its result will not be applied.
    std::shared_ptr<std::atomic<quint64>> m_sharedGeneration = std::make_shared<std::atomic<quint64>>(0);
    QString m_lastImportMessage;
    bool m_lastImportFailed = false;
    bool m_isIndexing = false;
    bool m_importing = false;
    double m_importProgress = 0.0;
    QString m_importProgressText;
    QString m_loadError;
    QString m_cleanupNote;
    bool m_unreadable = false;    // the file exists but could not be read: never write over it
    bool m_keepAsCorrupt = false; // the file could not be parsed: move it aside before the next write
    // Why a file that was not read is moved aside the same way: what it was ("a named pipe, not a file", "1.0 GB,
    // larger than…"); empty for a damaged one.
    QString m_unreadFile;
    QHash<QUuid, QString> m_chunkProblems; // large documents whose chunk file cannot be read, with why
    QThreadPool m_embeddingPool;           // one thread: passes never overlap
    FreeMemoryRelease m_memoryRelease;
    QNetworkAccessManager *m_network = nullptr;
    // Last: it goes first, stopping an import before what it uses goes.
    std::unique_ptr<KnowledgeImportService> m_import;
};
