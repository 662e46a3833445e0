/*
 * Keeps the user's documents, their text chunks and saved answers in one index in memory, and
 * writes it as index.json in the library folder. Chunks of large documents stay in files of their
 * own and are read only when needed. Changes go to m_index first, then save() writes it and
 * publishes the sorted list. Import work is passed to KnowledgeImportService, while embedding runs
 * on a pool thread over a snapshot. A generation count, raised whenever the document set changes,
 * tells a finished pass whether its result still fits. load() must run before anything else uses
 * the index.
 */
#include "knowledge/KnowledgeStore.h"

#include "knowledge/EmbeddingService.h"
#include "knowledge/KnowledgeChunkFile.h"
#include "knowledge/KnowledgeLibraryFile.h"
#include "platform/AppPaths.h"
#include "support/PoolJob.h"
#include "support/PrivateFiles.h"
#include "support/RegularFile.h"
#include "support/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPointer>

#include <QCoroFuture>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

Q_LOGGING_CATEGORY(lcKnowledge, "com.quillet.app.knowledge")

KnowledgeStore *sharedStore = nullptr;

const QString indexFileName = QStringLiteral("index.json");
// Where earlier versions kept the saved answers alone.
const QString savedAnswersFileName = QStringLiteral("saved-answers.json");

// "<path>.corrupt", or "<path>.corrupt-2" and on when earlier ones are still there.
QString corruptPath(const QString &path)
{
    // With "index.json.corrupt" and "index.json.corrupt-2" both present, the loop ends at
    // "index.json.corrupt-3", so no file kept earlier is overwritten.
    QString candidate = path + QStringLiteral(".corrupt");
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".corrupt-") + QString::number(n);
    return candidate;
}

// All or nothing: one entry that cannot be read fails the whole list, so the migration never moves
// a part of the answers and then renames the old file.
std::expected<QList<SavedAnswerOverride>, QString> parseSavedAnswers(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) return std::unexpected(error.errorString());
    // object() on a document that is not an object gives an empty one, so this lookup does no harm
    // before the isObject() check below.
    const QJsonValue list = document.object().value(QStringLiteral("overrides"));
    if (!document.isObject() || !list.isArray()) return std::unexpected(QStringLiteral("no list of saved answers"));
    QList<SavedAnswerOverride> overrides;
    for (const QJsonValue &value : list.toArray()) {
        auto entry = KnowledgeLibraryFile::readOverride(value.toObject());
        if (!entry) return std::unexpected(entry.error());
        overrides.append(*entry);
    }
    return overrides;
}

} // namespace

KnowledgeStore::KnowledgeStore(const QString &libraryPath, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_libraryPath(libraryPath)
    , m_clock(clock)
    , m_memoryRelease(clock)
{
    // One thread, so passes queue up and never write the same ".next" files at the same time.
    m_embeddingPool.setMaxThreadCount(1);
    // The first store built becomes the shared one; later ones leave it alone, and the destructor
    // clears the pointer only for the store it names.
    if (!sharedStore) sharedStore = this;
    m_import = std::make_unique<KnowledgeImportService>(*this, clock);
    // Must come before the leftovers are looked for: that step needs the loaded index and the two
    // flags load() sets. When the index could not be read, m_index is empty and is not passed on
    // as if it were the real list.
    load();
    // Only at a start: later, an import of this run may be under way.
    const KnowledgeImportService::Leftovers left =
        KnowledgeImportService::removeLeftovers(m_libraryPath, m_unreadable || m_keepAsCorrupt ? nullptr : &m_index);
    if (left.files > 0) m_cleanupNote = KnowledgeImportService::leftoversLine(left);
}

KnowledgeStore::~KnowledgeStore()
{
    // The import service holds a reference to this store, so it goes first, while the store's
    // members still exist.
    m_import.reset();
    // A pass under way stops at its next chunk: the app waits for it before it quits.
    *m_sharedGeneration = ~quint64(0);
    if (sharedStore == this) sharedStore = nullptr;
}

KnowledgeStore *KnowledgeStore::shared()
{
    // The constructor sets sharedStore itself, so the result of new is not needed. qApp as the
    // parent deletes the store with the application, so the application object must exist before
    // the first call.
    if (!sharedStore) new KnowledgeStore(defaultLibraryPath(), Clock::system(), qApp);
    return sharedStore;
}

KnowledgeStore *KnowledgeStore::create(QQmlEngine *, QJSEngine *)
{
    KnowledgeStore *store = shared();
    // Without this the QML engine could take the store for its own and delete it, although C++
    // code still uses it through shared().
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}

QString KnowledgeStore::defaultLibraryPath()
{
    return AppPaths::appDataDir() + QStringLiteral("/Knowledge");
}

QString KnowledgeStore::indexFilePath() const
{
    return m_libraryPath + QLatin1Char('/') + indexFileName;
}

QString KnowledgeStore::filesFolderPath() const
{
    return m_libraryPath + QStringLiteral("/files");
}

QNetworkAccessManager &KnowledgeStore::network()
{
    // Made on first use, so a library that never goes online creates no network manager.
    if (!m_network) m_network = new QNetworkAccessManager(this);
    return *m_network;
}

QString KnowledgeStore::chunksPath(const KnowledgeDocument &document) const
{
    // Makes sense only for a document with chunksFile set; without one the result is just the
    // files folder with a slash at its end.
    return filesFolderPath() + QLatin1Char('/') + document.chunksFile.value_or(QString());
}

bool KnowledgeStore::readsChunksFile(const KnowledgeDocument &document) const
{
    // The one test for whether a large document takes part in counting, repair and embedding. A
    // document with a known chunk problem stays in the list but counts as having no chunks.
    return document.chunksFile && !m_chunkProblems.contains(document.id);
}

bool KnowledgeStore::hasChunks() const
{
    return !m_index.chunks.isEmpty() ||
           std::any_of(m_index.documents.cbegin(), m_index.documents.cend(),
                       [this](const KnowledgeDocument &document) { return readsChunksFile(document); });
}

int KnowledgeStore::chunkCount() const
{
    // Summed in 64 bits and capped at the largest int, since the counts per document come from the
    // index file and could add up to more than an int holds.
    qint64 count = m_index.chunks.size();
    for (const KnowledgeDocument &document : m_index.documents)
        if (readsChunksFile(document)) count += document.chunkCount;
    return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

// True when the stored vectors do not fit the present chunks: another revision, a chunk in the
// index with no vector or one of the wrong length, or a chunk file with a different number of
// vectors. A document with 300 chunks and 299 stored vectors is enough. An empty library never
// needs repair.
bool KnowledgeStore::needsIndexRepair() const
{
    if (!hasChunks()) return false;
    if (m_index.embeddingRevision != 1) return true;
    const bool ownChunksEmbedded =
        std::all_of(m_index.chunks.cbegin(), m_index.chunks.cend(), [](const KnowledgeChunk &chunk) {
            return chunk.embedding && chunk.embedding->size() == EmbeddingService::dimensions;
        });
    if (!ownChunksEmbedded) return true;
    // A chunk file's embeddings: one for each of its chunks. One whose chunks cannot be read is no repair's.
    return std::any_of(m_index.documents.cbegin(), m_index.documents.cend(), [this](const KnowledgeDocument &document) {
        return readsChunksFile(document) &&
               KnowledgeChunkFile::embeddingCount(KnowledgeChunkFile::embeddingsName(chunksPath(document))) !=
                   document.chunkCount;
    });
}

QString KnowledgeStore::loadError() const
{
    // A problem with the library as a whole comes first; the lines about single documents show
    // only when there is none.
    if (!m_loadError.isEmpty() || m_chunkProblems.isEmpty()) return m_loadError;
    QStringList lines;
    for (const KnowledgeDocument &document : m_index.documents)
        if (const auto problem = m_chunkProblems.constFind(document.id); problem != m_chunkProblems.cend())
            lines << QStringLiteral("“%1” cannot be used: its chunks could not be read from %2 (%3). Delete it and "
                                    "import it again.")
                         .arg(document.name, QDir::toNativeSeparators(chunksPath(document)), *problem);
    return lines.join(QLatin1Char('\n'));
}

// Records a document's problem, or clears it when given nullopt. Both signals follow, because a
// problem changes the error text and also which chunks count as usable.
void KnowledgeStore::setChunkProblem(const QUuid &documentId, const std::optional<QString> &problem)
{
    const auto known = m_chunkProblems.constFind(documentId);
    // Returns when nothing would change: the same text is already recorded, or there is nothing to
    // clear. Repeated reports of one damaged file therefore send no further signals.
    if (problem ? known != m_chunkProblems.cend() && *known == *problem : known == m_chunkProblems.cend()) return;
    if (problem) {
        qCWarning(lcKnowledge) << "a document's chunks cannot be read:" << *problem;
        m_chunkProblems.insert(documentId, *problem);
    } else {
        m_chunkProblems.remove(documentId);
    }
    emit loadErrorChanged();
    emit chunksChanged();
}

// Sorts each large document by what can be told from its file entry: missing or not a regular
// file, wrong size, or no recorded size to compare with. With 4096 bytes recorded and 4000 found,
// the document is marked at once. Problems go straight into m_chunkProblems without signals, as
// load() sends those afterwards.
void KnowledgeStore::checkChunkFiles()
{
    // Only looked at, never opened here: one not of the size written is named at once (cut short, added to),
    // and a damaged line shows once a pass reads the file.
    QList<KnowledgeDocument> uncounted;
    for (const KnowledgeDocument &document : std::as_const(m_index.documents)) {
        if (!document.chunksFile) continue;
        const QString path = chunksPath(document);
        const RegularFile::Entry entry = RegularFile::look(path);
        if (!entry.isRegular())
            m_chunkProblems.insert(document.id,
                                   KnowledgeChunkFile::readProblem(RegularFile::ReadError{path, entry, entry.error}));
        else if (document.chunksBytes && entry.size != *document.chunksBytes)
            m_chunkProblems.insert(document.id, KnowledgeChunkFile::sizeProblem(entry.size, *document.chunksBytes));
        else if (!document.chunksBytes)
            uncounted.append(document);
    }
    if (!uncounted.isEmpty()) countChunkFiles(uncounted);
}

// The list is taken by value because the coroutine goes on after its caller has returned; a
// reference would point at a list that is gone.
QCoro::Task<> KnowledgeStore::countChunkFiles(QList<KnowledgeDocument> documents)
{
    // An older library's entry has no size to check its file by: its lines are counted, off the main thread.
    QPointer self(this);
    QList<std::pair<QString, qint64>> files;
    for (const KnowledgeDocument &document : documents)
        files.append({chunksPath(document), document.chunkCount});
    // The job gets only copied paths and counts, so it touches no member of the store from the
    // pool thread.
    QFuture<QList<std::optional<QString>>> counting = runInPool(*QThreadPool::globalInstance(), [files] {
        QList<std::optional<QString>> problems;
        for (const auto &[path, chunks] : files)
            problems.append(KnowledgeChunkFile::countedProblem(path, chunks));
        return problems;
    });
    const QList<std::optional<QString>> problems = co_await counting;
    // The store may have been destroyed during the wait; no member may be used before this check.
    if (!self) co_return;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        // The user may have deleted the document, or its entry may name another file by now, so a
        // result counts only if id and file name both still match. problems[i] belongs to
        // documents[i], as both lists keep the same order.
        const bool still = std::any_of(m_index.documents.cbegin(), m_index.documents.cend(), [&](const auto &document) {
            return document.id == documents[i].id && document.chunksFile == documents[i].chunksFile;
        });
        if (still && problems[i]) setChunkProblem(documents[i].id, problems[i]);
    }
}

// Taken from the published list, so the order is the one the page shows.
QList<KnowledgeDocument> KnowledgeStore::usableDocuments() const
{
    QList<KnowledgeDocument> usable;
    for (const KnowledgeDocument &document : m_documents)
        if (!m_chunkProblems.contains(document.id)) usable.append(document);
    return usable;
}

// Describes where the chunks are without opening a chunk file. A source holds either chunks from
// the index or the paths of one large document. With small A and B, large C and small D, the
// result is three sources: A and B together, C, then D.
QList<KnowledgeStore::ChunkSource> KnowledgeStore::chunkSources() const
{
    const bool anyLarge =
        std::any_of(m_index.documents.cbegin(), m_index.documents.cend(),
                    [](const KnowledgeDocument &document) { return document.chunksFile.has_value(); });
    if (!anyLarge)
        return m_index.chunks.isEmpty() ? QList<ChunkSource>{} : QList<ChunkSource>{{m_index.chunks, {}, {}}};
    // Each document's chunks where the document stands; chunks of no document (a file edited by hand) last.
    QHash<QUuid, QList<KnowledgeChunk>> byDocument;
    for (const KnowledgeChunk &chunk : m_index.chunks)
        byDocument[chunk.documentId].append(chunk);
    QList<ChunkSource> sources;
    for (const KnowledgeDocument &document : m_index.documents) {
        if (document.chunksFile) {
            // One whose chunks cannot be read is left out; the page says so (loadError).
            if (!readsChunksFile(document)) continue;
            const QString path = chunksPath(document);
            sources.append({{},
                            path,
                            KnowledgeChunkFile::embeddingsName(path),
                            document.chunkCount,
                            document.chunksBytes.value_or(-1)});
        } else if (auto own = byDocument.take(document.id); !own.isEmpty()) {
            // Neighbouring small documents share one source. If the large document between two
            // small ones is skipped as unreadable, those two are joined as well.
            if (!sources.isEmpty() && sources.last().chunksPath.isEmpty())
                sources.last().chunks += own;
            else
                sources.append({own, {}, {}});
        }
    }
    QList<KnowledgeChunk> orphans;
    // Goes through the index list again rather than the hash, whose order is not fixed, so that
    // orphans keep their stored order.
    for (const KnowledgeChunk &chunk : m_index.chunks)
        if (byDocument.contains(chunk.documentId)) orphans.append(chunk);
    if (!orphans.isEmpty()) sources.append({orphans, {}, {}});
    return sources;
}

// Reads every usable chunk file in full on the calling thread, so the cost grows with the library.
QList<KnowledgeChunk> KnowledgeStore::allChunks() const
{
    QList<KnowledgeChunk> chunks;
    for (const ChunkSource &source : chunkSources()) {
        if (source.chunksPath.isEmpty()) {
            chunks += source.chunks;
            continue;
        }
        const qsizetype first = chunks.size();
        KnowledgeChunkFile::readChunks(source.chunksPath, [&chunks](KnowledgeChunk &&chunk) {
            chunks.append(std::move(chunk));
            return true;
        });
        // Vectors carry no id here and are matched by position. With 5 chunks collected before
        // this file and 3 read from it, the vectors go to positions 5, 6 and 7, and a fourth ends
        // the reading. With too few vectors, the last chunks get none from the file.
        qsizetype next = first;
        KnowledgeChunkFile::readEmbeddings(source.embeddingsPath, [&](QList<float> &&embedding) {
            if (next >= chunks.size()) return false;
            chunks[next++].embedding = std::move(embedding);
            return true;
        });
    }
    return chunks;
}

// Collects text and title of at most 120 chunks in library order, and stops reading a large file
// as soon as it has enough.
QList<STTVocabularySources::KnowledgeChunk> KnowledgeStore::vocabularyChunks() const
{
    constexpr qsizetype wanted = 120;
    QList<STTVocabularySources::KnowledgeChunk> chunks;
    for (const ChunkSource &source : chunkSources()) {
        if (chunks.size() >= wanted) break;
        if (source.chunksPath.isEmpty()) {
            // With 100 chunks already collected, mid() takes at most 20 more.
            for (const KnowledgeChunk &chunk : source.chunks.mid(0, wanted - chunks.size()))
                chunks.append({chunk.text, chunk.title});
            continue;
        }
        KnowledgeChunkFile::readChunks(source.chunksPath, [&chunks](KnowledgeChunk &&chunk) {
            chunks.append({chunk.text, chunk.title});
            return chunks.size() < wanted;
        });
    }
    return chunks;
}

// --- Loading and saving ---

void KnowledgeStore::load()
{
    // Two kinds of failure are kept apart. m_unreadable means the file or folder must not be
    // touched, so save() refuses. m_keepAsCorrupt means the content is no use, and save() renames
    // the file before it writes a new one.
    m_unreadable = false;
    m_keepAsCorrupt = false;
    m_unreadFile.clear();
    const bool hadChunkProblems = !std::exchange(m_chunkProblems, {}).isEmpty();
    QString loadError;
    const QString indexPath = QDir::toNativeSeparators(indexFilePath());
    // makeFolder may fail although the folder is there; only when there is no folder at all does
    // loading stop here.
    if (!PrivateFiles::makeFolder(m_libraryPath) && !QFileInfo(m_libraryPath).isDir()) {
        // Nothing can be read or written there; an empty library would look like a lost one.
        m_unreadable = true;
        const auto blocking = PrivateFiles::fileInTheWay(m_libraryPath);
        loadError = blocking ? QStringLiteral("The knowledge library cannot be opened: %1 is a file, where its folder "
                                              "belongs. Move that file away, then restart Quillet.")
                                   .arg(QDir::toNativeSeparators(*blocking))
                             : QStringLiteral("The knowledge library folder %1 could not be created, so no "
                                              "documents can be shown or added.")
                                   .arg(QDir::toNativeSeparators(m_libraryPath));
    } else if (const auto bytes = RegularFile::readWhole(indexFilePath(), KnowledgeLibraryFile::maxBytes);
               !bytes && bytes.error().missing()) {
        // No index file is normal for a new library, and the only case in which the older saved
        // answers file is looked at.
        migrateSavedAnswers();
        // The migration reports through m_loadError; without taking that over, setLoadError below
        // would wipe its message.
        loadError = m_loadError;
    } else if (!bytes && (bytes.error().notAFile() || bytes.error().tooLarge())) {
        const RegularFile::ReadError &error = bytes.error();
        const QString what = error.tooLarge() ? RegularFile::tooLarge(indexPath, error.entry.size, error.limit)
                                              : RegularFile::notAFile(indexPath, error.entry);
        // A folder may hold anything of the user's and stays; anything else is only ever renamed, as a damaged
        // file is.
        if (error.entry.kind == RegularFile::Kind::folder) {
            m_unreadable = true;
            loadError = QStringLiteral("The knowledge library cannot be opened: %1, so no documents are shown. Move "
                                       "it away, then restart Quillet.")
                            .arg(what);
        } else {
            m_keepAsCorrupt = true;
            m_unreadFile = error.tooLarge() ? RegularFile::largerThan(error.entry.size, error.limit)
                                            : error.entry.noun() + QStringLiteral(", not a file");
            loadError = QStringLiteral("The knowledge library cannot be opened: %1, so no documents are shown. "
                                       "Nothing has been changed: it is kept as %2 when the library next changes, "
                                       "and your imported files stay in %3.")
                            .arg(what, QFileInfo(corruptPath(indexFilePath())).fileName(),
                                 QDir::toNativeSeparators(filesFolderPath()));
        }
    } else if (!bytes) {
        // The file may be intact and just not readable now, for example for lack of permission, so
        // it is neither renamed nor replaced.
        m_unreadable = true;
        loadError = QStringLiteral("The knowledge library could not be read (%1), so no documents are shown. "
                                   "Quillet leaves %2 as it is and saves no change to the library until it can "
                                   "be read.")
                        .arg(bytes.error().description(), indexPath);
    } else if (auto decoded = KnowledgeLibraryFile::decode(*bytes); !decoded) {
        m_keepAsCorrupt = true;
        loadError = QStringLiteral("The knowledge library file is damaged (%1), so no documents are shown. Nothing "
                                   "has been changed: the file is kept as %2 when the library next changes, and "
                                   "your imported files stay in %3.")
                        .arg(decoded.error(), QFileInfo(corruptPath(indexFilePath())).fileName(),
                             QDir::toNativeSeparators(filesFolderPath()));
    } else {
        // Replaced only after the whole file has been decoded, so a damaged file never leaves a
        // half-filled index.
        m_index = std::move(*decoded);
        checkChunkFiles();
    }
    if (!loadError.isEmpty()) qCWarning(lcKnowledge) << loadError;
    setLoadError(loadError);
    // The page's text also names the large documents whose chunks cannot be read.
    if (hadChunkProblems || !m_chunkProblems.isEmpty()) emit loadErrorChanged();
    publishSorted();
    emit overridesChanged();
    emit chunksChanged();
    // Must follow checkChunkFiles: files already known to be bad are left out of the repair test
    // and would otherwise start a rebuild that cannot mend them.
    migrateEmbeddingsIfNeeded();
}

void KnowledgeStore::migrateSavedAnswers()
{
    const QString oldPath = m_libraryPath + QLatin1Char('/') + savedAnswersFileName;
    const auto bytes = RegularFile::read(oldPath);
    if (!bytes && bytes.error().missing()) return;
    if (!bytes) {
        m_loadError = QStringLiteral("Saved answers could not be read: ") + bytes.error().description();
        return;
    }
    const auto overrides = parseSavedAnswers(*bytes);
    if (!overrides) {
        // Left where it is, untouched: nothing of it is lost, and nothing replaces it.
        m_loadError = QStringLiteral("Saved answers file is damaged (") + overrides.error() + QLatin1Char(')');
        return;
    }
    m_index.overrides = *overrides;
    // The old file is renamed only after the new index is written. If the write fails, index.json
    // is still missing and the next start tries the move again.
    if (const auto failure = save()) {
        m_loadError = QStringLiteral("Saved answers could not be moved into the library: ") + *failure;
        return;
    }
    // Kept beside under another name, so the move can be checked or undone by hand.
    QFile::rename(oldPath, oldPath + QStringLiteral(".migrated"));
}

// Writes the whole index and returns nullopt, or the reason it could not. The inner lambda lets
// each failed step return early, while the publishing below still runs.
std::optional<QString> KnowledgeStore::save()
{
    const auto written = [&]() -> std::optional<QString> {
        if (m_unreadable) return m_loadError;
        if (!PrivateFiles::makeFolder(m_libraryPath))
            return QStringLiteral("Could not create the folder ") + m_libraryPath;
        const auto bytes = KnowledgeLibraryFile::encode(m_index);
        if (!bytes) return bytes.error();
        // A file the next start would refuse to read is never written: the one on disk stays the last that loads.
        if (bytes->size() > KnowledgeLibraryFile::maxBytes)
            return QStringLiteral("the library file would be ") +
                   RegularFile::largerThan(bytes->size(), KnowledgeLibraryFile::maxBytes) +
                   QStringLiteral(". Delete documents you no longer need.");
        // The bad file is renamed only now, at the first change worth saving, so merely starting
        // the app alters nothing on disk.
        if (m_keepAsCorrupt && QFileInfo::exists(indexFilePath())) {
            const QString aside = corruptPath(indexFilePath());
            if (!RegularFile::setAside(indexFilePath(), aside))
                return QStringLiteral("Could not keep the damaged file as ") + aside;
            const QString keptAs = QFileInfo(aside).fileName();
            const QString kept =
                m_unreadFile.isEmpty()
                    ? QStringLiteral("The damaged knowledge library file is kept as %1").arg(keptAs)
                    : QStringLiteral("The knowledge library file was %1: it is kept as %2").arg(m_unreadFile, keptAs);
            setLoadError(kept +
                         QStringLiteral(", and the library starts anew. Your earlier imported files are still in %1.")
                             .arg(QDir::toNativeSeparators(filesFolderPath())));
        }
        // Cleared before the write: the bad file has already been moved, so if the write fails, a
        // later save has nothing left to set aside.
        m_keepAsCorrupt = false;
        m_unreadFile.clear();
        if (const auto replaced = PrivateFiles::replace(indexFilePath(), *bytes); !replaced) return replaced.error();
        return std::nullopt;
    }();
    if (written) qCWarning(lcKnowledge) << "library not saved:" << *written;
    // Also done after a failure, because the lists show what is in memory; a caller that takes its
    // change back must signal again.
    publishSorted();
    emit overridesChanged();
    return written;
}

void KnowledgeStore::publishSorted()
{
    QList<KnowledgeDocument> sorted = m_index.documents;
    // Newest first; a stable sort keeps documents with the same import time in index order, so the
    // list does not jump between saves.
    std::stable_sort(sorted.begin(), sorted.end(), [](const KnowledgeDocument &a, const KnowledgeDocument &b) {
        return a.importedAt > b.importedAt;
    });
    if (sorted == m_documents) return;
    m_documents = sorted;
    emit documentsChanged();
}

// Shows documents in index order, so one just added stands last until the next save() sorts the
// list.
void KnowledgeStore::publishUnsorted()
{
    m_documents = m_index.documents;
    emit documentsChanged();
}

// --- Status ---

void KnowledgeStore::setStatus(const QString &message, bool failed)
{
    // Text and flag are signalled one after the other and only when they change, so a listener
    // must not expect both signals each time.
    if (message != m_lastImportMessage) {
        m_lastImportMessage = message;
        emit lastImportMessageChanged();
    }
    if (failed != m_lastImportFailed) {
        m_lastImportFailed = failed;
        emit lastImportFailedChanged();
    }
}

void KnowledgeStore::setLoadError(const QString &error)
{
    if (error == m_loadError) return;
    m_loadError = error;
    emit loadErrorChanged();
}

void KnowledgeStore::setIndexing(bool indexing)
{
    if (indexing == m_isIndexing) return;
    m_isIndexing = indexing;
    emit isIndexingChanged();
}

void KnowledgeStore::setImportProgress(bool importing, double progress, const QString &text)
{
    m_importing = importing;
    m_importProgress = progress;
    m_importProgressText = text;
    emit importProgressChanged();
}

// --- Saved answers ---

void KnowledgeStore::addOverride(const QString &triggerQuestion, const QString &customAnswer)
{
    const QString question = Text::trimmed(triggerQuestion, Text::Trim::whitespacesAndNewlines);
    const QString answer = Text::trimmed(customAnswer, Text::Trim::whitespacesAndNewlines);
    if (question.isEmpty() || answer.isEmpty()) {
        setStatus(QStringLiteral("Need both a question and your preferred answer."), true);
        return;
    }
    const SavedAnswerOverride entry{QUuid::createUuid(), question, answer, ReferenceDate::from(m_clock.now())};
    m_index.overrides.prepend(entry);
    if (const auto failure = save()) {
        // Not kept in memory either: what the list shows is what the next start reads.
        m_index.overrides.removeFirst();
        emit overridesChanged();
        setStatus(QStringLiteral("Could not save custom answer: ") + *failure, true);
        return;
    }
    setStatus(QStringLiteral("Saved custom answer for: \"") + Text::graphemePrefix(question, 60) +
                  QStringLiteral("…\""),
              false);
}

void KnowledgeStore::removeOverride(const QUuid &id)
{
    // Goes by id, so of two answers to the same question only the chosen one is removed.
    m_index.overrides.removeIf([&](const SavedAnswerOverride &entry) { return entry.id == id; });
    if (const auto failure = save()) {
        setStatus(QStringLiteral("Could not save the library: ") + *failure, true);
        return;
    }
    setStatus(QStringLiteral("Removed custom answer."), false);
}

// --- Embeddings ---

void KnowledgeStore::migrateEmbeddingsIfNeeded()
{
    // A large document's embeddings file is replaced whole by the rebuild.
    if (!needsIndexRepair()) return;
    // One outdated vector drops them all, since old and new vectors cannot be compared with each
    // other. The file on disk keeps the old ones until the rebuild saves.
    for (KnowledgeChunk &chunk : m_index.chunks)
        chunk.embedding.reset();
    emit chunksChanged();
    scheduleEmbeddingRebuild();
}

void KnowledgeStore::scheduleEmbeddingRebuild()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited.
    rebuildEmbeddings();
}

// Embeds the present library and applies the result, starting over as long as documents change
// meanwhile. Returns true once a pass is applied, false when there is nothing to embed or the
// store is gone. Writing the index is left to the caller.
QCoro::Task<bool> KnowledgeStore::embedCurrentChunks()
{
    QPointer self(this);
    while (true) {
        // Taken together with the copy of the chunks, with no wait in between, so the number
        // describes exactly the snapshot the pass works on.
        const quint64 generation = m_mutationGeneration;
        const QList<KnowledgeChunk> chunks = m_index.chunks;
        // New vectors go to a ".next" file beside the current one, which stays readable until the
        // pass is accepted.
        QList<EmbeddingService::ChunkFileTarget> files;
        for (const ChunkSource &source : chunkSources())
            if (!source.chunksPath.isEmpty())
                files.append({source.chunksPath,
                              source.embeddingsPath + QStringLiteral(".next"),
                              {source.chunkCount, source.chunksBytes}});
        if (chunks.isEmpty() && files.isEmpty()) co_return false;
        // A pass that will not be applied stops early: a large library's pass takes a while.
        const auto seen = m_sharedGeneration;
        QFuture<EmbeddingService::LibraryPass> running = runInPool(m_embeddingPool, [chunks, files, seen, generation] {
            return EmbeddingService::embedLibrary(chunks, files, [seen, generation] { return *seen != generation; });
        });
        const EmbeddingService::LibraryPass pass = co_await running;
        // Even with the store gone, the files the pass wrote must be deleted, as nobody else will
        // put them in place.
        if (!self) {
            for (const QString &path : pass.written)
                QFile::remove(path);
            co_return false;
        }
        m_memoryRelease.request();
        // A pass over a document set that changed meanwhile would bring back removed chunks or drop new ones.
        if (pass.abandoned || generation != m_mutationGeneration) {
            for (const QString &path : pass.written)
                QFile::remove(path);
            continue;
        }
        m_index.chunks = pass.chunks;
        // The pass knows only paths, so the document is found again by its chunk path.
        for (const auto &[path, problem] : pass.unreadable)
            for (const KnowledgeDocument &document : std::as_const(m_index.documents))
                if (document.chunksFile && chunksPath(document) == path) setChunkProblem(document.id, problem);
        for (const QString &path : pass.written) {
            QString final = path;
            final.chop(5); // ".next"
            // The C function replaces an existing target on POSIX systems, whereas QFile::rename
            // refuses to, and an older embeddings file is usually there.
            if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(final).constData()) != 0)
                qCWarning(lcKnowledge) << "embeddings not put in place:" << final;
        }
        // These go with the vectors just applied; needsIndexRepair asks for revision 1 and would
        // otherwise start a rebuild at every load.
        m_index.embeddingRevision = 1;
        m_index.embeddingDimension = EmbeddingService::dimensions;
        emit chunksChanged();
        co_return true;
    }
}

QCoro::Task<> KnowledgeStore::rebuildEmbeddings()
{
    QPointer self(this);
    const bool applied = co_await embedCurrentChunks();
    if (!self || !applied) co_return;
    // Without this the next start would find the old vectors on disk and embed everything again. A
    // failure is logged by save() itself.
    save();
}

void KnowledgeStore::reindexEmbeddings()
{
    reindexEmbeddingsAsync();
}

QCoro::Task<> KnowledgeStore::reindexEmbeddingsAsync()
{
    // An empty library returns before the busy state or the status line changes.
    if (!hasChunks()) co_return;
    QPointer self(this);
    setIndexing(true);
    // Passes the present flag back in, so only the text changes and an earlier failure stays
    // marked as one.
    setStatus(QStringLiteral("Building semantic index…"), m_lastImportFailed);
    co_await embedCurrentChunks();
    if (!self) co_return;
    setIndexing(false);
}

// --- What the import road changes ---

void KnowledgeStore::raiseGeneration()
{
    // Two copies of one number: the store compares the plain one after a pass, and the pool thread
    // watches the shared one to stop early. Whatever changes the document set must raise it, or a
    // running pass could bring back the old chunks.
    ++m_mutationGeneration;
    *m_sharedGeneration = m_mutationGeneration;
}

// Changes memory only; the document reaches the disk with the next save().
void KnowledgeStore::addDocument(const KnowledgeDocument &document, QList<KnowledgeChunk> &&chunks)
{
    raiseGeneration();
    m_index.documents.append(document);
    m_index.chunks.append(std::move(chunks));
    publishUnsorted();
    emit chunksChanged();
}

void KnowledgeStore::importURLs(const QStringList &paths, KnowledgeCategory category)
{
    importURLsAsync(paths, category);
}

QCoro::Task<> KnowledgeStore::importURLsAsync(QStringList paths, KnowledgeCategory category)
{
    // Not a coroutine itself: it hands on the service's own task, so awaiting this call waits for
    // the whole import.
    return m_import->importFiles(std::move(paths), category);
}

void KnowledgeStore::importFromWebURL(const QString &address, KnowledgeCategory category)
{
    importFromWebURLAsync(address, category);
}

QCoro::Task<> KnowledgeStore::importFromWebURLAsync(QString address, KnowledgeCategory category)
{
    return m_import->importFromWeb(std::move(address), category);
}

void KnowledgeStore::cancelImport()
{
    m_import->cancel();
}

std::expected<void, DocumentTextExtractor::ExtractError>
KnowledgeStore::importText(const QString &name, const QString &text, KnowledgeCategory category,
                           const QUuid &documentId, const std::optional<QString> &storedPath,
                           const std::optional<QString> &sourceLabel)
{
    return m_import->importText(name, text, category, documentId, storedPath, sourceLabel);
}

std::expected<QString, QString> KnowledgeStore::copyFileToLibrary(const QString &path, const QUuid &documentId)
{
    return m_import->copyFileToLibrary(path, documentId);
}

void KnowledgeStore::scheduleCloudSync()
{
    // The store does no syncing; it only signals that one is wanted.
    emit cloudSyncRequested();
}

// --- Removal ---

void KnowledgeStore::removeDocument(const QUuid &id)
{
    const auto found = std::find_if(m_documents.cbegin(), m_documents.cend(),
                                    [&](const KnowledgeDocument &document) { return document.id == id; });
    if (found == m_documents.cend()) return;
    // A copy, because publishing below replaces m_documents and would leave the iterator dangling,
    // while the name is still needed for the status line.
    const KnowledgeDocument document = *found;

    // Only a copy inside this library's "files" folder is ours to delete; a path written into the file by
    // hand or by another program may point anywhere.
    if (document.filePath) {
        // Canonical paths resolve links and "..", and are empty for a missing file. Only a file
        // directly in the folder passes: "files/a.pdf" does, "files/sub/a.pdf" does not.
        const QString stored = QFileInfo(*document.filePath).canonicalFilePath();
        const QString folder = QFileInfo(filesFolderPath()).canonicalFilePath();
        if (!stored.isEmpty() && !folder.isEmpty() && QFileInfo(stored).canonicalPath() == folder)
            QFile::remove(stored);
    }

    // Its chunk file and embeddings; whatever else stands in their place is left alone.
    if (document.chunksFile) {
        const QString chunks = chunksPath(document);
        for (const QString &path : {chunks, KnowledgeChunkFile::embeddingsName(chunks)})
            if (RegularFile::look(path).isRegular()) QFile::remove(path);
    }
    setChunkProblem(document.id, std::nullopt);

    // Raised before the lists change, so an embedding pass already running is dropped instead of
    // restoring this document's chunks.
    raiseGeneration();
    m_index.documents.removeIf([&](const KnowledgeDocument &entry) { return entry.id == id; });
    m_index.chunks.removeIf([&](const KnowledgeChunk &chunk) { return chunk.documentId == id; });
    publishUnsorted();
    emit chunksChanged();
    const auto failure = save();
    if (failure)
        setStatus(QStringLiteral("Removed %1, but the library could not be saved: ").arg(document.name) + *failure,
                  true);
    else
        setStatus(QStringLiteral("Removed %1.").arg(document.name), false);
    // Every vector depends on the whole library; the re-embedding runs after this call has returned.
    QMetaObject::invokeMethod(
        this, [this] { reindexEmbeddingsAsync(); }, Qt::QueuedConnection);
}

// Deletes the whole library folder, including damaged files kept aside and the renamed saved
// answers, then starts again from what is on disk.
void KnowledgeStore::clearAll()
{
    raiseGeneration();
    const bool removed = QDir(m_libraryPath).removeRecursively();
    m_index = KnowledgeIndex{};
    m_documents.clear();
    emit documentsChanged();
    emit overridesChanged();
    emit chunksChanged();
    // Creates the folder again and resets the flags of an earlier failed load. If index.json could
    // not be deleted, it is read back in, so the page shows what is really still there.
    load();
    // Set last, after load(), so the result of the clearing is what the status line ends up
    // showing.
    if (removed)
        setStatus(QStringLiteral("Knowledge library cleared."), false);
    else
        setStatus(QStringLiteral("The knowledge library could not be cleared completely."), true);
}
