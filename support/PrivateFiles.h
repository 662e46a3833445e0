#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

// What Quillet writes about the user is readable by the user alone: files 0600, their folders 0700,
// whatever the process umask says.
namespace PrivateFiles {

enum class Narrow { createdAndTarget, createdOnly };
// Why a folder could not be made or made private: the step, the folder it failed on (the one asked for or a
// missing parent), the system's words and its error number.
struct FolderError {
    enum class Step { create, narrow } step;
    QString path;
    QString reason;
    int code = 0;
};
// Creates `path` with any missing parents; the folders created become 0700, and so does `path` itself
// unless `narrow` is createdOnly (a folder of the user's own, such as Downloads, keeps its mode).
std::expected<void, FolderError> makeFolderOrSayWhy(const QString &path, Narrow narrow = Narrow::createdAndTarget);
bool makeFolder(const QString &path, Narrow narrow = Narrow::createdAndTarget);

// When `folder` cannot exist because a file stands where it or one of its parents belongs, that file's
// path; otherwise nothing (the folder exists, or could be made).
std::optional<QString> fileInTheWay(const QString &folder);

// Writes `data` as a new 0600 file in `folder` named `stem` + `extension` (with its dot), or, when that
// name is taken, `stem` + " (1)" + `extension`, " (2)", and so on; an existing file is never replaced. No
// partly written file ever carries the final name, except after a crash during the write into a folder
// whose file system has no hard links (FAT, exFAT, some network mounts). The path written, or the reason
// it failed.
std::expected<QString, QString> writeUnderFreeName(const QString &folder, const QString &stem, const QString &extension,
                                                   const QByteArray &data);

// Replaces the file at `path` with `data`, durably, or leaves the old file as it was and says why. The
// content goes to a 0600 file beside it first, every write checked, synced and its size verified; only then
// does it take the final name, and the folder is synced after the rename. An existing file that was wider
// is replaced by a private one. Once this returns, the file holds `data` even after a power cut. Anything but a
// regular file (or a link to one) at `path` is left as it is, and named in the reason. When it fails, errno
// tells why, as the text does.
std::expected<void, QString> replace(const QString &path, const QByteArray &data);

// Writes `data` in full to `fd` through FileSystemCalls; false with errno set when it could not.
bool writeAll(int fd, const QByteArray &data);
// Syncs the folder at `path`, so that a name created, renamed or removed in it lasts; false with errno set.
bool syncFolder(const QString &path);

} // namespace PrivateFiles
