#pragma once

#include <QString>

#include <optional>

// Where the running program's own files are, found from where the program lies, never from a path fixed when it
// was built (a package must not look in the build machine's folders). An installed program (a package, or
// `cmake --install`) runs from <prefix>/bin beside its data in <prefix>/share/quillet and its private libraries
// in <prefix>/lib/quillet, which its RUNPATH names; a program run where its build put it finds the same two
// folders at the top of its build tree.
namespace ProgramFiles {

// The running program, symbolic links resolved.
QString executablePath();

// The prefix when `executable` lies in an installed layout; none for a program anywhere else.
std::optional<QString> installPrefix(const QString &executable);

// The folder that holds share/quillet and lib/quillet for `executable`: its install prefix, else the build tree it
// lies in (the nearest folder above it with a CMakeCache.txt); none when it is in neither.
std::optional<QString> root(const QString &executable);

// A file of the running program's data (share/quillet) or of its private libraries (lib/quillet); empty when
// the program lies neither in an install nor in a build tree.
QString dataFile(const QString &name);
QString libraryFile(const QString &name);

} // namespace ProgramFiles
