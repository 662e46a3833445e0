/*
 * Reads and writes secrets through the store, keeps the session as one JSON record, and carries
 * items over from older service names. Sign-out keeps that record with an empty token, so the
 * device id outlives the session. The migrations copy first and delete the old item afterwards, so
 * a failure part way leaves the secret in at least one place. Markers in the user defaults record
 * how far the legacy session move has come: a successful move sets the pending marker that
 * purgeLegacyItemsIfPending() waits for.
 */
#include "settings/KeychainStorage.h"

#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/JsonCoding.h"
#include "support/Logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <QCoroFuture>

#include <array>
#include <utility>

namespace {

const QString migratedMarker = QStringLiteral("com.quillet.app.session.v2.migrated");
const QString cleanupPendingMarker = QStringLiteral("com.quillet.app.session.v2.legacyCleanupPending");
const QString cleanupAttemptedMarker = QStringLiteral("com.quillet.app.session.v2.legacyCleanupAttempted");

// Pairs of old and current service names, old first, as migrateRebrandedServices() unpacks them.
const std::array<std::pair<QString, QString>, 2> &preRebrandServices()
{
    static const std::array<std::pair<QString, QString>, 2> pairs = {{
        {QStringLiteral("com.tarvole.app.session.v2"), KeychainStorage::sessionService},
        {QStringLiteral("com.tarvole.app.secrets.v2"), KeychainStorage::secretsService},
    }};
    return pairs;
}

// Rejects invalid bytes instead of replacing them, so a damaged secret counts as missing and is
// not passed on altered. The error flag is meaningful only after the conversion to QString has
// run, hence the order.
std::optional<QString> utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

} // namespace

QByteArray KeychainStorage::Session::encode() const
{
    const QJsonObject object{{"version", version}, {"refreshToken", refreshToken}, {"deviceId", deviceId}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Malformed JSON yields an empty object, which fails the type checks below. The version has to be
// a number, but its value is not compared with anything. An empty token is accepted, because that
// is how a signed-out record looks.
std::optional<KeychainStorage::Session> KeychainStorage::Session::decode(const QByteArray &json)
{
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const QJsonValue version = object.value("version");
    const QJsonValue refreshToken = object.value("refreshToken");
    const QJsonValue deviceId = object.value("deviceId");
    if (!version.isDouble() || !refreshToken.isString() || !deviceId.isString()) return std::nullopt;
    return Session{version.toInt(), refreshToken.toString(), deviceId.toString()};
}

KeychainStorage::KeychainStorage(SecretStore &store, UserDefaults &defaults)
    : m_store(store)
    , m_defaults(defaults)
{
}

KeychainStorage *KeychainStorage::shared()
{
    return s_shared;
}

// Folds "absent" and "could not be read" into one empty result, with a log line for the second.
// Code that has to tell them apart, such as sessionReadState() and the migrations, asks the store
// directly.
std::optional<QByteArray> KeychainStorage::read(const QString &service, const QString &account)
{
    const SecretStore::Read result = m_store.read(service, account);
    if (result.state == SecretStore::ReadState::readFailed)
        qCWarning(lcKeychain) << "keychain read failed service=" << service;
    if (result.state != SecretStore::ReadState::present) return std::nullopt;
    return result.value;
}

// Stores the trimmed text, so " abc " is saved as "abc". Blank input returns false and leaves an
// existing value untouched; it does not delete it.
bool KeychainStorage::save(const QString &value, const QString &account)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) return false;
    return m_store.write(secretsService, account, trimmed.toUtf8());
}

std::optional<QString> KeychainStorage::load(const QString &account)
{
    if (const auto bytes = read(secretsService, account)) {
        if (const auto text = utf8Text(*bytes); text && !text->isEmpty()) return text;
    }
    // The oldest layout: move the value over, deleting the old item only once the copy reads back.
    const SecretStore::Read legacy = m_store.read(legacySecretsService, account);
    if (legacy.state != SecretStore::ReadState::present) return std::nullopt;
    const auto text = utf8Text(legacy.value);
    if (!text || text->isEmpty()) return std::nullopt;
    if (!m_store.write(secretsService, account, legacy.value)) return std::nullopt;
    // A failed read gives no value, which also differs from the expected bytes, so the old item
    // stays in that case too.
    if (read(secretsService, account) != legacy.value) return std::nullopt;
    m_store.remove(legacySecretsService, account);
    return text;
}

// Token and device id are written as one item, so they change together. A blank token is refused
// here; clearSession() writes the signed-out record itself.
bool KeychainStorage::saveSession(const QString &refreshToken, const QString &deviceId)
{
    const QString trimmed = refreshToken.trimmed();
    if (trimmed.isEmpty()) return false;
    return m_store.write(sessionService, sessionAccount, Session{2, trimmed, deviceId}.encode());
}

std::optional<KeychainStorage::Session> KeychainStorage::loadRecord()
{
    const auto bytes = read(sessionService, sessionAccount);
    if (!bytes) return std::nullopt;
    return Session::decode(*bytes);
}

// Unlike loadRecord(), treats a record without a token as no session. Use loadRecord() where the
// device id matters even when signed out.
std::optional<KeychainStorage::Session> KeychainStorage::loadSession()
{
    auto record = loadRecord();
    if (!record || record->refreshToken.isEmpty()) return std::nullopt;
    return record;
}

bool KeychainStorage::updateRefreshToken(const QString &refreshToken)
{
    // Takes the device id from the record even when signed out, so signing in again keeps the same
    // device. Without a readable record a new id is made.
    const auto record = loadRecord();
    return saveSession(refreshToken, record ? record->deviceId : JsonCoding::newUuidText());
}

bool KeychainStorage::clearSession()
{
    const auto record = loadRecord();
    if (record && !record->deviceId.isEmpty())
        return m_store.write(sessionService, sessionAccount, Session{2, QString(), record->deviceId}.encode());
    // A record that cannot be read (a locked keyring) is removed whole, or stays: then the sign-out failed.
    return m_store.remove(sessionService, sessionAccount);
}

// Returns the stored id, or makes one and tries to store it. If the write fails, the next call
// tries again with the same id, so callers see one identity meanwhile.
QString KeychainStorage::deviceID()
{
    const auto record = loadRecord();
    if (record && !record->deviceId.isEmpty()) return record->deviceId;
    if (m_unsavedDeviceId.isEmpty()) m_unsavedDeviceId = JsonCoding::newUuidText();
    // Any token in the record is carried over, so adding a device id does not sign the user out.
    const Session fresh{2, record ? record->refreshToken : QString(), m_unsavedDeviceId};
    // Copied before the member is cleared; after a successful write the record is the source of
    // the id.
    const QString id = m_unsavedDeviceId;
    if (m_store.write(sessionService, sessionAccount, fresh.encode())) m_unsavedDeviceId.clear();
    return id;
}

KeychainStorage::SessionReadState KeychainStorage::sessionReadState()
{
    const SecretStore::Read result = m_store.read(sessionService, sessionAccount);
    switch (result.state) {
    case SecretStore::ReadState::absent:
        return SessionReadState::absent;
    case SecretStore::ReadState::readFailed:
        qCWarning(lcKeychain) << "session probe read failed";
        return SessionReadState::readFailed;
    case SecretStore::ReadState::present:
        break;
    }
    const auto record = Session::decode(result.value);
    // A signed-out or undecodable record counts as absent; readFailed is kept for a store that did
    // not answer.
    return record && !record->refreshToken.isEmpty() ? SessionReadState::present : SessionReadState::absent;
}

QCoro::Task<bool> KeychainStorage::unlock()
{
    // A finished unlock is not reused, whatever its result, so a caller arriving after a refusal
    // asks the store again.
    if (!m_unlocking || m_unlocking->isFinished()) m_unlocking = m_store.unlock();
    const QFuture<bool> unlocking = *m_unlocking; // named before the await (GCC 12)
    co_return co_await unlocking;
}

QCoro::Task<bool> KeychainStorage::recoverInterviewStorageKey()
{
    // A valid key is strict Base64 for exactly 32 bytes, which is 44 characters with padding.
    // Stray characters fail the check instead of being skipped.
    const auto isValidKey = [](const QByteArray &bytes) {
        const auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
        return decoded && decoded.decoded.size() == 32;
    };
    // A readable item settles the answer without a prompt, even when it is not a valid key. No
    // branch here creates a key.
    if (const auto stored = read(secretsService, interviewStorageKeyAccount)) co_return isValidKey(*stored);
    // A locked store reads as a failure: unlocking it (possibly with a prompt) is what recovery means here.
    if (!co_await unlock()) co_return false;
    const auto recovered = read(secretsService, interviewStorageKeyAccount);
    if (!recovered || !isValidKey(*recovered)) co_return false;
    // Success also requires that the key can be written back, not just read.
    co_return m_store.write(secretsService, interviewStorageKeyAccount, *recovered);
}

// Works item by item and keeps no marker, so items left behind are found again on the next call.
void KeychainStorage::migrateRebrandedServices()
{
    for (const auto &[oldService, newService] : preRebrandServices()) {
        const SecretStore::Listing listing = m_store.items(oldService);
        if (!listing.ok) {
            qCInfo(lcKeychain) << "rebrand keychain scan of old service failed";
            continue;
        }
        bool anyWriteFailed = false;
        for (const SecretStore::Item &item : listing.items) {
            if (item.account.isEmpty() || item.value.isEmpty()) continue;
            const SecretStore::Read current = m_store.read(newService, item.account);
            if (current.state == SecretStore::ReadState::readFailed) {
                anyWriteFailed = true; // cannot tell whether the current service holds it: leave it
                continue;
            }
            // A value already under the current service wins: the old one is then dropped without
            // being copied over it.
            if (current.state == SecretStore::ReadState::absent &&
                !m_store.write(newService, item.account, item.value)) {
                anyWriteFailed = true;
                continue;
            }
            m_store.remove(oldService, item.account);
        }
        if (anyWriteFailed) qCCritical(lcKeychain) << "rebrand keychain migration left items under the old service";
    }
}

// Returns requiresSignIn without setting the marker when a step fails, so a later call can try
// again. The marker is set once a session exists, the old token is found missing or unusable, or
// the move has been read back.
KeychainStorage::MigrationOutcome KeychainStorage::migrateLegacySessionIfNeeded()
{
    if (m_defaults.plainBool(migratedMarker)) return MigrationOutcome::notNeeded;
    if (loadSession()) {
        m_defaults.setValue(migratedMarker, true);
        return MigrationOutcome::notNeeded;
    }
    const SecretStore::Read token = m_store.read(legacySecretsService, QStringLiteral("cloud_refresh_token"));
    if (token.state == SecretStore::ReadState::readFailed) {
        qCInfo(lcKeychain) << "legacy session present but would prompt; requiring fresh sign-in";
        return MigrationOutcome::requiresSignIn;
    }
    const auto tokenText = token.state == SecretStore::ReadState::present ? utf8Text(token.value) : std::nullopt;
    if (!tokenText || tokenText->isEmpty()) {
        m_defaults.setValue(migratedMarker, true);
        return MigrationOutcome::notNeeded;
    }
    QString deviceId;
    const SecretStore::Read device = m_store.read(legacySecretsService, QStringLiteral("cloud_device_id"));
    if (device.state == SecretStore::ReadState::present)
        deviceId = utf8Text(device.value).value_or(QString());
    else
        qCInfo(lcKeychain) << "legacy device id unreadable; generating a new one";
    // The token alone is enough to move the session, so a missing device id is replaced instead of
    // ending the migration.
    if (deviceId.isEmpty()) deviceId = JsonCoding::newUuidText();

    if (!saveSession(*tokenText, deviceId)) return MigrationOutcome::requiresSignIn;
    const auto saved = loadSession();
    if (!saved || saved->refreshToken != *tokenText || saved->deviceId != deviceId)
        return MigrationOutcome::requiresSignIn;
    // Set after the read-back check, because the pending marker allows the old items to be
    // deleted.
    m_defaults.setValue(migratedMarker, true);
    m_defaults.setValue(cleanupPendingMarker, true);
    return MigrationOutcome::migrated;
}

void KeychainStorage::purgeLegacyItemsIfPending()
{
    if (!m_defaults.plainBool(cleanupPendingMarker) || m_defaults.plainBool(cleanupAttemptedMarker)) return;
    // Set before the removals, so this pass is tried once even if it is cut short or some items
    // cannot be removed.
    m_defaults.setValue(cleanupAttemptedMarker, true);
    bool anyFailed = false;
    for (const char *account : {"cloud_access_token", "cloud_refresh_token", "cloud_access_expires", "cloud_user_id",
                                "cloud_user_email", "cloud_user_name", "cloud_device_id", "refresh_token"}) {
        // One failure does not stop the loop; the remaining items are still tried.
        if (!m_store.remove(legacySecretsService, QString::fromLatin1(account))) anyFailed = true;
    }
    if (anyFailed) {
        qCInfo(lcKeychain)
            << "some legacy keychain items could not be removed without interaction; leaving them in place";
        return;
    }
    m_defaults.remove(cleanupPendingMarker);
}
