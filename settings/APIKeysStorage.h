#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class KeychainStorage;
class UserDefaults;

// The one way to read the keys the user entered for outside services. Earlier versions kept them in the
// user defaults; the first lookup moves them into the secret store.
class APIKeysStorage {
public:
    static const QStringList
        accounts; // "gemini_api_key", "openai_api_key", "claude_api_key", "tavily_api_key", "github_token"

    APIKeysStorage(KeychainStorage &keychain, UserDefaults &defaults);

    std::optional<QString> load(const QString &account);
    void migrateFromUserDefaultsIfNeeded();

private:
    KeychainStorage &m_keychain;
    UserDefaults &m_defaults;
};
