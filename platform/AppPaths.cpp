#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppPaths {

QString configDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quillet");
}

QString dataBaseDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString appDataDir()
{
    return dataBaseDir() + QStringLiteral("/Quillet");
}

QString runtimeDir()
{
    // Qt creates a 0700 fallback folder when XDG_RUNTIME_DIR is unset.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString cacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Quillet");
}

QString executablePath()
{
    // Also before (or without) an application object, unlike QCoreApplication::applicationFilePath().
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

std::optional<QString> installPrefix(const QString &executable)
{
    const QDir bin = QFileInfo(executable).absoluteDir();
    if (bin.dirName() != QLatin1String("bin")) return std::nullopt;
    const QString prefix = QFileInfo(bin.absolutePath()).absolutePath();
    if (!QFileInfo(prefix + QStringLiteral("/share/quillet")).isDir()) return std::nullopt;
    return prefix;
}

QString programDataDir()
{
    static const QString dir = [] {
        if (const auto prefix = installPrefix(executablePath())) return *prefix + QStringLiteral("/share/quillet");
        return QStringLiteral(QUILLET_BUILD_DATA_DIR);
    }();
    return dir;
}

} // namespace AppPaths
