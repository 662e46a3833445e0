/*
 * Moves the listed service keys out of the plain user defaults into the secret store, then answers
 * lookups from there. Each load() runs the migration first, so a caller need not start it, and a
 * marker in the defaults turns later runs into a single check.
 */
#include "settings/APIKeysStorage.h"

#include "platform/UserDefaults.h"
#include "settings/KeychainStorage.h"
#include "support/Logging.h"

namespace {
const QString migratedMarker = QStringLiteral("com.quillet.apikeys.migratedToKeychain");
const QString legacyKeyPrefix = QStringLiteral("com.quillet.apikey.");
} // namespace

const QStringList APIKeysStorage::accounts = {QStringLiteral("gemini_api_key"), QStringLiteral("openai_api_key"),
                                              QStringLiteral("claude_api_key"), QStringLiteral("tavily_api_key"),
                                              QStringLiteral("github_token")};

APIKeysStorage::APIKeysStorage(KeychainStorage &keychain, UserDefaults &defaults)
    : m_keychain(keychain)
    , m_defaults(defaults)
{
}

std::optional<QString> APIKeysStorage::load(const QString &account)
{
    migrateFromUserDefaultsIfNeeded();
    return m_keychain.load(account);
}

void APIKeysStorage::migrateFromUserDefaultsIfNeeded()
{
    if (m_defaults.plainBool(migratedMarker)) return;
    bool allMoved = true;
    // Each account is settled on its own, so one failed save does not hold back the others. A
    // blank entry is deleted without a save, since save() refuses blank text and would keep the
    // migration unfinished.
    for (const QString &account : accounts) {
        const QString key = legacyKeyPrefix + account;
        const auto stored = m_defaults.stringValue(key);
        if (!stored) continue;
        if (stored->trimmed().isEmpty()) {
            m_defaults.remove(key);
        } else if (m_keychain.save(*stored, account)) {
            m_defaults.remove(key);
        } else {
            // A key must not stay in the clear for good, nor be lost: try again at the next lookup.
            qCWarning(lcKeychain) << "could not move a service key into the secret store; will retry";
            allMoved = false;
        }
    }
    // A retry meets just the entries still in the defaults.
    if (allMoved) m_defaults.setValue(migratedMarker, true);
}
