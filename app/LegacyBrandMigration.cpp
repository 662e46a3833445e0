/*
 * Carries settings and files from the former name over to the current one. Defaults keys are
 * renamed by prefix, the keychain does its own part through KeychainStorage, and the support
 * folder is renamed whole or merged recursively. Where both names hold a value or an item, the
 * current one is kept. A second run continues with whatever legacy data the first left.
 */
#include "app/LegacyBrandMigration.h"

#include "platform/UserDefaults.h"
#include "settings/KeychainStorage.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString legacyPrefix = QStringLiteral("com.tarvole.");
const QString currentPrefix = QStringLiteral("com.quillet.");

// An empty list can mean an empty folder or one that can't be read, so ok tells the two apart.
QStringList entryNames(const QDir &folder, bool *ok)
{
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    *ok = folder.exists() && QFileInfo(folder.path()).isReadable();
    return names;
}

void merge(const QString &source, const QString &destination)
{
    bool ok = false;
    const QStringList names = entryNames(QDir(source), &ok);
    if (!ok) return;
    for (const QString &name : names) {
        const QString sourceItem = source + QLatin1Char('/') + name;
        const QString destinationItem = destination + QLatin1Char('/') + name;
        const QFileInfo sourceInfo(sourceItem);
        const QFileInfo destinationInfo(destinationItem);
        // exists() follows links and is false for a dangling one, so isSymLink() is asked too; the
        // name is then still taken.
        if (!destinationInfo.exists() && !destinationInfo.isSymLink()) {
            QDir().rename(sourceItem, destinationItem);
        } else if (sourceInfo.isDir() && !sourceInfo.isSymLink() && destinationInfo.isDir() &&
                   !destinationInfo.isSymLink()) {
            merge(sourceItem, destinationItem);
        }
        // Otherwise the current item wins and the legacy one stays where it is.
    }
    // Listed again because items may have stayed behind; only a readable, empty folder is removed.
    const QStringList remaining = entryNames(QDir(source), &ok);
    if (ok && remaining.isEmpty()) QDir().rmdir(source);
}

} // namespace

namespace LegacyBrandMigration {

void run(UserDefaults &defaults, KeychainStorage &keychain, const QString &dataBaseDir)
{
    migrateDefaults(defaults);
    keychain.migrateRebrandedServices();
    migrateSupportFolder(dataBaseDir);
}

void migrateDefaults(UserDefaults &defaults)
{
    for (const QString &key : defaults.keys()) {
        if (!key.startsWith(legacyPrefix)) continue;
        // For example, "com.tarvole.theme" loses its 12-character prefix and becomes
        // "com.quillet.theme".
        const QString newKey = currentPrefix + key.mid(legacyPrefix.size());
        if (!defaults.contains(newKey)) defaults.setValue(newKey, defaults.value(key));
        defaults.remove(key);
    }
}

void migrateSupportFolder(const QString &dataBaseDir)
{
    // An empty base would turn the paths below into folders at the filesystem root.
    if (dataBaseDir.isEmpty()) return;
    const QString legacy = dataBaseDir + QStringLiteral("/tarvole");
    const QString current = dataBaseDir + QStringLiteral("/Quillet");
    const QFileInfo legacyInfo(legacy);
    if (!legacyInfo.exists() && !legacyInfo.isSymLink()) return;
    if (QFileInfo::exists(current))
        merge(legacy, current);
    else
        QDir().rename(legacy, current);
}

} // namespace LegacyBrandMigration
