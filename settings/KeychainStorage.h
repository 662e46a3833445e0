#pragma once

#include "platform/SecretStore.h"

#include <QFuture>
#include <QString>

#include <QCoroTask>

#include <optional>

class UserDefaults;

// All access to the app's secrets: the cloud session record, the user's own service keys and the
// interview storage key, plus the moves of secrets left by earlier versions. Nothing here throws or
// shows anything; failures are false or absent values plus a log line that never contains a secret.
class KeychainStorage {
public:
    static inline const QString sessionService = QStringLiteral("com.quillet.app.session.v2");
    static inline const QString secretsService = QStringLiteral("com.quillet.app.secrets.v2");
    static inline const QString legacySecretsService = QStringLiteral("com.tarvole.app.secrets");
    static inline const QString sessionAccount = QStringLiteral("cloud_session");
    static inline const QString interviewStorageKeyAccount = QStringLiteral("interview-storage-key-v1");

    struct Session {
        int version = 2;
        QString refreshToken; // empty: signed out, the device id kept
        QString deviceId;

        QByteArray encode() const;
        static std::optional<Session> decode(const QByteArray &json);
        bool operator==(const Session &) const = default;
    };
    enum class SessionReadState { present, absent, readFailed };
    enum class MigrationOutcome { notNeeded, migrated, requiresSignIn };

    KeychainStorage(SecretStore &store, UserDefaults &defaults);

    static KeychainStorage *shared();
    void makeShared() { s_shared = this; }

    bool save(const QString &value, const QString &account);
    std::optional<QString> load(const QString &account);

    bool saveSession(const QString &refreshToken, const QString &deviceId);
    std::optional<Session> loadRecord();
    std::optional<Session> loadSession();
    bool updateRefreshToken(const QString &refreshToken);
    // False when the record stays stored (a locked keyring): the next launch would be signed in again.
    bool clearSession();
    QString deviceID();
    SessionReadState sessionReadState();
    // Unlocks the secret store, which may show the system's prompt and wait for the user as long as they
    // take; the caller's thread keeps running meanwhile. One unlock at a time: a caller arriving while one
    // waits shares it. True once the store is unlocked.
    QCoro::Task<bool> unlock();
    // Brings the interview storage key within reach, unlocking the store if need be (through unlock()).
    QCoro::Task<bool> recoverInterviewStorageKey();
    // Whether a keyring answers and is unlocked; never prompts.
    SecretStore::Availability keyringAvailability() { return m_store.availability(); }

    void migrateRebrandedServices();
    MigrationOutcome migrateLegacySessionIfNeeded();
    void purgeLegacyItemsIfPending();

private:
    std::optional<QByteArray> read(const QString &service, const QString &account);

    SecretStore &m_store;
    UserDefaults &m_defaults;
    QString m_unsavedDeviceId;                // a device id whose write failed: kept so every call returns the same one
    std::optional<QFuture<bool>> m_unlocking; // the unlock the store's prompt waits on
    static inline KeychainStorage *s_shared = nullptr;
};
