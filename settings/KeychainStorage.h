#pragma once

#include <QString>

class SecretStore;

// All access to the app's secrets: the cloud session record, the user's own service keys and the
// interview storage key, plus the moves of secrets left by earlier versions.
class KeychainStorage {
public:
    static inline const QString sessionService = QStringLiteral("com.quillet.app.session.v2");
    static inline const QString secretsService = QStringLiteral("com.quillet.app.secrets.v2");

    explicit KeychainStorage(SecretStore &store);

    // Moves the items of the services of the app's former name to the current services; an item the
    // current service already holds keeps the current value.
    void migrateRebrandedServices();

private:
    SecretStore &m_store;
};
