/*
 * Writes a text file for each version, imports it through the knowledge store and deletes it
 * again. The version is the number of documents, accepted only when their names run from doc-1
 * without a gap. The child keeps one store open for its imports, while the parent opens a new one
 * on the same folder. Both apply versionOf after the store was constructed, since its check for
 * stray files counts on the clean-up done at opening.
 */
#include "LibraryImportSubject.h"

#include "support/JsonCoding.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// About 1.3 MB of text, different for every version: past what the library keeps among its own chunks.
QByteArray documentText(qint64 n)
{
    // Paragraphs are added whole until the text reaches 1300 × 1024 = 1,331,200 bytes, so it ends
    // slightly above that.
    QByteArray text;
    for (int paragraph = 0; text.size() < (1300 << 10); ++paragraph)
        text += QStringLiteral("Document %1, paragraph %2: replicas, queues and caches keep version %1 apart from "
                               "every other one; a standby replays the log of version %1 before it serves reads.\n\n")
                    .arg(n)
                    .arg(paragraph)
                    .toUtf8();
    return text;
}

CrashSubject::Reading versionOf(const KnowledgeStore &store, const QString &folder)
{
    if (!store.loadError().isEmpty()) return {0, store.loadError()};
    const QList<KnowledgeDocument> documents = store.documents();
    const qint64 n = documents.size();
    QSet<QString> names;
    QSet<QString> ids;
    for (const KnowledgeDocument &document : documents) {
        names.insert(document.name);
        ids.insert(JsonCoding::uuidText(document.id));
    }
    // Finding n different names among n documents also rules out duplicates: doc-1, doc-1 and
    // doc-3 count as 3, but doc-2 is missing.
    for (qint64 i = 1; i <= n; ++i)
        if (!names.contains(QStringLiteral("doc-%1").arg(i)))
            return {n, QStringLiteral("%1 documents, but no doc-%2").arg(n).arg(i)};
    // Whatever an import cut short left is gone once the store has opened the library.
    for (const QString &name : QDir(folder + QStringLiteral("/files")).entryList(QDir::Files | QDir::Hidden))
        if (!ids.contains(name.left(36))) return {n, QStringLiteral("left behind: ") + name};
    return {n, {}};
}

} // namespace

CrashSubject::Reading LibraryImportSubject::open(const QString &folder)
{
    // Kept beside the store folder, not in it, so a source file left by a kill is not taken for
    // one of the library's.
    m_sources = QFileInfo(folder).absolutePath() + QStringLiteral("/import-sources");
    QDir().mkpath(m_sources);
    m_store = std::make_unique<KnowledgeStore>(folder);
    // The store is also the context object, so the connection ends with it.
    QObject::connect(m_store.get(), &KnowledgeStore::isIndexingChanged, m_store.get(),
                     [this] { markStage(m_store->isIndexing() ? 1 : 0); });
    return versionOf(*m_store, folder);
}

bool LibraryImportSubject::save(qint64 sequence)
{
    const QString path = m_sources + QStringLiteral("/doc-%1.txt").arg(sequence);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(documentText(sequence)) < 0) return false;
    // Closing flushes the buffered text, so the import reads the whole file.
    file.close();
    QCoro::waitFor(m_store->importURLsAsync({path}, KnowledgeCategory::notes));
    QFile::remove(path);
    return !m_store->lastImportFailed();
}

CrashSubject::Reading LibraryImportSubject::read(const QString &folder)
{
    const KnowledgeStore store(folder);
    return versionOf(store, folder);
}
