/*
 * Builds the folders of a private XDG home and points the process at them. Constructing the object
 * only creates folders; the environment changes when apply() is called, so that must come before
 * code that reads these variables. The file helpers serve apply() and the tests alike.
 */
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TestEnvironment::TestEnvironment()
{
    for (const QString &folder : {configHome(), dataHome(), runtimeDir()})
        QDir().mkpath(folder);
    // The XDG specification demands that the runtime folder be accessible to its owner alone.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestEnvironment::apply() const
{
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
    writeFile(configHome() + QStringLiteral("/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"" + documentsDir().toUtf8() +
                                                                    "\"\nXDG_DOWNLOAD_DIR=\"" +
                                                                    downloadsDir().toUtf8() + "\"\n");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, just like an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString screenshotPath(const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}
