/*
 * Starts a library upload whenever the store signals for one, if the settings and the session
 * allow it. The constructor wires the signal to uploadIfAllowed, which hands the store's documents
 * and chunk sources to the client and only logs a failure's kind.
 */
#include "knowledge/CloudKnowledgeUploader.h"

#include "account/AuthService.h"
#include "knowledge/CloudKnowledgeClient.h"
#include "knowledge/KnowledgeStore.h"
#include "settings/SettingsStore.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcCloudKnowledge, "com.quillet.app.knowledge")
}

CloudKnowledgeUploader::CloudKnowledgeUploader(KnowledgeStore &store, CloudKnowledgeClient &client, AuthService &auth,
                                               SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_store(&store)
    , m_client(client)
    , m_auth(&auth)
    , m_settings(&settings)
{
    // The returned task is dropped: a QCoro task starts running at once and needs nobody to await
    // it.
    connect(&store, &KnowledgeStore::cloudSyncRequested, this, [this] { uploadIfAllowed(); });
}

QCoro::Task<> CloudKnowledgeUploader::uploadIfAllowed()
{
    if (!m_store || !m_auth || !m_settings) co_return;
    if (!m_settings->useCloudKnowledge() || !m_auth->isAuthenticated()) co_return;
    QPointer self(this);
    const auto answer = co_await m_client.syncLibrary(m_store->usableDocuments(), m_store->chunkSources());
    // This object may have been destroyed during the upload.
    if (!self) co_return;
    if (!answer) qCInfo(lcCloudKnowledge) << "library upload failed, kind" << int(answer.error().kind);
}
