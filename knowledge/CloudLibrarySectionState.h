#pragma once

#include "support/CancelToken.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

class AuthService;
class CloudKnowledgeClient;
class KnowledgeStore;
class QJSEngine;
class QQmlEngine;
class SettingsStore;

// The "Cloud library" section of the library page: the switch for uploads after imports, "Sync now", the
// retry of a failed count request and the status line with the cloud copy's counts or the last upload's
// outcome. Only one request started here runs at a time. The section shows while the user is signed in.
class CloudLibrarySectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool syncDocumentsToCloud READ syncDocumentsToCloud WRITE setSyncDocumentsToCloud NOTIFY
                   syncDocumentsToCloudChanged)
    Q_PROPERTY(QString cloudKBLine READ cloudKBLine NOTIFY cloudKBLineChanged)
    Q_PROPERTY(bool cloudKBBusy READ cloudKBBusy NOTIFY cloudKBBusyChanged)
    Q_PROPERTY(bool cloudRefreshFailed READ cloudRefreshFailed NOTIFY cloudRefreshFailedChanged)
    Q_PROPERTY(bool syncEnabled READ syncEnabled NOTIFY syncEnabledChanged)
public:
    CloudLibrarySectionState(CloudKnowledgeClient &client, KnowledgeStore &store, AuthService &auth,
                             SettingsStore &settings, QObject *parent = nullptr);
    ~CloudLibrarySectionState() override;

    // The first section state made (the app's), which QML gets too.
    static CloudLibrarySectionState *shared();
    static CloudLibrarySectionState *create(QQmlEngine *, QJSEngine *);

    bool shown() const;
    bool syncDocumentsToCloud() const;
    void setSyncDocumentsToCloud(bool on);
    QString cloudKBLine() const { return m_cloudKBLine; }
    bool cloudKBBusy() const { return m_cloudKBBusy; }
    bool cloudRefreshFailed() const { return m_cloudRefreshFailed; }
    // "Sync now": not while a request of the section runs, while the library has no chunks, or while cloud
    // answers are off. The switch does not matter: a manual upload works with automatic ones off.
    bool syncEnabled() const;

    // The section came into view (loads the counts) or left it (cancels that request).
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    // "Retry loading status" and "Sync now"; both return at once.
    Q_INVOKABLE void refreshCloudStats();
    Q_INVOKABLE void syncToCloud();

    QCoro::Task<> refreshCloudStatsAsync(CancelToken token = {});
    QCoro::Task<> syncToCloudAsync();

    static QString countsLine(qint64 documents, qint64 chunks);
    static QString syncedLine(qint64 documents);
    static QString countsFailedLine();

signals:
    void shownChanged();
    void syncDocumentsToCloudChanged();
    void cloudKBLineChanged();
    void cloudKBBusyChanged();
    void cloudRefreshFailedChanged();
    void syncEnabledChanged();

private:
    void setLine(const QString &line);
    void setBusy(bool busy);
    void setRefreshFailed(bool failed);

    CloudKnowledgeClient &m_client;
    QPointer<KnowledgeStore> m_store;
    QPointer<AuthService> m_auth;
    QPointer<SettingsStore> m_settings;
    QString m_cloudKBLine;
    bool m_cloudKBBusy = false;
    bool m_cloudRefreshFailed = false;
    std::unique_ptr<CancelToken> m_appearance; // the count request the section's appearance started
};
