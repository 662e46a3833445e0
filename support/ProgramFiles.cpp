/*
 * Finds the running program's data and library files from where its executable lies. dataFile()
 * and libraryFile() both go through underRoot(), which asks root() once and keeps the answer for
 * the rest of the process. root() tries the installed layout first, then climbs towards the file
 * system's top looking for a build tree.
 */
#include "support/ProgramFiles.h"

#include <QDir>
#include <QFileInfo>

namespace ProgramFiles {

namespace {

QString underRoot(const QString &folder, const QString &name)
{
    // Worked out at the first call, so later calls touch no disk; finding none is remembered too.
    static const std::optional<QString> found = root(executablePath());
    return found ? QStringLiteral("%1/%2/%3").arg(*found, folder, name) : QString();
}

} // namespace

QString executablePath()
{
    // Also before (or without) an application object, unlike QCoreApplication::applicationFilePath().
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

std::optional<QString> installPrefix(const QString &executable)
{
    const QDir bin = QFileInfo(executable).absoluteDir();
    if (bin.dirName() != QLatin1String("bin")) return std::nullopt;
    // The parent of bin: /usr/bin/app gives /usr.
    const QString prefix = QFileInfo(bin.absolutePath()).absolutePath();
    // A folder named bin proves nothing alone; the data folder beside it must exist too.
    if (!QFileInfo(prefix + QStringLiteral("/share/quillet")).isDir()) return std::nullopt;
    return prefix;
}

std::optional<QString> root(const QString &executable)
{
    if (auto prefix = installPrefix(executable)) return prefix;
    for (QDir dir = QFileInfo(executable).absoluteDir();;) {
        if (dir.exists(QStringLiteral("CMakeCache.txt"))) return dir.absolutePath();
        // At the top folder cdUp() fails, which ends the loop.
        if (!dir.cdUp()) return std::nullopt;
    }
}

QString dataFile(const QString &name)
{
    return underRoot(QStringLiteral("share/quillet"), name);
}

QString libraryFile(const QString &name)
{
    return underRoot(QStringLiteral("lib/quillet"), name);
}

} // namespace ProgramFiles
