/*
 * Builds per-user folder paths from Qt's generic locations, which leave out the application and
 * organisation names, so the app's own folder is appended by hand.
 */
#include "platform/AppPaths.h"

#include <QStandardPaths>

namespace AppPaths {

QString configDir()
{
    // With XDG_CONFIG_HOME unset this gives ~/.config/Quillet.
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

} // namespace AppPaths
