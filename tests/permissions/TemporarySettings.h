#pragma once

#include "FakeSecretStore.h"
#include "platform/UserDefaults.h"
#include "settings/APIKeysStorage.h"
#include "settings/KeychainStorage.h"
#include "settings/SettingsStore.h"

#include <QTemporaryDir>

// A settings store over a defaults file in a temporary folder, its secrets in memory.
struct TemporarySettings {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.json")};
    FakeSecretStore secrets;
    KeychainStorage keychain{secrets, defaults};
    APIKeysStorage apiKeys{keychain, defaults};
    SettingsStore settings{defaults, apiKeys};
};
