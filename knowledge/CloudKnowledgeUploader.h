#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

class AuthService;
class CloudKnowledgeClient;
class KnowledgeStore;
class SettingsStore;

// Uploads the library after every import that asks for it (KnowledgeStore::cloudSyncRequested), only while
// "Sync documents to cloud" is on and the user is signed in. The outcome is dropped: the library and its
// status line never change because of it.
class CloudKnowledgeUploader : public QObject {
    Q_OBJECT
public:
    CloudKnowledgeUploader(KnowledgeStore &store, CloudKnowledgeClient &client, AuthService &auth,
                           SettingsStore &settings, QObject *parent = nullptr);

    QCoro::Task<> uploadIfAllowed();

private:
    QPointer<KnowledgeStore> m_store;
    CloudKnowledgeClient &m_client;
    QPointer<AuthService> m_auth;
    QPointer<SettingsStore> m_settings;
};
