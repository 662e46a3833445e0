#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

class QSaveFile;

// What Quillet writes about the user is readable by the user alone: files 0600, their folders 0700,
// whatever the process umask says.
namespace PrivateFiles {

enum class Narrow { createdAndTarget, createdOnly };
// Creates `path` with any missing parents; the folders created become 0700, and so does `path` itself
// unless `narrow` is createdOnly (a folder of the user's own, such as Downloads, keeps its mode).
bool makeFolder(const QString &path, Narrow narrow = Narrow::createdAndTarget);

// Writes `data` as a new 0600 file in `folder` named `stem` + `extension` (with its dot), or, when that
// name is taken, `stem` + " (1)" + `extension`, " (2)", and so on; an existing file is never replaced and
// no partly written file ever carries the final name. The path written, or the reason it failed.
std::expected<QString, QString> writeUnderFreeName(const QString &folder, const QString &stem, const QString &extension,
                                                   const QByteArray &data);

// Opens `file`, writes `data` and commits it. The file is 0600 before it takes its final name, so no
// other user can ever read it; an existing file that was wider is replaced by a private one.
bool write(QSaveFile &file, const QByteArray &data);

} // namespace PrivateFiles
