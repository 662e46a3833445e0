/*
 * Loads the index of files attached to modes and turns an attachment into a path inside the
 * library folder. The constructor reads the index once; names from it are checked later, when
 * resolvedPath() builds a path from them.
 */
#include "settings/ModeFileStore.h"

#include "platform/AppPaths.h"
#include "support/JsonCoding.h"
#include "support/Logging.h"
#include "support/RegularFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

ModeFileStore *sharedStore = nullptr;

// One path component: not empty, no separator, not "." or "..".
bool isSafeComponent(const QString &name)
{
    // Each part has to name something directly inside its parent folder. A mode id of ".." or a
    // filename like "a/b" would otherwise lead elsewhere.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

ModeFileStore::ModeFileStore(QString libraryFolder, QObject *parent)
    : QObject(parent)
    , m_libraryFolder(std::move(libraryFolder))
{
    // Read only as a regular file of a sensible size: anything else there is left alone, and no mode has files.
    const auto index =
        RegularFile::readWhole(m_libraryFolder + QStringLiteral("/mode-files-index.json"), maxIndexBytes);
    // An index that does not decode leaves the map as it was. A missing file is normal and is not
    // logged.
    if (index)
        m_filesByMode = decodeIndex(*index).value_or(m_filesByMode);
    else if (!index.error().missing())
        qCWarning(lcSettings).noquote() << "the mode files index is not read:" << index.error().description();
    // A store built while another is registered does not replace it.
    if (!sharedStore) sharedStore = this;
}

ModeFileStore *ModeFileStore::shared()
{
    return sharedStore;
}

QString ModeFileStore::defaultLibraryFolder()
{
    return AppPaths::appDataDir() + QStringLiteral("/ModeFiles");
}

// Gives a path only if something exists there at the time of the call; it can be gone by the time
// the caller opens it.
std::optional<QString> ModeFileStore::resolvedPath(const QString &modeId, const ModeFileAttachment &attachment) const
{
    if (!isSafeComponent(modeId) || !isSafeComponent(attachment.storedFilename)) return std::nullopt;
    const QString path = m_libraryFolder + QLatin1Char('/') + modeId + QLatin1Char('/') + attachment.storedFilename;
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path;
}

// Decodes the whole index or nothing: one entry without a valid id, date, name or stored filename
// rejects all modes. An empty object is valid and gives an empty index. Mode ids and filenames are
// taken as they stand, so code that builds paths from them has to go through resolvedPath().
std::optional<QHash<QString, QList<ModeFileAttachment>>> ModeFileStore::decodeIndex(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return std::nullopt;
    QHash<QString, QList<ModeFileAttachment>> index;
    const QJsonObject modes = document.object();
    for (auto it = modes.begin(); it != modes.end(); ++it) {
        if (!it.value().isArray()) return std::nullopt;
        QList<ModeFileAttachment> attachments;
        for (const QJsonValue &value : it.value().toArray()) {
            const QJsonObject entry = value.toObject();
            const auto id = JsonCoding::uuidFromText(entry.value("id").toString());
            const auto addedAt = JsonCoding::referenceDate(entry.value("addedAt"));
            if (!id || !addedAt || !entry.value("name").isString() || !entry.value("storedFilename").isString())
                return std::nullopt;
            attachments.append(
                {*id, entry.value("name").toString(), entry.value("storedFilename").toString(), *addedAt});
        }
        index.insert(it.key(), attachments);
    }
    return index;
}
