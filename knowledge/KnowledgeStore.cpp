#include "knowledge/KnowledgeStore.h"

#include "knowledge/EmbeddingService.h"
#include "knowledge/KnowledgeChunkBuilder.h"
#include "knowledge/KnowledgeLibraryFile.h"
#include "knowledge/RemoteDocumentImporter.h"
#include "platform/AppPaths.h"
#include "support/JsonCoding.h"
#include "support/PoolJob.h"
#include "support/PrivateFiles.h"
#include "support/RegularFile.h"
#include "support/Text.h"
#include "transcription/STTVocabularyBuilder.h"
#include "transcription/STTVocabularyNotifications.h"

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

namespace {

Q_LOGGING_CATEGORY(lcKnowledge, "com.quillet.app.knowledge")

KnowledgeStore *sharedStore = nullptr;

const QString indexFileName = QStringLiteral("index.json");
// Where earlier versions kept the saved answers alone.
const QString savedAnswersFileName = QStringLiteral("saved-answers.json");

QString nameWithoutExtension(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

// "<path>.corrupt", or "<path>.corrupt-2" and on when earlier ones are still there.
QString corruptPath(const QString &path)
{
    QString candidate = path + QStringLiteral(".corrupt");
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".corrupt-") + QString::number(n);
    return candidate;
}

std::expected<QList<SavedAnswerOverride>, QString> parseSavedAnswers(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) return std::unexpected(error.errorString());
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

QString termsSuffix(int terms)
{
    return terms >= 1 ? QStringLiteral(" · ~%1 terms added to speech recognition").arg(terms) : QString();
}

} // namespace

struct KnowledgeStore::PreparedFile {
    QString text;
    QList<KnowledgeChunk> chunks;
    int termCount = 0;
};

KnowledgeStore::KnowledgeStore(const QString &libraryPath, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_libraryPath(libraryPath)
    , m_clock(clock)
{
    m_embeddingPool.setMaxThreadCount(1);
    if (!sharedStore) sharedStore = this;
    load();
}

KnowledgeStore::~KnowledgeStore()
{
    m_importToken.cancel();
    if (sharedStore == this) sharedStore = nullptr;
}

KnowledgeStore *KnowledgeStore::shared()
{
    if (!sharedStore) new KnowledgeStore(defaultLibraryPath(), Clock::system(), qApp);
    return sharedStore;
}

KnowledgeStore *KnowledgeStore::create(QQmlEngine *, QJSEngine *)
{
    KnowledgeStore *store = shared();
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
    if (!m_network) m_network = new QNetworkAccessManager(this);
    return *m_network;
}

bool KnowledgeStore::needsIndexRepair() const
{
    if (m_index.chunks.isEmpty()) return false;
    if (m_index.embeddingRevision != 1) return true;
    return std::any_of(m_index.chunks.cbegin(), m_index.chunks.cend(), [](const KnowledgeChunk &chunk) {
        return !chunk.embedding || chunk.embedding->size() != EmbeddingService::dimensions;
    });
}

QList<STTVocabularySources::KnowledgeChunk> KnowledgeStore::vocabularyChunks() const
{
    QList<STTVocabularySources::KnowledgeChunk> chunks;
    for (const KnowledgeChunk &chunk : m_index.chunks.mid(0, 120))
        chunks.append({chunk.text, chunk.title});
    return chunks;
}

// --- Loading and saving ---

void KnowledgeStore::load()
{
    m_unreadable = false;
    m_keepAsCorrupt = false;
    m_notAFile.clear();
    QString loadError;
    const QString indexPath = QDir::toNativeSeparators(indexFilePath());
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
    } else if (const auto bytes = RegularFile::read(indexFilePath()); !bytes && bytes.error().missing()) {
        migrateSavedAnswers();
        loadError = m_loadError;
    } else if (!bytes && bytes.error().notAFile()) {
        const RegularFile::Entry &entry = bytes.error().entry;
        const QString what = RegularFile::notAFile(indexPath, entry);
        // A folder may hold anything of the user's and stays; anything else is only ever renamed, as a damaged
        // file is.
        if (entry.kind == RegularFile::Kind::folder) {
            m_unreadable = true;
            loadError = QStringLiteral("The knowledge library cannot be opened: %1, so no documents are shown. Move "
                                       "it away, then restart Quillet.")
                            .arg(what);
        } else {
            m_keepAsCorrupt = true;
            m_notAFile = entry.noun();
            loadError = QStringLiteral("The knowledge library cannot be opened: %1, so no documents are shown. "
                                       "Nothing has been changed: it is kept as %2 when the library next changes, "
                                       "and your imported files stay in %3.")
                            .arg(what, QFileInfo(corruptPath(indexFilePath())).fileName(),
                                 QDir::toNativeSeparators(filesFolderPath()));
        }
    } else if (!bytes) {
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
        m_index = std::move(*decoded);
    }
    if (!loadError.isEmpty()) qCWarning(lcKnowledge) << loadError;
    setLoadError(loadError);
    publishSorted();
    emit overridesChanged();
    emit chunksChanged();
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
    if (const auto failure = save()) {
        m_loadError = QStringLiteral("Saved answers could not be moved into the library: ") + *failure;
        return;
    }
    // Kept beside under another name, so the move can be checked or undone by hand.
    QFile::rename(oldPath, oldPath + QStringLiteral(".migrated"));
}

std::optional<QString> KnowledgeStore::save()
{
    const auto written = [&]() -> std::optional<QString> {
        if (m_unreadable) return m_loadError;
        if (!PrivateFiles::makeFolder(m_libraryPath))
            return QStringLiteral("Could not create the folder ") + m_libraryPath;
        const auto bytes = KnowledgeLibraryFile::encode(m_index);
        if (!bytes) return bytes.error();
        if (m_keepAsCorrupt && QFileInfo::exists(indexFilePath())) {
            const QString aside = corruptPath(indexFilePath());
            if (!RegularFile::setAside(indexFilePath(), aside))
                return QStringLiteral("Could not keep the damaged file as ") + aside;
            const QString keptAs = QFileInfo(aside).fileName();
            const QString kept = m_notAFile.isEmpty()
                                     ? QStringLiteral("The damaged knowledge library file is kept as %1").arg(keptAs)
                                     : QStringLiteral("The knowledge library file was %1, not a file: it is kept as %2")
                                           .arg(m_notAFile, keptAs);
            setLoadError(kept +
                         QStringLiteral(", and the library starts anew. Your earlier imported files are still in %1.")
                             .arg(QDir::toNativeSeparators(filesFolderPath())));
        }
        m_keepAsCorrupt = false;
        m_notAFile.clear();
        if (const auto replaced = PrivateFiles::replace(indexFilePath(), *bytes); !replaced) return replaced.error();
        return std::nullopt;
    }();
    if (written) qCWarning(lcKnowledge) << "library not saved:" << *written;
    publishSorted();
    emit overridesChanged();
    return written;
}

void KnowledgeStore::publishSorted()
{
    QList<KnowledgeDocument> sorted = m_index.documents;
    std::stable_sort(sorted.begin(), sorted.end(), [](const KnowledgeDocument &a, const KnowledgeDocument &b) {
        return a.importedAt > b.importedAt;
    });
    if (sorted == m_documents) return;
    m_documents = sorted;
    emit documentsChanged();
}

void KnowledgeStore::publishUnsorted()
{
    m_documents = m_index.documents;
    emit documentsChanged();
}

// --- Status ---

void KnowledgeStore::setStatus(const QString &message, bool failed)
{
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
    if (!needsIndexRepair()) return;
    for (KnowledgeChunk &chunk : m_index.chunks)
        chunk.embedding.reset();
    emit chunksChanged();
    scheduleEmbeddingRebuild();
}

void KnowledgeStore::scheduleEmbeddingRebuild()
{
    rebuildEmbeddings();
}

QCoro::Task<bool> KnowledgeStore::embedCurrentChunks()
{
    QPointer self(this);
    while (true) {
        const quint64 generation = m_mutationGeneration;
        const QList<KnowledgeChunk> chunks = m_index.chunks;
        if (chunks.isEmpty()) co_return false;
        QFuture<QList<KnowledgeChunk>> pass =
            runInPool(m_embeddingPool, [chunks] { return EmbeddingService::embedChunksOffline(chunks); });
        const QList<KnowledgeChunk> embedded = co_await pass;
        if (!self) co_return false;
        // A pass over a document set that changed meanwhile would bring back removed chunks or drop new ones.
        if (generation != m_mutationGeneration) continue;
        m_index.chunks = embedded;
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
    save();
}

void KnowledgeStore::reindexEmbeddings()
{
    reindexEmbeddingsAsync();
}

QCoro::Task<> KnowledgeStore::reindexEmbeddingsAsync()
{
    if (m_index.chunks.isEmpty()) co_return;
    QPointer self(this);
    setIndexing(true);
    setStatus(QStringLiteral("Building semantic index…"), m_lastImportFailed);
    co_await embedCurrentChunks();
    if (!self) co_return;
    setIndexing(false);
}

// --- Imports ---

std::expected<KnowledgeStore::PreparedFile, DocumentTextExtractor::ExtractError>
KnowledgeStore::prepareFile(const QString &path, const QUuid &documentId, KnowledgeCategory category)
{
    auto text = DocumentTextExtractor::extractText(path);
    if (!text) return std::unexpected(text.error());
    PreparedFile prepared;
    prepared.termCount = STTVocabularyBuilder::uniqueTermCount(*text);
    prepared.chunks = KnowledgeChunkBuilder::chunks(*text, documentId, nameWithoutExtension(path), category);
    prepared.text = std::move(*text);
    return prepared;
}

std::expected<QString, QString> KnowledgeStore::copyFileToLibrary(const QString &path, const QUuid &documentId)
{
    if (!PrivateFiles::makeFolder(filesFolderPath()))
        return std::unexpected(QStringLiteral("Could not create the folder ") + filesFolderPath());
    const QString copy = filesFolderPath() + QLatin1Char('/') + JsonCoding::uuidText(documentId) + QLatin1Char('-') +
                         QFileInfo(path).fileName();
    if (QFileInfo::exists(copy) && !QFile::remove(copy))
        return std::unexpected(QStringLiteral("Could not replace the earlier copy of ") + QFileInfo(path).fileName());
    QFile source(path);
    if (!source.copy(copy)) return std::unexpected(source.errorString());
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QFileInfo(copy).absoluteFilePath();
}

void KnowledgeStore::addDocument(const QString &name, const QList<KnowledgeChunk> &chunks, KnowledgeCategory category,
                                 const QUuid &documentId, const std::optional<QString> &filePath)
{
    ++m_mutationGeneration;
    m_index.documents.append(
        {documentId, name, category, ReferenceDate::from(m_clock.now()), qint64(chunks.size()), filePath});
    m_index.chunks.append(chunks);
    publishUnsorted();
    emit chunksChanged();
}

std::expected<void, DocumentTextExtractor::ExtractError>
KnowledgeStore::importText(const QString &name, const QString &text, KnowledgeCategory category,
                           const QUuid &documentId, const std::optional<QString> &storedPath,
                           const std::optional<QString> &sourceLabel)
{
    const QList<KnowledgeChunk> chunks = KnowledgeChunkBuilder::chunks(text, documentId, name, category);
    if (chunks.isEmpty())
        return std::unexpected(
            DocumentTextExtractor::ExtractError{DocumentTextExtractor::ExtractError::Kind::empty, {}});
    addDocument(name, chunks, category, documentId, storedPath ? storedPath : sourceLabel);
    return {};
}

void KnowledgeStore::importURLs(const QStringList &paths, KnowledgeCategory category)
{
    importURLsAsync(paths, category);
}

void KnowledgeStore::cancelImport()
{
    m_importToken.cancel();
}

QCoro::Task<> KnowledgeStore::importURLsAsync(QStringList paths, KnowledgeCategory category)
{
    QPointer self(this);
    const CancelToken token;
    m_importToken = token;
    int imported = 0;
    int terms = 0;
    QStringList errors;
    for (qsizetype i = 0; i < paths.size() && !token.isCancelled(); ++i) {
        const QString path = paths.at(i);
        const QString fileName = QFileInfo(path).fileName();
        setImportProgress(true, double(i) / double(paths.size()),
                          QStringLiteral("Reading %1 of %2: %3…").arg(i + 1).arg(paths.size()).arg(fileName));
        const QUuid documentId = QUuid::createUuid();
        // Reading a long PDF takes seconds: off the main thread, so the window stays responsive.
        QFuture<std::expected<PreparedFile, DocumentTextExtractor::ExtractError>> reading =
            runInPool(*QThreadPool::globalInstance(),
                      [path, documentId, category] { return prepareFile(path, documentId, category); });
        const auto prepared = co_await reading;
        if (!self) co_return;
        if (!prepared) {
            errors.append(fileName + QStringLiteral(": ") + prepared.error().description());
            continue;
        }
        terms += prepared->termCount;
        const auto copy = copyFileToLibrary(path, documentId);
        if (!copy) {
            errors.append(fileName + QStringLiteral(": ") + copy.error());
            continue;
        }
        if (prepared->chunks.isEmpty()) {
            errors.append(fileName + QStringLiteral(": ") +
                          DocumentTextExtractor::ExtractError{DocumentTextExtractor::ExtractError::Kind::empty, {}}
                              .description());
            continue;
        }
        addDocument(nameWithoutExtension(path), prepared->chunks, category, documentId, *copy);
        ++imported;
    }
    const bool cancelled = token.isCancelled();
    setImportProgress(false, 1.0, QString());

    co_await reindexEmbeddingsAsync();
    if (!self) co_return;
    const auto failure = save();
    if (imported < 1) {
        if (cancelled)
            setStatus(QStringLiteral("Import cancelled."), true);
        else
            setStatus(errors.isEmpty() ? QStringLiteral("Import failed.") : errors.constFirst(), true);
        co_return;
    }
    STTVocabularyNotifications::postChanged();
    if (failure) {
        setStatus(QStringLiteral("Imported %1 file(s), but the library could not be saved: ").arg(imported) + *failure,
                  true);
        co_return;
    }
    setStatus(QStringLiteral("Imported %1 file(s) — %2 chunks indexed").arg(imported).arg(chunkCount()) +
                  termsSuffix(terms) + QLatin1Char('.'),
              false);
    scheduleCloudSync();
}

void KnowledgeStore::importFromWebURL(const QString &address, KnowledgeCategory category)
{
    importFromWebURLAsync(address, category);
}

QCoro::Task<> KnowledgeStore::importFromWebURLAsync(QString address, KnowledgeCategory category)
{
    const auto url = RemoteDocumentImporter::normalizeURLString(address);
    if (!url) {
        setStatus(RemoteDocumentImporter::ImportError{RemoteDocumentImporter::ImportError::Kind::invalidURL, {}}
                      .description(),
                  true);
        co_return;
    }
    QPointer self(this);
    const CancelToken token;
    m_importToken = token;
    setIndexing(true);
    setStatus(QStringLiteral("Downloading…"), false);
    const QString webFailure = QStringLiteral("Couldn’t import from that web page. Check the URL and try again.");

    const auto downloaded = co_await RemoteDocumentImporter::downloadText(network(), *url, token);
    if (!self) co_return;
    if (!downloaded) {
        const bool cancelled = downloaded.error().kind == RemoteDocumentImporter::ImportError::Kind::cancelled;
        qCInfo(lcKnowledge) << "web import failed:" << downloaded.error().description();
        setStatus(cancelled ? downloaded.error().description() : webFailure, true);
        setIndexing(false);
        co_return;
    }
    const int terms = STTVocabularyBuilder::uniqueTermCount(downloaded->text);
    if (!importText(downloaded->name, downloaded->text, category, QUuid::createUuid(), std::nullopt,
                    url->toString(QUrl::FullyEncoded))) {
        setStatus(webFailure, true);
        setIndexing(false);
        co_return;
    }
    co_await reindexEmbeddingsAsync();
    if (!self) co_return;
    const auto failure = save();
    STTVocabularyNotifications::postChanged();
    if (failure) {
        setStatus(QStringLiteral("Imported from web, but the library could not be saved: ") + *failure, true);
    } else {
        setStatus(QStringLiteral("Imported from web — %1 chunks indexed").arg(chunkCount()) + termsSuffix(terms) +
                      QLatin1Char('.'),
                  false);
        scheduleCloudSync();
    }
    setIndexing(false);
}

void KnowledgeStore::scheduleCloudSync()
{
    emit cloudSyncRequested();
}

// --- Removal ---

void KnowledgeStore::removeDocument(const QUuid &id)
{
    const auto found = std::find_if(m_documents.cbegin(), m_documents.cend(),
                                    [&](const KnowledgeDocument &document) { return document.id == id; });
    if (found == m_documents.cend()) return;
    const KnowledgeDocument document = *found;

    // Only a copy inside this library's "files" folder is ours to delete; a path written into the file by
    // hand or by another program may point anywhere.
    if (document.filePath) {
        const QString stored = QFileInfo(*document.filePath).canonicalFilePath();
        const QString folder = QFileInfo(filesFolderPath()).canonicalFilePath();
        if (!stored.isEmpty() && !folder.isEmpty() && QFileInfo(stored).canonicalPath() == folder)
            QFile::remove(stored);
    }

    ++m_mutationGeneration;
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

void KnowledgeStore::clearAll()
{
    ++m_mutationGeneration;
    const bool removed = QDir(m_libraryPath).removeRecursively();
    m_index = KnowledgeIndex{};
    m_documents.clear();
    emit documentsChanged();
    emit overridesChanged();
    emit chunksChanged();
    load();
    if (removed)
        setStatus(QStringLiteral("Knowledge library cleared."), false);
    else
        setStatus(QStringLiteral("The knowledge library could not be cleared completely."), true);
}
