#include "records/InterviewFileStore.h"

#include "records/InterviewHistoryIndex.h"
#include "records/InterviewJournal.h"
#include "records/InterviewRecordPatch.h"
#include "records/MeetingPresentation.h"
#include "records/RecordJson.h"
#include "records/SealedBox.h"
#include "support/JsonCoding.h"
#include "support/Logging.h"
#include "support/PrivateFiles.h"
#include "support/RegularFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString snapshotExtension = u"interview"_s;
const QString journalExtension = u"journal"_s;
const QString indexExtension = u"index"_s;
const QString profileExtension = u"profile"_s;

using Error = InterviewStorageError;

Error invalidRecord()
{
    return {Error::Kind::invalidRecord, {}};
}

QByteArray encoded(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::expected<QJsonObject, Error> parseObject(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(Error{Error::Kind::undecodable, {}});
    return document.object();
}

using HistoryIndex = InterviewHistoryIndex;

// Removes an index that can no longer be trusted; the next listing scans. Something other than a file in its
// place (a folder, a named pipe...) is the user's, and stays: the listing names it.
void removeIndex(const QString &indexPath)
{
    if (!RegularFile::look(indexPath).inTheWay()) QFile::remove(indexPath);
}

void markOutdated(const QString &indexPath)
{
    // The listing trusts an index no record file is newer than, but file times advance in clock ticks of
    // a few milliseconds: a journal appended in the tick its index was written would not look newer. Dating the
    // index back to the epoch first makes any change that follows newer, so a process killed before the
    // index is written again leaves an index the next listing rebuilds instead of showing the record as
    // it was. The index's content stays, for updateIndex to extend.
    const QByteArray path = QFile::encodeName(indexPath);
    const struct timespec epoch[2] = {{0, UTIME_OMIT}, {0, 0}};
    if (::utimensat(AT_FDCWD, path.constData(), epoch, 0) != 0 && errno != ENOENT) removeIndex(indexPath);
}

// A free name beside `path` for a damaged file kept for the user: "<name>.corrupt-<UTC time>[-n]". The new
// extension is none of the store's, so no listing or key check reads it again.
QString asidePath(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMddTHHmmss"_s);
    QString aside = path + u".corrupt-"_s + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + u".corrupt-"_s + stamp + u'-' + QString::number(n);
    return aside;
}

// Moves `path` to its aside name and syncs the folder: where it is now, or why it could not be moved.
std::expected<QString, QString> moveAside(const QString &path, const QString &directory)
{
    const QString aside = asidePath(path);
    if (const auto moved = RegularFile::setAside(path, aside); !moved) return std::unexpected(moved.error());
    PrivateFiles::syncFolder(directory);
    return aside;
}

std::expected<InterviewSetup, Error> profileFromJson(const QByteArray &json)
{
    const auto object = parseObject(json);
    if (!object) return std::unexpected(object.error());
    const auto setup = InterviewSetup::fromJson(*object);
    if (!setup) return std::unexpected(Error{Error::Kind::undecodable, {}});
    return *setup;
}

void sortNewestFirst(QList<InterviewRecord> &records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const InterviewRecord &a, const InterviewRecord &b) { return a.createdAt > b.createdAt; });
}

} // namespace

InterviewFileStore::InterviewFileStore(QString directory, QByteArray key)
    : m_directory(std::move(directory))
    , m_key(std::move(key))
{
}

QString InterviewFileStore::ownerHash(const QString &ownerID)
{
    return QString::fromLatin1(QCryptographicHash::hash(ownerID.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool InterviewFileStore::isStoreFile(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix == snapshotExtension || suffix == journalExtension || suffix == indexExtension ||
           suffix == profileExtension;
}

QString InterviewFileStore::snapshotPath(const QUuid &id) const
{
    return m_directory + u'/' + JsonCoding::uuidText(id) + u'.' + snapshotExtension;
}

QString InterviewFileStore::journalPath(const QUuid &id) const
{
    return m_directory + u'/' + JsonCoding::uuidText(id) + u'.' + journalExtension;
}

QString InterviewFileStore::indexPath(const QString &ownerID) const
{
    return m_directory + u'/' + ownerHash(ownerID) + u'.' + indexExtension;
}

QString InterviewFileStore::profilePath(const QString &ownerID) const
{
    return m_directory + u'/' + ownerHash(ownerID) + u'.' + profileExtension;
}

std::expected<QByteArray, Error> InterviewFileStore::readSealed(const QString &path)
{
    const auto bytes = RegularFile::read(path);
    if (!bytes)
        return std::unexpected(
            Error::file(u"Interview file could not be read"_s, bytes.error().description(), bytes.error().error));
    const auto opened = SealedBox::open(m_key, *bytes);
    if (!opened) return std::unexpected(Error{Error::Kind::unreadable, {}});
    return *opened;
}

std::expected<void, Error> InterviewFileStore::writeSealed(const QByteArray &json, const QString &path)
{
    // Reset to 0700 before every whole-file write; a folder that cannot be (a read-only one, another user's)
    // says which step failed and the system's reason.
    if (const auto folder = PrivateFiles::makeFolderOrSayWhy(m_directory); !folder) {
        const bool created = folder.error().step == PrivateFiles::FolderError::Step::create;
        return std::unexpected(Error::file(created ? u"Interview folder could not be created"_s
                                                   : u"Interview folder could not be made private"_s,
                                           folder.error().path + u": "_s + folder.error().reason, folder.error().code));
    }
    const auto sealed = SealedBox::seal(m_key, json);
    if (!sealed) return std::unexpected(invalidRecord());
    // On disk whole, synced and private before it replaces the old file; a failed write leaves the old one.
    if (const auto replaced = PrivateFiles::replace(path, *sealed); !replaced) {
        const int code = errno;
        return std::unexpected(Error::file(u"Interview file could not be written"_s, replaced.error(), code));
    }
    return {};
}

std::expected<void, Error> InterviewFileStore::writeSnapshot(const InterviewRecord &record)
{
    return writeSealed(encoded(record.toJson()), snapshotPath(record.id));
}

std::expected<InterviewRecord, Error> InterviewFileStore::loadRecord(const QUuid &id)
{
    const auto json = readSealed(snapshotPath(id));
    if (!json) return std::unexpected(json.error());
    const auto object = parseObject(*json);
    if (!object) return std::unexpected(object.error());
    std::optional<InterviewRecord> record = InterviewRecord::fromJson(*object);
    if (!record) return std::unexpected(Error{Error::Kind::undecodable, {}});
    if (record->id != id) return std::unexpected(invalidRecord());
    const RegularFile::Entry journal = RegularFile::look(journalPath(id));
    if (journal.inTheWay()) {
        // A folder, pipe or device where the journal belongs holds no frame: the snapshot is what can be read.
        if (auto kept = setJournalAside(*record, false, std::nullopt, journal.noun()); !kept)
            return std::unexpected(kept.error());
    } else if (journal.exists()) {
        const auto frames = InterviewJournal::read(journalPath(id));
        if (!frames) return std::unexpected(frames.error());
        // The first frame that does not open, decode or fit ends the replay: what came before it stays.
        std::optional<qint64> damagedAt = frames->damagedAt;
        bool applied = false;
        for (qsizetype i = 0; i < frames->bodies.size(); ++i) {
            std::optional<InterviewRecordPatch> patch;
            if (const auto opened = SealedBox::open(m_key, frames->bodies.at(i)))
                if (const auto patchObject = parseObject(*opened)) patch = InterviewRecordPatch::fromJson(*patchObject);
            // Frames not newer than the snapshot are left from a fold whose journal removal did not happen.
            if (patch && patch->generation <= record->storageGeneration.value_or(0)) continue;
            if (!patch || !patch->apply(*record)) {
                damagedAt = frames->offsets.at(i);
                break;
            }
            applied = true;
        }
        if (damagedAt) {
            if (auto kept = setJournalAside(*record, applied, frames->fileLength - *damagedAt, {}); !kept)
                return std::unexpected(kept.error());
        }
    }
    record->detailsLoaded = true;
    return *record;
}

std::expected<void, Error> InterviewFileStore::setJournalAside(const InterviewRecord &record, bool framesApplied,
                                                               std::optional<qint64> lostBytes, const QString &notAFile)
{
    // The snapshot takes the good frames first: until the journal is gone, its frames are not newer than
    // the snapshot and replay skips them, so a crash in between repeats this and loses nothing.
    markOutdated(indexPath(record.ownerID));
    if (framesApplied)
        if (auto written = writeSnapshot(record); !written) return std::unexpected(written.error());
    const QString journal = journalPath(record.id);
    const QString aside = asidePath(journal);
    if (const auto moved = RegularFile::setAside(journal, aside); !moved) {
        const int code = errno;
        return std::unexpected(Error::file(u"Interview journal could not be set aside"_s, moved.error(), code));
    }
    if (!PrivateFiles::syncFolder(m_directory)) {
        const int code = errno;
        return std::unexpected(Error::file(u"Interview journal could not be set aside"_s,
                                           QString::fromLocal8Bit(std::strerror(code)), code));
    }
    m_mustFold.remove(record.id);
    if (m_cached && m_cached->id == record.id) m_cached.reset();
    m_recoveries.append({record.id, record.ownerID, MeetingPresentation::displayTitle(record), record.updatedAt,
                         lostBytes, QFileInfo(aside).fileName(), notAFile});
    return {};
}

std::expected<InterviewFileStore::Written, Error> InterviewFileStore::save(const InterviewRecord &record)
{
    if (!record.hasDetails()) return std::unexpected(invalidRecord());
    std::optional<InterviewRecord> previous;
    if (m_cached && m_cached->id == record.id) {
        previous = m_cached;
    } else if (QFileInfo::exists(snapshotPath(record.id))) {
        auto loaded = loadRecord(record.id);
        if (!loaded) return std::unexpected(loaded.error());
        previous = std::move(*loaded);
    }
    InterviewRecord stored = record;
    stored.storageGeneration = previous ? previous->storageGeneration.value_or(0) + 1 : 1;
    markOutdated(indexPath(record.ownerID));

    if (!previous) {
        // A journal left from a removed record of this id must never be replayed over the new snapshot.
        QFile::remove(journalPath(record.id));
        if (auto written = writeSnapshot(stored); !written) return std::unexpected(written.error());
    } else {
        const QByteArray patch = encoded(InterviewRecordPatch(*previous, stored).toJson());
        const qint64 journalSize = QFileInfo(journalPath(record.id)).size();
        if (m_mustFold.contains(record.id) || journalSize >= foldJournalBytes || patch.size() >= foldPatchBytes) {
            if (auto written = writeSnapshot(stored); !written) return std::unexpected(written.error());
            QFile::remove(journalPath(record.id));
            m_mustFold.remove(record.id);
        } else {
            const auto sealed = SealedBox::seal(m_key, patch);
            if (!sealed) return std::unexpected(invalidRecord());
            if (auto appended = InterviewJournal::append(journalPath(record.id), *sealed); !appended) {
                if (appended.error().journalUncertain) {
                    m_mustFold.insert(record.id);
                    m_cached.reset();
                }
                return std::unexpected(appended.error().error);
            }
        }
    }
    m_cached = stored;
    return Written{stored, updateIndex(stored)};
}

std::optional<Error> InterviewFileStore::updateIndex(const InterviewRecord &record)
{
    std::optional<HistoryIndex> index;
    if (const auto json = readSealed(indexPath(record.ownerID)))
        if (const auto object = parseObject(*json)) index = HistoryIndex::fromJson(*object);
    if (!index) {
        const auto listing = loadAll(record.ownerID, false);
        if (!listing) return listing.error();
        return listing->indexError;
    }
    index->records.removeIf([&record](const InterviewRecord &entry) { return entry.id == record.id; });
    index->records.append(record.metadata());
    index->fileIDs.insert(JsonCoding::uuidText(record.id));
    const auto written = writeSealed(encoded(index->toJson()), indexPath(record.ownerID));
    if (written) return std::nullopt;
    // An index left behind would list the record as it was; without one the next listing scans.
    removeIndex(indexPath(record.ownerID));
    return written.error();
}

std::expected<InterviewFileStore::Written, Error> InterviewFileStore::compact(const QUuid &id, const QString &ownerID)
{
    auto record = loadRecord(id);
    if (!record) return std::unexpected(record.error());
    if (record->ownerID != ownerID) return std::unexpected(invalidRecord());
    markOutdated(indexPath(ownerID));
    if (auto written = writeSnapshot(*record); !written) return std::unexpected(written.error());
    QFile::remove(journalPath(id));
    m_mustFold.remove(id);
    // Compacted at a meeting's end: the record read back holds copies of every text the chat still holds,
    // and is seldom saved again; a later save reads its base from the snapshot.
    if (m_cached && m_cached->id == id) m_cached.reset();
    std::optional<Error> indexError = updateIndex(*record);
    return Written{*std::move(record), std::move(indexError)};
}

std::expected<InterviewRecord, Error> InterviewFileStore::load(const QUuid &id, const QString &ownerID)
{
    auto record = loadRecord(id);
    if (!record) return std::unexpected(record.error());
    if (record->ownerID != ownerID) return std::unexpected(invalidRecord());
    m_cached = *record;
    return *record;
}

std::expected<InterviewFileStore::Listing, Error> InterviewFileStore::loadAll(const QString &ownerID,
                                                                              bool includeDetails)
{
    Listing listing;
    listing.folder = m_directory;
    const QDir folder(m_directory);
    if (!folder.exists()) {
        // A file where the folder or one of its parents belongs hides every meeting: say so.
        if (const auto inTheWay = PrivateFiles::fileInTheWay(m_directory))
            return std::unexpected(Error::file(u"Meetings cannot be read"_s,
                                               QDir::toNativeSeparators(*inTheWay) +
                                                   u" is a file where a folder belongs; move it away to see them"_s));
        listing.unreadableCount = m_unreadableCount;
        listing.unreadableFiles = m_unreadableFiles;
        return listing;
    }
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QSet<QString> stems;
    for (const QFileInfo &entry : entries) {
        if (!isStoreFile(entry.fileName())) continue;
        if (entry.suffix() == snapshotExtension) stems.insert(entry.completeBaseName());
        if (const RegularFile::Entry standing = RegularFile::look(entry.filePath()); standing.inTheWay())
            listing.misplaced.append({entry.fileName(), standing});
    }
    const auto takeRecoveries = [this, &ownerID, &listing] {
        for (qsizetype i = 0; i < m_recoveries.size();)
            if (m_recoveries.at(i).ownerID == ownerID)
                listing.recovered.append(m_recoveries.takeAt(i));
            else
                ++i;
    };

    if (!includeDetails) {
        const QFileInfo indexInfo(indexPath(ownerID));
        std::optional<HistoryIndex> index;
        if (const auto json = readSealed(indexInfo.filePath()))
            if (const auto object = parseObject(*json)) index = HistoryIndex::fromJson(*object);
        const QDateTime indexDate = indexInfo.lastModified();
        const bool current =
            index && indexDate.isValid() && index->fileIDs == stems &&
            // An index of an earlier version counts unreadable files without naming them: a scan names them.
            (index->unreadableFiles || index->unreadableCount == 0) &&
            // A file stamped in the index's own clock tick may have been written after it: file times are
            // coarse (a few ms), so only a strictly older file is known to be in the index.
            std::none_of(entries.begin(), entries.end(), [&indexDate](const QFileInfo &entry) {
                const QString suffix = entry.suffix();
                return (suffix == snapshotExtension || suffix == journalExtension) && entry.lastModified() >= indexDate;
            });
        if (current) {
            m_unreadableCount = int(index->unreadableCount);
            m_unreadableFiles = index->unreadableFiles.value_or(QStringList());
            listing.records = index->records;
            listing.unreadableCount = m_unreadableCount;
            listing.unreadableFiles = m_unreadableFiles;
            sortNewestFirst(listing.records);
            takeRecoveries();
            return listing;
        }
    }

    QStringList unreadable;
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() != snapshotExtension) continue;
        const auto id = JsonCoding::uuidFromText(entry.completeBaseName());
        if (!id) {
            unreadable.append(entry.fileName());
            continue;
        }
        // Read only as a regular file: anything else in its place fails here, without blocking.
        const auto record = loadRecord(*id);
        if (!record) {
            unreadable.append(entry.fileName());
            continue;
        }
        if (record->ownerID != ownerID) continue;
        listing.records.append(includeDetails ? *record : record->metadata());
    }
    m_unreadableCount = int(unreadable.size());
    m_unreadableFiles = unreadable;
    listing.unreadableCount = m_unreadableCount;
    listing.unreadableFiles = unreadable;
    if (!includeDetails) {
        const HistoryIndex index{listing.records, stems, unreadable.size(), unreadable};
        if (auto written = writeSealed(encoded(index.toJson()), indexPath(ownerID)); !written) {
            // The records read are still listed; the index problem is reported beside them.
            removeIndex(indexPath(ownerID));
            listing.indexError = written.error();
        }
    }
    // A journal the scan has just set aside is told as such, not as something left in the way.
    listing.misplaced.removeIf([this](const Listing::Misplaced &entry) {
        return !RegularFile::look(m_directory + u'/' + entry.name).inTheWay();
    });
    sortNewestFirst(listing.records);
    takeRecoveries();
    return listing;
}

StorageNotice InterviewFileStore::Listing::notice() const
{
    // The folder is named briefly, as the profile's notice names it; its whole path is the notice's file.
    const QString inFolder = u" in the \u201C"_s + QFileInfo(folder).fileName() + u"\u201D folder"_s;
    QStringList sentences;
    if (unreadableCount > 0) {
        // Named, a few of them at most, so that the user can find them.
        QStringList named;
        for (const QString &name : unreadableFiles.mid(0, 3))
            named.append(u"\u201C"_s + name + u"\u201D"_s);
        if (unreadableFiles.size() > 3) named.append(QString::number(unreadableFiles.size() - 3) + u" more"_s);
        const QString which = named.isEmpty()     ? QString()
                              : named.size() == 1 ? u": "_s + named.first() + inFolder
                                                  : u": "_s + named.mid(0, named.size() - 1).join(u", "_s) +
                                                        u" and "_s + named.last() + inFolder;
        sentences.append(QString::number(unreadableCount) + u" interview file(s) could not be read"_s + which +
                         u". They remain on disk; other interviews are available."_s);
    }
    for (const Misplaced &entry : misplaced)
        sentences.append(u"\u201C"_s + entry.name + u"\u201D"_s + inFolder + u" is "_s + entry.standing.noun() +
                         (entry.standing.kind == RegularFile::Kind::folder
                              ? u", not an interview file: nothing in it is read."_s
                              : u", not an interview file, and is not read."_s));
    for (const InterviewJournalRecovery &recovery : recovered)
        sentences.append(recovery.description());
    if (sentences.isEmpty()) return {};
    const QString text = sentences.join(u' ');
    return {text, text, QDir::toNativeSeparators(folder)};
}

std::expected<void, Error> InterviewFileStore::remove(const QUuid &id, const QString &ownerID)
{
    const auto record = loadRecord(id);
    if (!record) return std::unexpected(record.error());
    if (record->ownerID != ownerID) return std::unexpected(invalidRecord());
    QFile snapshot(snapshotPath(id));
    if (!snapshot.remove())
        return std::unexpected(Error::file(u"Interview file could not be removed"_s, snapshot.errorString()));
    QFile::remove(journalPath(id));
    // A meeting deleted goes with every part of it, damaged journals set aside included.
    const QString asideStem = QFileInfo(journalPath(id)).fileName() + u".corrupt-"_s;
    for (const QString &name : QDir(m_directory).entryList({asideStem + u'*'}, QDir::Files | QDir::Hidden))
        QFile::remove(m_directory + u'/' + name);
    m_recoveries.removeIf([&id](const InterviewJournalRecovery &recovery) { return recovery.id == id; });
    if (m_cached && m_cached->id == id) m_cached.reset();
    m_mustFold.remove(id);
    removeIndex(indexPath(ownerID));
    return {};
}

std::expected<std::optional<InterviewProfileProblem>, Error>
InterviewFileStore::saveProfile(const InterviewSetup &setup, const QString &ownerID)
{
    const QString path = profilePath(ownerID);
    std::optional<InterviewProfileProblem> replaced;
    // What this key does not open may be another key's setup, whole: it is moved aside, never written over.
    if (QFileInfo::exists(path) && !readSealed(path)) {
        const auto aside = moveAside(path, m_directory);
        if (!aside) {
            const int code = errno;
            return std::unexpected(Error::file(u"Saved meeting setup could not be set aside"_s, aside.error(), code));
        }
        qCWarning(lcRecords) << "profile the store's key does not open set aside before a new one is saved";
        replaced = InterviewProfileProblem{InterviewProfileProblem::Outcome::sealedSetAside, path, *aside, {}, {}};
    }
    if (const auto written = writeSealed(encoded(setup.toJson()), path); !written)
        return std::unexpected(written.error());
    return replaced;
}

std::expected<InterviewSetup, Error> InterviewFileStore::loadProfile(const QString &ownerID)
{
    if (!QFileInfo::exists(profilePath(ownerID))) return InterviewSetup();
    const auto json = readSealed(profilePath(ownerID));
    if (!json) return std::unexpected(json.error());
    return profileFromJson(*json);
}

InterviewFileStore::ProfileRead InterviewFileStore::readProfile(const QString &ownerID)
{
    using Outcome = InterviewProfileProblem::Outcome;
    const QString path = profilePath(ownerID);
    const auto sealed = RegularFile::read(path);
    if (!sealed && sealed.error().missing()) return {InterviewSetup(), std::nullopt};
    InterviewProfileProblem problem{Outcome::setAside, path, {}, {}, {}};
    if (!sealed && sealed.error().notAFile()) problem.notAFile = sealed.error().entry;
    // Only what no key could make a profile of is damaged: not a file, shorter than a sealed box, or opened and
    // not a setup. A tag that does not verify says no more than that this key did not seal these bytes; another
    // key may have (the keyring's key lost and found again).
    if (!sealed && !sealed.error().notAFile()) {
        problem.outcome = Outcome::notRead;
        problem.problem = sealed.error().description();
        qCWarning(lcRecords).noquote() << "profile not read, left as it is:" << problem.problem;
        return {InterviewSetup(), problem};
    }
    if (sealed && sealed->size() >= SealedBox::overhead) {
        const auto opened = SealedBox::open(m_key, *sealed);
        if (!opened) {
            problem.outcome = Outcome::keptSealed;
            qCWarning(lcRecords) << "profile does not open with the store's key, left as it is";
            return {InterviewSetup(), problem};
        }
        const auto setup = profileFromJson(*opened);
        if (setup) return {*setup, std::nullopt};
    }
    qCWarning(lcRecords) << "profile damaged, set aside";
    if (const auto aside = moveAside(path, m_directory)) {
        problem.asidePath = *aside;
    } else {
        problem.outcome = Outcome::notMoved;
        problem.problem = aside.error();
    }
    return {InterviewSetup(), problem};
}
