/*
 * Copies the catalog's guides into the store as documents and keeps the one importer that QML
 * shares. A run takes its own copy of the source list, passes over guides whose key is already
 * among the store's documents, and gets each remaining text from the resources or the network. One
 * guide's failure is noted and the loop goes on. Re-embedding, saving and the notification follow
 * once for the whole batch, and only when at least one guide was added. The store can vanish at
 * either suspension, so it is tested again after each.
 */
#include "knowledge/InterviewPackImporter.h"

#include "knowledge/DocumentTextExtractor.h"
#include "knowledge/KnowledgeStore.h"
#include "knowledge/RemoteDocumentImporter.h"
#include "transcription/STTVocabularyBuilder.h"
#include "transcription/STTVocabularyNotifications.h"

#include <QJSEngine>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <expected>

using InterviewKnowledgeCatalog::Source;

namespace {

// A plain pointer that owns nothing: the constructor fills it when it is empty and the destructor
// of that same importer empties it.
InterviewPackImporter *sharedImporter = nullptr;

// A bundled guide's text, or the description of why it could not be read.
std::expected<QString, QString> bundledText(const QString &filename)
{
    const auto path = InterviewKnowledgeCatalog::bundledResourcePath(filename);
    if (!path) return std::unexpected(QStringLiteral("Missing bundled file: ") + filename);
    auto text = DocumentTextExtractor::extractText(*path);
    if (!text) return std::unexpected(text.error().description());
    return *text;
}

std::optional<QUrl> parsedAddress(const std::optional<QString> &address)
{
    if (!address || address->isEmpty()) return std::nullopt;
    const QUrl url(*address, QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

// Compares the key alone, so for the id "react" it looks for a filePath of "catalog:react"; a
// document's name and text play no part.
bool isPresent(const QList<KnowledgeDocument> &documents, const Source &source)
{
    const QString key = source.idKey();
    return std::any_of(documents.cbegin(), documents.cend(),
                       [&key](const KnowledgeDocument &document) { return document.filePath == key; });
}

} // namespace

InterviewPackImporter::InterviewPackImporter(KnowledgeStore &store, QList<Source> sources, QObject *parent)
    : QObject(parent)
    , m_store(&store)
    , m_sources(std::move(sources))
{
    if (!sharedImporter) sharedImporter = this;
}

InterviewPackImporter::~InterviewPackImporter()
{
    // An importer that never took the shared slot must leave it alone when it goes.
    if (sharedImporter == this) sharedImporter = nullptr;
}

InterviewPackImporter *InterviewPackImporter::shared()
{
    return sharedImporter;
}

InterviewPackImporter *InterviewPackImporter::create(QQmlEngine *, QJSEngine *)
{
    // The QML engine takes ownership of what a singleton factory returns unless told otherwise,
    // and would then delete an object that C++ still owns.
    if (sharedImporter) QJSEngine::setObjectOwnership(sharedImporter, QJSEngine::CppOwnership);
    return sharedImporter;
}

void InterviewPackImporter::importInterviewPack()
{
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and lives on
    // without its task object.
    importInterviewPackAsync();
}

QCoro::Task<> InterviewPackImporter::importInterviewPackAsync()
{
    // Only locals past the suspension: the importer may go while the library is re-embedded.
    const QPointer<KnowledgeStore> store = m_store;
    const QList<Source> sources = m_sources;
    if (!store) co_return;
    // Every later exit that still has a store must set this back to false, or the library would go
    // on showing as busy.
    store->setIndexing(true);
    store->setStatus(QStringLiteral("Importing interview pack (%1 sources)…").arg(sources.size()), false);

    int imported = 0;
    int skipped = 0;
    int terms = 0;
    QStringList errors;
    for (const Source &source : sources) {
        // Read afresh for every guide, so one added earlier in this run counts too.
        if (isPresent(store->documents(), source)) {
            // Counted apart from failures, because the closing status tells a pack that is wholly
            // present from one that could not be read.
            ++skipped;
            continue;
        }
        store->setStatus(QStringLiteral("Loading %1…").arg(source.name), false);
        std::expected<QString, QString> text;
        if (source.bundleFilename) {
            text = bundledText(*source.bundleFilename);
        } else {
            // An entry with no address that parses is passed over without a word.
            const std::optional<QUrl> url = parsedAddress(source.rawURL);
            if (!url) continue;
            const auto downloaded = co_await RemoteDocumentImporter::downloadText(store->network(), *url);
            // The store may have been destroyed during the download; the QPointer is then null and
            // there is nothing left to report to.
            if (!store) co_return;
            text = downloaded ? std::expected<QString, QString>(downloaded->text)
                              : std::unexpected(downloaded.error().description());
        }
        if (!text) {
            errors.append(source.name + QStringLiteral(": ") + text.error());
            continue;
        }
        // Each guide is counted by itself, so a term found in two guides counts twice in the total
        // that the status marks with "~".
        terms += STTVocabularyBuilder::uniqueTermCount(*text);
        const auto added =
            store->importText(source.name, *text, source.category, QUuid::createUuid(), std::nullopt, source.idKey());
        if (!added) {
            errors.append(source.name + QStringLiteral(": ") + added.error().description());
            continue;
        }
        ++imported;
    }

    if (imported < 1) {
        store->setIndexing(false);
        // With 14 sources, 14 skipped means there was nothing to do. With 13 skipped and one
        // failed, the first error is shown instead, or the general message if the remaining guide
        // merely had no usable address.
        if (skipped == sources.size())
            store->setStatus(QStringLiteral("Interview pack already imported (%1 chunks). The document index "
                                            "refreshes automatically.")
                                 .arg(store->chunkCount()),
                             false);
        else
            store->setStatus(errors.isEmpty() ? QStringLiteral("Interview pack import failed.") : errors.constFirst(),
                             true);
        co_return;
    }

    co_await store->reindexEmbeddingsAsync();
    if (!store) co_return;
    const auto saveFailure = store->save();
    // Cleared only after the save, so the busy state covers both embedding and writing. The
    // vocabulary notice goes out even if the save failed, since the new documents are in memory
    // either way.
    store->setIndexing(false);
    STTVocabularyNotifications::postChanged();
    // The guides stay in the library in memory; a save that failed is said, never announced as saved.
    if (saveFailure) {
        store->setStatus(
            QStringLiteral("Interview pack: imported %1, but the library could not be saved: ").arg(imported) +
                *saveFailure,
            true);
        co_return;
    }
    const QString termsPart = terms >= 1 ? QStringLiteral(" · ~%1 terms for speech recognition").arg(terms) : QString();
    store->setStatus(QStringLiteral("Interview pack: imported %1, skipped %2 — %3 chunks")
                             .arg(imported)
                             .arg(skipped)
                             .arg(store->chunkCount()) +
                         termsPart + QLatin1Char('.'),
                     false);
    // Reached only after a successful save, so a library that could not be written is not offered
    // for upload from here.
    store->scheduleCloudSync();
}
