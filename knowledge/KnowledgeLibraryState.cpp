/*
 * Stands between a view and the store, settings and sign-in services: it holds the typed fields,
 * passes on the services' change signals as its own, works out what may be shown or pressed, and
 * hands commands to the store. The services are set after construction and can be null, so code
 * that needs one checks first. Commands with a later outcome (importing, repairing, downloading)
 * go through awaitResult, after which storeActivityChanged watches the store until it is idle and
 * has a status line, then emits resultArrived once.
 */
#include "knowledge/KnowledgeLibraryState.h"

#include "account/AuthService.h"
#include "knowledge/KnowledgeStore.h"
#include "settings/SettingsStore.h"
#include "support/JsonCoding.h"
#include "support/Text.h"

namespace {

// The save button looks at spaces and tabs only; the store also trims line breaks and says why it refuses.
bool hasTextBesidesSpaces(const QString &text)
{
    return !Text::trimmed(text, Text::Trim::whitespaces).isEmpty();
}

// Text that is not a UUID becomes the null id, which is passed to the store like any other.
QUuid idFrom(const QString &text)
{
    return JsonCoding::uuidFromText(text).value_or(QUuid());
}

} // namespace

KnowledgeLibraryState::KnowledgeLibraryState(QObject *parent)
    : QObject(parent)
{
}

void KnowledgeLibraryState::setStore(KnowledgeStore *store)
{
    // Returning here keeps the connections below from being made twice, which would deliver each
    // signal double.
    if (m_store == store) return;
    if (m_store) disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        // isIndexingChanged stands in both lists: canRepair, canImportPack and canDownload depend
        // on it, and so does the wait for a result.
        for (auto signal : {&KnowledgeStore::documentsChanged, &KnowledgeStore::overridesChanged,
                            &KnowledgeStore::chunksChanged, &KnowledgeStore::isIndexingChanged})
            connect(m_store, signal, this, &KnowledgeLibraryState::libraryChanged);
        for (auto signal : {&KnowledgeStore::lastImportMessageChanged, &KnowledgeStore::importProgressChanged,
                            &KnowledgeStore::isIndexingChanged})
            connect(m_store, signal, this, &KnowledgeLibraryState::storeActivityChanged);
    }
    emit storeChanged();
    // Sent for a null store too, so that the rows and counts are read again and come out empty.
    emit libraryChanged();
}

void KnowledgeLibraryState::setSettings(SettingsStore *settings)
{
    if (m_settings == settings) return;
    if (m_settings) disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings) connect(m_settings, &SettingsStore::easyModeChanged, this, &KnowledgeLibraryState::settingsChanged);
    emit settingsChanged();
}

void KnowledgeLibraryState::setAuth(AuthService *auth)
{
    if (m_auth == auth) return;
    if (m_auth) disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (m_auth) connect(m_auth, &AuthService::isAuthenticatedChanged, this, &KnowledgeLibraryState::authChanged);
    emit authChanged();
}

QStringList KnowledgeLibraryState::categoryLabels() const
{
    QStringList labels;
    for (KnowledgeCategory category : KnowledgeCategories::all())
        labels << KnowledgeCategories::label(category);
    return labels;
}

// The index counts in the order of KnowledgeCategories::all(), the same order in which
// categoryLabels lists the labels. An index outside it, such as the -1 of a list with no
// selection, leaves the category as it was.
void KnowledgeLibraryState::setImportCategoryIndex(int index)
{
    const QList<KnowledgeCategory> all = KnowledgeCategories::all();
    if (index < 0 || index >= all.size() || all.at(index) == m_importCategory) return;
    m_importCategory = all.at(index);
    emit fieldsChanged();
}

void KnowledgeLibraryState::setImportURLString(const QString &text)
{
    if (text == m_importURLString) return;
    m_importURLString = text;
    emit fieldsChanged();
    emit libraryChanged(); // canDownload
}

void KnowledgeLibraryState::setOverrideQuestion(const QString &text)
{
    if (text == m_overrideQuestion) return;
    m_overrideQuestion = text;
    emit fieldsChanged();
}

void KnowledgeLibraryState::setOverrideAnswer(const QString &text)
{
    if (text == m_overrideAnswer) return;
    m_overrideAnswer = text;
    emit fieldsChanged();
}

// The id goes out as text because removeDocument takes it back in that form.
QVariantList KnowledgeLibraryState::documentRows() const
{
    QVariantList rows;
    if (!m_store) return rows;
    for (const KnowledgeDocument &document : m_store->documents())
        rows.append(QVariantMap{{"id", JsonCoding::uuidText(document.id)},
                                {"name", document.name},
                                {"label", KnowledgeCategories::label(document.category)}});
    return rows;
}

QVariantList KnowledgeLibraryState::overrideRows() const
{
    QVariantList rows;
    if (!m_store) return rows;
    for (const SavedAnswerOverride &entry : m_store->overrides())
        rows.append(QVariantMap{{"id", JsonCoding::uuidText(entry.id)},
                                {"question", entry.triggerQuestion},
                                {"answer", entry.customAnswer}});
    return rows;
}

QString KnowledgeLibraryState::countLine() const
{
    const qsizetype documents = m_store ? m_store->documents().size() : 0;
    const qsizetype answers = m_store ? m_store->overrides().size() : 0;
    return QStringLiteral("%1 document(s) · %2 custom answer(s)").arg(documents).arg(answers);
}

bool KnowledgeLibraryState::canClear() const
{
    return m_store && (!m_store->documents().isEmpty() || !m_store->overrides().isEmpty());
}

bool KnowledgeLibraryState::showsRepair() const
{
    // Does not depend on isIndexing, whereas canRepair does: while the store is indexing, the
    // repair can be shown yet not be available.
    return m_store && m_store->needsIndexRepair();
}

bool KnowledgeLibraryState::canRepair() const
{
    return m_store && !m_store->isIndexing();
}

bool KnowledgeLibraryState::canImportPack() const
{
    return m_store && !m_store->isIndexing();
}

bool KnowledgeLibraryState::canDownload() const
{
    // Line breaks are trimmed here as well, so a field holding only a pasted line break does not
    // count as an address. Whether the text is a usable address is left to the store.
    return m_store && !m_store->isIndexing() &&
           !Text::trimmed(m_importURLString, Text::Trim::whitespacesAndNewlines).isEmpty();
}

bool KnowledgeLibraryState::canSaveOverride() const
{
    // Does not ask whether there is a store; saveOverride checks that itself.
    return hasTextBesidesSpaces(m_overrideQuestion) && hasTextBesidesSpaces(m_overrideAnswer);
}

bool KnowledgeLibraryState::showsSearchSettingsSection() const
{
    // With no settings the section stays hidden, just as in easy mode.
    return m_settings && !m_settings->easyMode();
}

bool KnowledgeLibraryState::showsCloudSection() const
{
    return m_auth && m_auth->isAuthenticated();
}

// Only asks for files through the signal; the chosen ones come in through importFiles, which does
// not compare them with this filter.
void KnowledgeLibraryState::addDocuments()
{
    emit documentsWanted(QStringLiteral("Add resume, interview guides, or notes (PDF, TXT, MD)"),
                         {QStringLiteral("Documents (*.pdf *.txt *.text *.md *.markdown)")});
}

void KnowledgeLibraryState::importFiles(const QList<QUrl> &files)
{
    if (!m_store || files.isEmpty()) return; // cancelled: nothing changes
    QStringList paths;
    for (const QUrl &file : files)
        paths << file.toLocalFile();
    m_store->importURLs(paths, m_importCategory);
    awaitResult();
}

void KnowledgeLibraryState::repair()
{
    // Checked again because the call can come after the state the view last saw has changed.
    // needsIndexRepair is not asked, so a repair also runs when none is due.
    if (!m_store || !canRepair()) return;
    m_store->reindexEmbeddings();
    awaitResult();
}

// No signals are connected here: the outcome of a pack import is watched through the store alone.
void KnowledgeLibraryState::setPackImporter(InterviewPackImporter *importer)
{
    if (m_packImporter == importer) return;
    m_packImporter = importer;
    emit packImporterChanged();
}

void KnowledgeLibraryState::importInterviewPack()
{
    if (!canImportPack() || !m_packImporter) return;
    m_packImporter->importInterviewPack();
    awaitResult();
}

void KnowledgeLibraryState::download()
{
    // The field keeps its text: a mistyped address can be corrected and tried again.
    if (!m_store || !canDownload()) return;
    m_store->importFromWebURL(m_importURLString, m_importCategory);
    awaitResult();
}

void KnowledgeLibraryState::awaitResult()
{
    // After the call: one refused at once (a mistyped address) has its line already.
    m_awaitsResult = true;
    // A call refused at once may have sent its signals before the flag above was set. Without this
    // direct call no further signal might come, and the wait would not end.
    storeActivityChanged();
}

void KnowledgeLibraryState::storeActivityChanged()
{
    // Looked at once the store's turn is over: an operation ends by clearing its flags and writing its line in
    // either order, and a refusal may repeat the line already shown (then only the flags change).
    if (!m_awaitsResult || m_resultCheckQueued) return;
    // Several signals in one turn of the event loop lead to a single check: the first queues it,
    // the rest return above.
    m_resultCheckQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the early return below. Otherwise a check that found the store still
            // busy would block all later ones, and the result would never be announced.
            m_resultCheckQueued = false;
            if (!m_awaitsResult || !m_store || m_store->isIndexing() || m_store->importing() ||
                m_store->lastImportMessage().isEmpty())
                return;
            // Cleared before the signal, so a handler that starts the next command can set it
            // again without its wait being wiped out.
            m_awaitsResult = false;
            emit resultArrived();
        },
        Qt::QueuedConnection);
}

void KnowledgeLibraryState::cancelImport()
{
    // The wait for a result is left in place, so the line the store shows once the run has stopped
    // still brings resultArrived.
    if (m_store) m_store->cancelImport();
}

void KnowledgeLibraryState::removeDocument(const QString &id)
{
    if (m_store) m_store->removeDocument(idFrom(id));
}

void KnowledgeLibraryState::saveOverride()
{
    if (!m_store || !canSaveOverride()) return;
    m_store->addOverride(m_overrideQuestion, m_overrideAnswer);
    // Emptied whatever the store did: a refusal is explained in the status line.
    m_overrideQuestion.clear();
    m_overrideAnswer.clear();
    // The fields were cleared directly, not through their setters, so the change has to be
    // announced here, once for both.
    emit fieldsChanged();
}

void KnowledgeLibraryState::removeOverride(const QString &id)
{
    if (m_store) m_store->removeOverride(idFrom(id));
}

void KnowledgeLibraryState::clearAll()
{
    // Does not wait for a result, so clearing alone brings no resultArrived; the view follows the
    // store's change signals instead.
    if (m_store && canClear()) m_store->clearAll();
}
