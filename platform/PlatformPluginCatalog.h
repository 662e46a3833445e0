#pragma once

#include <QByteArrayList>

// The platform plugins Qt can pick from here, by the names -platform takes (in lower case, sorted): those in the
// "platforms" folder of each of Qt's plugin folders, and those in `pluginFolder` itself (-platformpluginpath or
// QT_QPA_PLATFORM_PLUGIN_PATH). Only the plugins' descriptions are read: none is loaded.
namespace PlatformPluginCatalog {

QByteArrayList installed(const QByteArray &pluginFolder);

} // namespace PlatformPluginCatalog
