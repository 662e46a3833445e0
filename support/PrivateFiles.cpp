#include "support/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace PrivateFiles {

namespace {

constexpr QFileDevice::Permissions folderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions filePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

bool makeFolder(const QString &path, Narrow narrow)
{
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Only what we create is narrowed, plus the folder asked for: the user's own parents stay as they are.
    QStringList created;
    if (narrow == Narrow::createdAndTarget || !QFileInfo::exists(folder)) created.append(folder);
    for (QString missing = QFileInfo(folder).path();
         !QFileInfo::exists(missing) && missing != QFileInfo(missing).path(); missing = QFileInfo(missing).path())
        created.append(missing);
    if (!QDir().mkpath(folder)) return false;
    bool narrowed = true;
    for (const QString &each : created)
        narrowed = QFile::setPermissions(each, folderPermissions) && narrowed;
    return narrowed;
}

bool write(QSaveFile &file, const QByteArray &data)
{
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!file.setPermissions(filePermissions) || file.write(data) != data.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

std::expected<QString, QString> writeUnderFreeName(const QString &folder, const QString &stem, const QString &extension,
                                                   const QByteArray &data)
{
    // The content is written and flushed under a temporary name first; link() then gives it the final
    // name only when that name is free, in one step, so a taken name is never overwritten.
    QTemporaryFile temporary(folder + QStringLiteral("/.") + stem + QStringLiteral(".XXXXXX"));
    if (!temporary.open()) return std::unexpected(temporary.errorString());
    if (!temporary.setPermissions(filePermissions) || temporary.write(data) != data.size() || !temporary.flush() ||
        ::fsync(temporary.handle()) != 0)
        return std::unexpected(temporary.errorString());
    const QByteArray from = QFile::encodeName(temporary.fileName());
    for (int attempt = 0;; ++attempt) {
        const QString name =
            attempt == 0 ? stem + extension
                         : stem + QStringLiteral(" (") + QString::number(attempt) + QStringLiteral(")") + extension;
        const QString path = folder + QLatin1Char('/') + name;
        if (::link(from.constData(), QFile::encodeName(path).constData()) == 0) return path;
        if (errno != EEXIST) return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    }
}

} // namespace PrivateFiles
