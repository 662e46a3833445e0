#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

// What Quillet writes about the user is readable by the user alone: files 0600, their folders 0700,
// whatever the process umask says.
namespace PrivateFiles {

// Creates `path` with any missing parents; the folders created and `path` itself become 0700.
bool makeFolder(const QString &path);

// Opens `file`, writes `data` and commits it. The file is 0600 before it takes its final name, so no
// other user can ever read it; an existing file that was wider is replaced by a private one.
bool write(QSaveFile &file, const QByteArray &data);

} // namespace PrivateFiles
