/*
 * Collects the keys of the platform plugins found in a list of folders. Each file's embedded
 * description is read, files of another kind are dropped by their interface name, and the
 * remaining keys are merged into one sorted list.
 */
#include "platform/PlatformPluginCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

#include <algorithm>

namespace PlatformPluginCatalog {

QByteArrayList installed(const QByteArray &pluginFolder)
{
    QStringList folders;
    for (const QString &folder : QCoreApplication::libraryPaths())
        folders.append(folder + QStringLiteral("/platforms"));
    if (!pluginFolder.isEmpty()) folders.append(QString::fromLocal8Bit(pluginFolder));
    // Whatever its version: a folder named in the environment may hold other files.
    static const QString platformInterface =
        QStringLiteral("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface");
    QByteArrayList names;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QString &file : dir.entryList(QDir::Files)) {
            const QJsonObject description = QPluginLoader(dir.filePath(file)).metaData();
            // A file that is no Qt plugin has an empty description and drops out here too.
            if (!description.value(QLatin1String("IID")).toString().startsWith(platformInterface)) continue;
            // One plugin may carry several keys, and the same key may turn up in several folders;
            // it is kept once.
            for (const QJsonValue key : description.value(QLatin1String("MetaData")).toObject().value("Keys").toArray())
                if (const QByteArray name = key.toString().toLower().toUtf8(); !name.isEmpty() && !names.contains(name))
                    names.append(name);
        }
    }
    std::ranges::sort(names);
    return names;
}

} // namespace PlatformPluginCatalog
