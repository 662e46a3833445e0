#pragma once

#include <QString>

class KeychainStorage;
class UserDefaults;

// Carries data written under the app's former name forward at every launch, before anything reads it:
// user-defaults keys, secret-store services and the application folder. Failures are skipped silently;
// there is no marker, so the next launch simply finds less to do.
namespace LegacyBrandMigration {

void run(UserDefaults &defaults, KeychainStorage &keychain, const QString &dataBaseDir);

void migrateDefaults(UserDefaults &defaults);
// Moves <base>/tarvole to <base>/Quillet, or merges it in item by item when that exists (current items win).
void migrateSupportFolder(const QString &dataBaseDir);

} // namespace LegacyBrandMigration
