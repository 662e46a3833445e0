#include "knowledge/KnowledgeImportService.h"

#include "knowledge/KnowledgeChunkFile.h"
#include "knowledge/KnowledgeStore.h"
#include "knowledge/RemoteDocumentImporter.h"
#include "support/JsonCoding.h"
#include "support/PoolJob.h"
#include "support/PrivateFiles.h"
#include "support/ReferenceDate.h"
#include "support/RegularFile.h"
#include "support/Text.h"
#include "support/WritebackPacer.h"
#include "transcription/STTVocabularyBuilder.h"
#include "transcription/STTVocabularyNotifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>

#include <QCoroFuture>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcImport, "com.quillet.app.knowledge")

using ExtractError = DocumentTextExtractor::ExtractError;

QString nameWithoutExtension(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

ExtractError readFailed(const QString &message)
{
    return ExtractError{ExtractError::Kind::readFailed, message};
}

const ExtractError stopped{ExtractError::Kind::stopped, {}};

// The distinct speech-recognition terms of a text given in pieces, as uniqueTermCount counts them for the
// whole: the pieces are taken up to their last blank line (where no term is cut), a long run without one
// at its last line break.
class TermTally {
public:
    void add(QStringView piece)
    {
        m_pending += piece;
        if (m_pending.size() < 256 * 1024) return;
        qsizetype cut = m_pending.lastIndexOf(QLatin1String("\n\n"));
        if (cut < 0 && m_pending.size() > (qsizetype(4) << 20)) cut = m_pending.lastIndexOf(QLatin1Char('\n'));
        if (cut < 0 && m_pending.size() > (qsizetype(4) << 20)) cut = m_pending.size();
        if (cut < 0) return;
        count(QStringView(m_pending).first(cut));
        m_pending.remove(0, cut);
    }
    int finish()
    {
        count(m_pending);
        m_pending.clear();
        return int(m_terms.size());
    }

private:
    void count(QStringView text)
    {
        for (const QString &term : STTVocabularyBuilder::extractTerms(text.toString()))
            m_terms.insert(Text::lowercased(term));
    }
    QString m_pending;
    QSet<QString> m_terms;
};

QString termsSuffix(int terms)
{
    return terms >= 1 ? QStringLiteral(" · ~%1 terms added to speech recognition").arg(terms) : QString();
}

struct CopyError {
    QString text;
    bool stopped = false;
};

// Copies the first `size` bytes of the open file `fd` into `folder` as "<document id>-<name>", replacing an
// older copy of that name, a piece at a time with its writeback paced (a copy of hundreds of megabytes left to
// the page cache would hold up every other file's sync, the main thread's among them). Never reads past
// `size`, whatever the file has grown to; stops once `stop` says so. Nothing is left of a copy that failed.
std::expected<QString, CopyError> copyOpenFile(int fd, qint64 size, const QString &name, const QString &folder,
                                               const QUuid &documentId, const std::atomic<bool> *stop)
{
    if (!PrivateFiles::makeFolder(folder)) return std::unexpected(CopyError{"Could not create the folder " + folder});
    const QString copy = folder + QLatin1Char('/') + JsonCoding::uuidText(documentId) + QLatin1Char('-') + name;
    if (RegularFile::look(copy, RegularFile::Links::refuse).exists() && !QFile::remove(copy))
        return std::unexpected(CopyError{QStringLiteral("Could not replace the earlier copy of ") + name});
    const int target = ::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (target < 0) return std::unexpected(CopyError{QStringLiteral("Could not create the copy of ") + name});
    WritebackPacer pacer(target);
    QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
    std::optional<CopyError> failure;
    for (qint64 done = 0; done < size;) {
        if (stop && *stop) {
            failure = CopyError{{}, true};
            break;
        }
        const ssize_t got =
            ::pread(fd, buffer.data(), size_t(std::min<qint64>(buffer.size(), size - done)), off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got == 0)
            failure = CopyError{QStringLiteral("The file “%1” was cut short while it was being read.").arg(name)};
        if (got < 0 || (got > 0 && !PrivateFiles::writeAll(target, QByteArray::fromRawData(buffer.constData(), got))))
            failure = CopyError{QStringLiteral("Could not copy %1 into the library").arg(name)};
        if (failure) break;
        pacer.wrote(got);
        done += got;
    }
    ::close(target);
    if (failure) {
        QFile::remove(copy);
        return std::unexpected(*failure);
    }
    return QFileInfo(copy).absoluteFilePath();
}

} // namespace

// A document's chunks as cut: in memory for one of normal size, in a committed chunk file for a large one.
struct KnowledgeImportService::Prepared {
    QList<KnowledgeChunk> chunks;
    std::optional<QString> chunksFile; // its name in "files"
    std::optional<qint64> chunksBytes; // and its size
    qint64 chunkCount = 0;
    QString failure; // why the chunks could not be kept (the chunk file could not be written)
};

// A file read, cut and copied, or why not; nothing of a file that failed is left in the library.
struct KnowledgeImportService::PreparedFile {
    std::optional<ExtractError> failure;
    int termCount = 0; // once the text was read, also when a later step failed
    QString copyPath;
    Prepared prepared;
};

// What an import running on the thread pool shares with the service: whether to stop, and its progress.
struct KnowledgeImportService::ImportJob {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::function<void(double fraction)> progress; // any thread
};

KnowledgeImportService::KnowledgeImportService(KnowledgeStore &store, Clock &clock)
    : m_store(store)
    , m_clock(clock)
{
}

KnowledgeImportService::~KnowledgeImportService()
{
    // A file being read stops at its next piece, so the thread pool (which the app waits for) is let go.
    m_token.cancel();
}

void KnowledgeImportService::cancel()
{
    m_token.cancel();
}

std::optional<KnowledgeImportService::Prepared>
KnowledgeImportService::cutInto(bool bySections, const QUuid &documentId, const QString &name,
                                KnowledgeCategory category, const QString &filesFolder, const Feed &feed)
{
    const QString chunksName = KnowledgeChunkFile::chunksName(documentId);
    PrivateFiles::makeFolder(filesFolder);
    KnowledgeChunkFile::Collector collector(filesFolder + QLatin1Char('/') + chunksName);
    bool written = true;
    KnowledgeChunkBuilder::Cutter cutter(bySections, documentId, name, category, [&](KnowledgeChunk &&chunk) {
        written = collector.add(std::move(chunk)) && written;
    });
    if (!feed(cutter, written) && written) return std::nullopt; // the collector leaves no file behind
    cutter.finish();
    Prepared prepared;
    prepared.chunkCount = collector.count();
    if (!written) {
        prepared.failure = QStringLiteral("The library’s copy of its chunks could not be written.");
    } else if (collector.spilled()) {
        if (const auto committed = collector.commit(); committed) {
            prepared.chunksFile = chunksName;
            prepared.chunksBytes = *committed;
        } else {
            prepared.failure = committed.error();
        }
    } else {
        prepared.chunks = collector.takeChunks();
    }
    return prepared;
}

KnowledgeImportService::Prepared KnowledgeImportService::prepareText(const QString &text, const QUuid &documentId,
                                                                     const QString &name, KnowledgeCategory category,
                                                                     const QString &filesFolder)
{
    KnowledgeChunkBuilder::ShapeScan scan(category);
    scan.add(text);
    return *cutInto(scan.cutsBySections(), documentId, name, category, filesFolder,
                    [&text](KnowledgeChunkBuilder::Cutter &cutter, const bool &) {
                        cutter.add(text);
                        return true;
                    });
}

KnowledgeImportService::PreparedFile KnowledgeImportService::prepareFile(const QString &path, const QUuid &documentId,
                                                                         KnowledgeCategory category,
                                                                         const QString &filesFolder,
                                                                         const ImportJob &job)
{
    PreparedFile result;
    // Opened once: every pass and the copy read this one descriptor, never the path again.
    const auto document = DocumentTextExtractor::openDocument(path);
    if (!document) {
        result.failure = document.error();
        return result;
    }
    const auto isStopped = [&job] { return bool(*job.stop); };
    if (!document->readsInPieces()) {
        // A PDF's text comes whole from its pages: it is read once and cut from memory.
        QString text;
        const auto read = DocumentTextExtractor::readText(
            *document,
            [&text](QStringView piece) {
                text += piece;
                return true;
            },
            {}, DocumentTextExtractor::pieceBytes, isStopped);
        if (!read) {
            result.failure = read.error();
            return result;
        }
        job.progress(0.5);
        result.termCount = STTVocabularyBuilder::uniqueTermCount(text);
        result.prepared = prepareText(text, documentId, nameWithoutExtension(path), category, filesFolder);
        return withCopy(std::move(result), *document, filesFolder, documentId, job);
    }
    // The text is read twice, a piece at a time: first to see how it is to be cut (its headings and
    // sections) and to count its terms, then to cut it. Neither holds more than a piece of it.
    KnowledgeChunkBuilder::ShapeScan scan(category);
    TermTally terms;
    const auto scanned = DocumentTextExtractor::readText(
        *document,
        [&](QStringView piece) {
            scan.add(piece);
            terms.add(piece);
            return !*job.stop;
        },
        [&job](qint64 read, qint64 total) { job.progress(total > 0 ? 0.5 * double(read) / double(total) : 0.0); });
    if (!scanned) {
        result.failure = scanned.error();
        return result;
    }
    result.termCount = terms.finish();

    std::optional<ExtractError> cutFailure;
    auto prepared = cutInto(scan.cutsBySections(), documentId, nameWithoutExtension(path), category, filesFolder,
                            [&](KnowledgeChunkBuilder::Cutter &cutter, const bool &written) {
                                const auto cut = DocumentTextExtractor::readText(
                                    *document,
                                    [&](QStringView piece) {
                                        cutter.add(piece);
                                        return !*job.stop && written;
                                    },
                                    [&job](qint64 read, qint64 total) {
                                        job.progress(total > 0 ? 0.5 + 0.5 * double(read) / double(total) : 0.5);
                                    });
                                if (!cut) cutFailure = cut.error();
                                return cut.has_value();
                            });
    if (!prepared) {
        result.failure = cutFailure;
        return result;
    }
    result.prepared = std::move(*prepared);
    return withCopy(std::move(result), *document, filesFolder, documentId, job);
}

KnowledgeImportService::PreparedFile
KnowledgeImportService::withCopy(PreparedFile prepared, const DocumentTextExtractor::OpenDocument &document,
                                 const QString &filesFolder, const QUuid &documentId, const ImportJob &job)
{
    Prepared &chunks = prepared.prepared;
    const auto dropChunkFile = [&] {
        if (chunks.chunksFile) QFile::remove(filesFolder + QLatin1Char('/') + *chunks.chunksFile);
        chunks = Prepared{};
    };
    // A file that gives no document leaves nothing in the library.
    if (!chunks.failure.isEmpty()) {
        prepared.failure = readFailed(chunks.failure);
        return prepared;
    }
    if (chunks.chunkCount == 0) {
        prepared.failure = ExtractError{ExtractError::Kind::empty, {}};
        return prepared;
    }
    if (const auto replaced = document.replaced(); *job.stop || replaced) {
        prepared.failure = replaced ? *replaced : stopped;
        dropChunkFile();
        return prepared;
    }
    const auto copy =
        copyOpenFile(document.fd(), document.size(), document.name(), filesFolder, documentId, job.stop.get());
    // A name given to something else while the file was copied is a file that changed under the import too.
    const auto replaced = copy ? document.replaced() : std::nullopt;
    if (copy && !replaced) {
        prepared.copyPath = *copy;
        return prepared;
    }
    if (copy) QFile::remove(*copy);
    prepared.failure = replaced ? *replaced : copy.error().stopped ? stopped : readFailed(copy.error().text);
    dropChunkFile();
    return prepared;
}

std::expected<QString, QString> KnowledgeImportService::copyFileToLibrary(const QString &path, const QUuid &documentId)
{
    const auto opened = RegularFile::open(path);
    if (!opened) return std::unexpected(opened.error().description());
    const auto copy = copyOpenFile(opened->fd(), opened->size(), QFileInfo(path).fileName(), m_store.filesFolderPath(),
                                   documentId, nullptr);
    if (!copy) return std::unexpected(copy.error().text);
    return *copy;
}

void KnowledgeImportService::add(const QString &name, Prepared &&prepared, KnowledgeCategory category,
                                 const QUuid &documentId, const std::optional<QString> &filePath)
{
    m_store.addDocument(KnowledgeDocument{documentId, name, category, ReferenceDate::from(m_clock.now()),
                                          prepared.chunkCount, filePath, prepared.chunksFile, prepared.chunksBytes},
                        std::move(prepared.chunks));
}

std::expected<void, ExtractError> KnowledgeImportService::importText(const QString &name, const QString &text,
                                                                     KnowledgeCategory category,
                                                                     const QUuid &documentId,
                                                                     const std::optional<QString> &storedPath,
                                                                     const std::optional<QString> &sourceLabel)
{
    Prepared prepared = prepareText(text, documentId, name, category, m_store.filesFolderPath());
    if (!prepared.failure.isEmpty()) return std::unexpected(readFailed(prepared.failure));
    if (prepared.chunkCount == 0) return std::unexpected(ExtractError{ExtractError::Kind::empty, {}});
    add(name, std::move(prepared), category, documentId, storedPath ? storedPath : sourceLabel);
    return {};
}

QCoro::Task<> KnowledgeImportService::importFiles(QStringList paths, KnowledgeCategory category)
{
    QPointer self(this);
    KnowledgeStore &store = m_store;
    const CancelToken token;
    m_token = token;
    ImportJob job;
    token.onCancel(this, [stop = job.stop] { *stop = true; });
    int imported = 0;
    int terms = 0;
    QStringList errors;
    for (qsizetype i = 0; i < paths.size() && !token.isCancelled(); ++i) {
        const QString path = paths.at(i);
        const QString fileName = QFileInfo(path).fileName();
        const QString line = QStringLiteral("Reading %1 of %2: %3…").arg(i + 1).arg(paths.size()).arg(fileName);
        store.setImportProgress(true, double(i) / double(paths.size()), line);
        // The reading thread tells the page how far it is, through the main thread; a store gone by then
        // hears nothing. The relay goes on the main thread once the last report has been sent.
        std::shared_ptr<QObject> relay(new QObject, [](QObject *object) { object->deleteLater(); });
        auto reported = std::make_shared<std::atomic<int>>(-1);
        const double files = double(paths.size());
        const QPointer<KnowledgeStore> target(&store);
        job.progress = [relay, reported, target, line, i, files](double fraction) {
            const int percent = int(fraction * 100.0);
            if (reported->exchange(percent) == percent) return;
            QMetaObject::invokeMethod(relay.get(), [target, line, i, files, fraction] {
                if (target && target->importing())
                    target->setImportProgress(true, (double(i) + fraction) / files, line);
            });
        };
        const QUuid documentId = QUuid::createUuid();
        const QString folder = store.filesFolderPath();
        QFuture<PreparedFile> reading =
            runInPool(*QThreadPool::globalInstance(), [path, documentId, category, folder, job] {
                return prepareFile(path, documentId, category, folder, job);
            });
        PreparedFile prepared = co_await reading;
        job.progress = {};
        if (!self) {
            // Gone while the file was read (the app quits): what was made for it goes too.
            if (prepared.prepared.chunksFile) QFile::remove(folder + QLatin1Char('/') + *prepared.prepared.chunksFile);
            if (!prepared.copyPath.isEmpty()) QFile::remove(prepared.copyPath);
            co_return;
        }
        terms += prepared.termCount;
        if (prepared.failure) {
            if (prepared.failure->kind != ExtractError::Kind::stopped)
                errors.append(fileName + QStringLiteral(": ") + prepared.failure->description());
            continue;
        }
        add(nameWithoutExtension(path), std::move(prepared.prepared), category, documentId, prepared.copyPath);
        ++imported;
    }
    const bool cancelled = token.isCancelled();
    store.setImportProgress(false, 1.0, QString());
    store.releaseFreedMemory();

    // With nothing added the embeddings stand as they are; a pass over a large library takes a minute.
    if (imported > 0) co_await store.reindexEmbeddingsAsync();
    if (!self) co_return;
    const auto failure = store.save();
    if (imported < 1) {
        if (cancelled)
            store.setStatus(QStringLiteral("Import cancelled."), true);
        else
            store.setStatus(errors.isEmpty() ? QStringLiteral("Import failed.") : errors.constFirst(), true);
        co_return;
    }
    STTVocabularyNotifications::postChanged();
    if (failure) {
        store.setStatus(
            QStringLiteral("Imported %1 file(s), but the library could not be saved: ").arg(imported) + *failure, true);
        co_return;
    }
    store.setStatus(QStringLiteral("Imported %1 file(s) — %2 chunks indexed").arg(imported).arg(store.chunkCount()) +
                        termsSuffix(terms) + QLatin1Char('.'),
                    false);
    store.scheduleCloudSync();
}

QCoro::Task<> KnowledgeImportService::importFromWeb(QString address, KnowledgeCategory category)
{
    KnowledgeStore &store = m_store;
    const auto url = RemoteDocumentImporter::normalizeURLString(address);
    if (!url) {
        store.setStatus(RemoteDocumentImporter::ImportError{RemoteDocumentImporter::ImportError::Kind::invalidURL, {}}
                            .description(),
                        true);
        co_return;
    }
    QPointer self(this);
    const CancelToken token;
    m_token = token;
    store.setIndexing(true);
    store.setStatus(QStringLiteral("Downloading…"), false);
    const QString webFailure = QStringLiteral("Couldn’t import from that web page. Check the URL and try again.");

    const auto downloaded = co_await RemoteDocumentImporter::downloadText(store.network(), *url, token);
    if (!self) co_return;
    if (!downloaded) {
        const bool cancelled = downloaded.error().kind == RemoteDocumentImporter::ImportError::Kind::cancelled;
        qCInfo(lcImport) << "web import failed:" << downloaded.error().description();
        store.setStatus(cancelled ? downloaded.error().description() : webFailure, true);
        store.setIndexing(false);
        co_return;
    }
    // Counting its terms and cutting it take a while for a long page: off the main thread.
    const QUuid documentId = QUuid::createUuid();
    const QString name = downloaded->name;
    const QString folder = store.filesFolderPath();
    QFuture<std::pair<int, Prepared>> cutting =
        runInPool(*QThreadPool::globalInstance(), [text = downloaded->text, documentId, name, category, folder] {
            return std::pair<int, Prepared>(STTVocabularyBuilder::uniqueTermCount(text),
                                            prepareText(text, documentId, name, category, folder));
        });
    std::pair<int, Prepared> cut = co_await cutting;
    if (!self || !cut.second.failure.isEmpty() || cut.second.chunkCount == 0) {
        if (cut.second.chunksFile) QFile::remove(folder + QLatin1Char('/') + *cut.second.chunksFile);
        if (!self) co_return;
        store.setStatus(webFailure, true);
        store.setIndexing(false);
        co_return;
    }
    const int terms = cut.first;
    add(name, std::move(cut.second), category, documentId, url->toString(QUrl::FullyEncoded));
    co_await store.reindexEmbeddingsAsync();
    if (!self) co_return;
    const auto failure = store.save();
    STTVocabularyNotifications::postChanged();
    if (failure) {
        store.setStatus(QStringLiteral("Imported from web, but the library could not be saved: ") + *failure, true);
    } else {
        store.setStatus(QStringLiteral("Imported from web — %1 chunks indexed").arg(store.chunkCount()) +
                            termsSuffix(terms) + QLatin1Char('.'),
                        false);
        store.scheduleCloudSync();
    }
    store.setIndexing(false);
    store.releaseFreedMemory();
}

// --- What an interrupted import or upload leaves ---

namespace {

enum class Left { no, always, unlessHeld };

// What a name in the library's "files" folder is by the library's own naming, and the document it belongs to.
std::pair<Left, QString> leftIn(const QString &name)
{
    static const QRegularExpression own(
        QStringLiteral("^([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})"
                       "(\\.chunks\\.jsonl\\.part|\\.embeddings\\.next|\\.embeddings\\.next\\.part|"
                       "\\.chunks\\.jsonl|\\.embeddings|-.+)$"));
    static const QRegularExpression body(QStringLiteral("^\\.sync-[A-Za-z0-9]{6}\\.json$"));
    if (body.match(name).hasMatch()) return {Left::always, {}};
    const QRegularExpressionMatch match = own.match(name);
    if (!match.hasMatch()) return {Left::no, {}};
    const QString kind = match.captured(2);
    // Never in place under its final name: a write that did not finish.
    const bool unfinished = kind.endsWith(QLatin1String(".part")) || kind.endsWith(QLatin1String(".next"));
    return {unfinished ? Left::always : Left::unlessHeld, match.captured(1)};
}

} // namespace

KnowledgeImportService::Leftovers KnowledgeImportService::removeLeftovers(const QString &libraryPath,
                                                                          const KnowledgeIndex *index)
{
    Leftovers removed;
    const auto removeFile = [&removed](const QString &path) {
        // Only a regular file of its own; a link is never followed, and whatever else stands there stays.
        const RegularFile::Entry entry = RegularFile::look(path, RegularFile::Links::refuse);
        if (!entry.isRegular() || !QFile::remove(path)) return;
        ++removed.files;
        removed.bytes += entry.size;
    };
    static const QRegularExpression unfinishedLibrary(QStringLiteral("^\\.index\\.json\\.[A-Za-z0-9]{1,13}$"));
    const QDir library(libraryPath);
    for (const QString &name : library.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (unfinishedLibrary.match(name).hasMatch()) removeFile(library.filePath(name));

    // The documents' files are judged only against a library read whole; an earlier one kept beside it may
    // still name files that this one does not.
    const bool judged =
        index &&
        library.entryList({QStringLiteral("index.json.corrupt*")}, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
    QSet<QString> held;
    if (judged)
        for (const KnowledgeDocument &document : index->documents)
            held.insert(JsonCoding::uuidText(document.id));
    const QDir files(library.filePath(QStringLiteral("files")));
    for (const QString &name : files.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto [left, owner] = leftIn(name);
        if (left == Left::always || (left == Left::unlessHeld && judged && !held.contains(owner)))
            removeFile(files.filePath(name));
    }
    if (removed.files > 0)
        qCInfo(lcImport) << "removed" << removed.files << "files an interrupted import or upload left," << removed.bytes
                         << "bytes";
    return removed;
}

QString KnowledgeImportService::leftoversLine(const Leftovers &leftovers)
{
    return QStringLiteral("Removed %1 file(s) (%2) that an interrupted import or upload had left in the library.")
        .arg(leftovers.files)
        .arg(QLocale::c().formattedDataSize(leftovers.bytes, 1, QLocale::DataSizeTraditionalFormat));
}
