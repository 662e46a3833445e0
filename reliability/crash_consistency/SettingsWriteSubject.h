#pragma once

#include "CrashSubject.h"

#include <memory>

class UserDefaults;
class SettingsStore;
class KeychainStorage;
class APIKeysStorage;
class SecretStore;

// Settings writes through the settings store into the user defaults file: version n is the answer
// preferences text "Save n" followed by a few kilobytes of the user's own words.
class SettingsWriteSubject final : public CrashSubject {
public:
    SettingsWriteSubject();
    ~SettingsWriteSubject() override;

    Reading open(const QString &folder) override;
    bool save(qint64 sequence) override;
    Reading read(const QString &folder) override;

private:
    struct Stores;
    std::unique_ptr<Stores> m_stores;
};
