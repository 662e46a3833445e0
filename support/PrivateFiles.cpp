#include "support/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace PrivateFiles {

namespace {

constexpr QFileDevice::Permissions folderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions filePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

bool makeFolder(const QString &path)
{
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Only what we create is narrowed, plus the folder asked for: the user's own parents stay as they are.
    QStringList created{folder};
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

} // namespace PrivateFiles
