#pragma once

#include <QString>

#include <optional>

// Where the app keeps the user's files, following the XDG base directories, and where its own files are.
namespace AppPaths {

QString configDir();   // $XDG_CONFIG_HOME/Quillet: the user defaults
QString dataBaseDir(); // $XDG_DATA_HOME: holds the application folder
QString appDataDir();  // $XDG_DATA_HOME/Quillet: records, knowledge, mode files
QString runtimeDir();  // $XDG_RUNTIME_DIR (user-only), for the single-instance socket
QString cacheDir();    // $XDG_CACHE_HOME/Quillet: files the app can make again

// The running program, symbolic links resolved.
QString executablePath();
// An installed program (a package, or `cmake --install`) runs from <prefix>/bin beside its data in
// <prefix>/share/quillet and its private libraries in <prefix>/lib/quillet, which its RUNPATH names. The
// prefix when `executable` lies in such a layout; none for a program run where its build put it.
std::optional<QString> installPrefix(const QString &executable);
// The data the program reads from disk (the voice model): <prefix>/share/quillet when installed, else the
// build tree's copy.
QString programDataDir();

} // namespace AppPaths
