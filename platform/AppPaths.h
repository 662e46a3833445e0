#pragma once

#include <QString>

// Where the app keeps the user's files, following the XDG base directories (support/ProgramFiles.h has where
// its own files are).
namespace AppPaths {

QString configDir();   // $XDG_CONFIG_HOME/Quillet: the user defaults
QString dataBaseDir(); // $XDG_DATA_HOME: holds the application folder
QString appDataDir();  // $XDG_DATA_HOME/Quillet: records, knowledge, mode files
QString runtimeDir();  // $XDG_RUNTIME_DIR (user-only), for the single-instance socket
QString cacheDir();    // $XDG_CACHE_HOME/Quillet: files the app can make again

} // namespace AppPaths
