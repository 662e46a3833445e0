/*
 * Backs a page section with the cloud copy's counts, a manual upload and a switch stored in the
 * settings. Both kinds of request follow one path: check that none is running, set busy, await the
 * client, write the status line, clear busy. The busy flag is what keeps them from overlapping, so
 * it is set before the first suspension. Changes in the session, settings and store are passed on
 * as this object's own signals, since those properties are computed on each read.
 */
#include "knowledge/CloudLibrarySectionState.h"

#include "account/AuthService.h"
#include "knowledge/CloudKnowledgeClient.h"
#include "knowledge/KnowledgeStore.h"
#include "settings/SettingsStore.h"

#include <QJSEngine>

namespace {
CloudLibrarySectionState *sharedState = nullptr;
}

CloudLibrarySectionState::CloudLibrarySectionState(CloudKnowledgeClient &client, KnowledgeStore &store,
                                                   AuthService &auth, SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_store(&store)
    , m_auth(&auth)
    , m_settings(&settings)
{
    // The first instance stays the shared one; a later one works but is not handed out.
    if (!sharedState) sharedState = this;
    connect(&auth, &AuthService::isAuthenticatedChanged, this, &CloudLibrarySectionState::shownChanged);
    connect(&settings, &SettingsStore::useCloudKnowledgeChanged, this,
            &CloudLibrarySectionState::syncDocumentsToCloudChanged);
    // syncEnabled is computed from several sources, so each needs its own trigger: cloud answers
    // and the chunk count here, the busy flag in setBusy.
    connect(&settings, &SettingsStore::useCloudAssistChanged, this, &CloudLibrarySectionState::syncEnabledChanged);
    connect(&store, &KnowledgeStore::chunksChanged, this, &CloudLibrarySectionState::syncEnabledChanged);
}

CloudLibrarySectionState::~CloudLibrarySectionState()
{
    // Nobody is left to show the counts, so the request is cancelled.
    if (m_appearance) m_appearance->cancel();
    if (sharedState == this) sharedState = nullptr;
}

CloudLibrarySectionState *CloudLibrarySectionState::shared()
{
    return sharedState;
}

CloudLibrarySectionState *CloudLibrarySectionState::create(QQmlEngine *, QJSEngine *)
{
    // The application owns this object; without this the QML engine would take ownership of the
    // singleton and could delete it.
    if (sharedState) QJSEngine::setObjectOwnership(sharedState, QJSEngine::CppOwnership);
    return sharedState;
}

bool CloudLibrarySectionState::shown() const
{
    return m_auth && m_auth->isAuthenticated();
}

bool CloudLibrarySectionState::syncDocumentsToCloud() const
{
    return m_settings && m_settings->useCloudKnowledge();
}

void CloudLibrarySectionState::setSyncDocumentsToCloud(bool on)
{
    if (m_settings) m_settings->setUseCloudKnowledge(on);
}

bool CloudLibrarySectionState::syncEnabled() const
{
    return !m_cloudKBBusy && m_store && m_store->chunkCount() > 0 && m_settings && m_settings->useCloudAssist();
}

QString CloudLibrarySectionState::countsLine(qint64 documents, qint64 chunks)
{
    return QStringLiteral("Cloud: %1 document(s), %2 section(s).").arg(documents).arg(chunks);
}

QString CloudLibrarySectionState::syncedLine(qint64 documents)
{
    return QStringLiteral("Synced %1 document(s) to cloud.").arg(documents);
}

QString CloudLibrarySectionState::countsFailedLine()
{
    return QStringLiteral("Couldn’t load cloud library status.");
}

void CloudLibrarySectionState::appeared()
{
    // A request already running stands for this appearance too.
    if (m_cloudKBBusy) return;
    // Kept as a member so that disappeared can cancel this request. Retries and uploads do not use
    // this token and go on when the section leaves the view.
    m_appearance = std::make_unique<CancelToken>();
    refreshCloudStatsAsync(*m_appearance);
}

void CloudLibrarySectionState::disappeared()
{
    if (!m_appearance) return;
    m_appearance->cancel();
    m_appearance.reset();
}

void CloudLibrarySectionState::refreshCloudStats()
{
    refreshCloudStatsAsync();
}

void CloudLibrarySectionState::syncToCloud()
{
    syncToCloudAsync();
}

QCoro::Task<> CloudLibrarySectionState::refreshCloudStatsAsync(CancelToken token)
{
    // Silent when signed out: the line and the failure flag keep their old values.
    if (m_cloudKBBusy || !shown()) co_return;
    setBusy(true);
    QPointer self(this);
    const auto stats = co_await m_client.fetchStats(token);
    // After the wait this object may be gone, so no member is touched before this check.
    if (!self) co_return;
    // A request cancelled because the section left the view ends like any failure.
    if (stats) {
        setLine(countsLine(stats->documents, stats->chunks));
        setRefreshFailed(false);
    } else {
        setLine(countsFailedLine());
        setRefreshFailed(true);
    }
    // Cleared last, so whoever reacts to the end of busy already finds the new line and failure
    // flag.
    setBusy(false);
}

QCoro::Task<> CloudLibrarySectionState::syncToCloudAsync()
{
    // The same rule that disables the button.
    if (!syncEnabled()) co_return;
    setBusy(true);
    QPointer self(this);
    // No token is passed, so leaving the page does not stop a manual upload.
    const auto answer = co_await m_client.syncLibrary(m_store->usableDocuments(), m_store->chunkSources());
    if (!self) co_return;
    // The number comes from the cloud's answer, not from the local library.
    setLine(answer ? syncedLine(answer->documents) : answer.error().description());
    setBusy(false);
}

void CloudLibrarySectionState::setLine(const QString &line)
{
    if (line == m_cloudKBLine) return;
    m_cloudKBLine = line;
    emit cloudKBLineChanged();
}

void CloudLibrarySectionState::setBusy(bool busy)
{
    if (busy == m_cloudKBBusy) return;
    m_cloudKBBusy = busy;
    emit cloudKBBusyChanged();
    // Busy is one of the inputs of syncEnabled, so the button has to be told as well.
    emit syncEnabledChanged();
}

void CloudLibrarySectionState::setRefreshFailed(bool failed)
{
    if (failed == m_cloudRefreshFailed) return;
    m_cloudRefreshFailed = failed;
    emit cloudRefreshFailedChanged();
}
