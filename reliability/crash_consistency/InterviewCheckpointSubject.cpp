/*
 * Drives the interview repository with one record whose transcript follows from its version
 * number, so what is read back can be checked without a stored copy. In the child, open loads or
 * creates the record in m_record and each save extends it by one line, so open must come first. In
 * the parent, read uses a repository of its own. Both sides judge a loaded record with versionOf.
 */
#include "InterviewCheckpointSubject.h"

#include <QFile>

#include <QCoroTask>

namespace {

// Id, owner and key are fixed because the child and the parent, as separate processes, must
// address the same record with the same key.
const QUuid recordID(QStringLiteral("{0C4A5F1E-7D33-4B8A-9E21-3A6C0D5B7F10}"));
const QString owner = QStringLiteral("crash-owner");
const QByteArray key(32, '\x5c');

// Times come from the version and not from the clock: version 60 is stamped 09:01:00 UTC.
QDateTime at(qint64 seconds)
{
    return QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC).addSecs(seconds);
}

QString lineText(qint64 n)
{
    return QStringLiteral("line %1").arg(n);
}

// The version a record holds, or why it is not a whole one.
CrashSubject::Reading versionOf(const InterviewRecord &record)
{
    const qint64 n = record.revision;
    // Checked before the loop, which would otherwise index past the end when revision 3 holds only
    // 2 lines.
    if (record.transcript.size() != n)
        return {n, QStringLiteral("revision %1 holds %2 lines").arg(n).arg(record.transcript.size())};
    for (qint64 i = 0; i < n; ++i)
        if (record.transcript.at(i).text != lineText(i + 1))
            return {n, QStringLiteral("revision %1: line %2 reads \"%3\"")
                           .arg(n)
                           .arg(i + 1)
                           .arg(record.transcript.at(i).text)};
    return {n, {}};
}

} // namespace

InterviewCheckpointSubject::InterviewCheckpointSubject(int compactEvery, int setupCharacters)
    : m_compactEvery(compactEvery)
    , m_setupCharacters(setupCharacters)
{
}

CrashSubject::Reading InterviewCheckpointSubject::open(const QString &folder)
{
    m_repository = std::make_unique<InterviewRepository>(folder, key);
    InterviewFileStore paths(folder, key);
    // Without a snapshot the store counts as version 0. The record is made in memory only; the
    // first save is what writes it.
    if (!QFile::exists(paths.snapshotPath(recordID))) {
        InterviewSetup setup;
        setup.jobDescription = QString(m_setupCharacters, u'j');
        m_record = InterviewRecord(owner, setup, at(0));
        m_record.id = recordID;
        m_record.beginSegment(at(0));
        return {0, {}};
    }
    auto loaded = QCoro::waitFor(m_repository->load(recordID, owner));
    if (!loaded) return {0, loaded.error().description()};
    m_record = *loaded;
    return versionOf(m_record);
}

bool InterviewCheckpointSubject::save(qint64 sequence)
{
    // The sequence must be one above the version held: version 5 is appended to a record of 4
    // lines, or versionOf would find count and revision apart.
    m_record.transcript.append({lineText(sequence), at(sequence), 0});
    m_record.revision = sequence;
    m_record.updatedAt = at(sequence);
    const auto saved = QCoro::waitFor(m_repository->save(m_record));
    if (!saved) return false;
    // Goes on from the record the repository returned, so the next save starts from the state it
    // reported.
    m_record = saved->record;
    // With a compactEvery of 50 only versions 50, 100 and so on go further; with 1 every version
    // does.
    if (sequence % m_compactEvery != 0) return true;
    markStage(1);
    const bool compacted = QCoro::waitFor(m_repository->compact(recordID, owner)).has_value();
    // Cleared before the result is returned, so a failed compaction does not leave the stage
    // marked.
    markStage(0);
    return compacted;
}

CrashSubject::Reading InterviewCheckpointSubject::read(const QString &folder)
{
    InterviewRepository repository(folder, key);
    InterviewFileStore paths(folder, key);
    // A kill before the first snapshot was in place is a valid version 0, not a fault.
    if (!QFile::exists(paths.snapshotPath(recordID))) return {0, {}};
    const auto loaded = QCoro::waitFor(repository.load(recordID, owner));
    if (!loaded) return {0, QStringLiteral("the record does not open: ") + loaded.error().description()};
    const Reading version = versionOf(*loaded);
    if (!version.fault.isEmpty()) return version;

    // History lists the record from its index: it must show the same version the record holds.
    const auto listing = QCoro::waitFor(repository.loadAll(owner, false));
    if (!listing) return {version.sequence, QStringLiteral("history does not list: ") + listing.error().description()};
    // The store holds only the one record, so any other count, or an unreadable entry, means the
    // listing does not match it.
    if (listing->records.size() != 1 || listing->unreadableCount != 0)
        return {version.sequence, QStringLiteral("history lists %1 records, %2 unreadable")
                                      .arg(listing->records.size())
                                      .arg(listing->unreadableCount)};
    const InterviewRecord &listed = listing->records.first();
    // The line count is optional: a missing one compares unequal to any version and is shown as -1
    // in the message.
    if (listed.revision != version.sequence || listed.transcriptLineCount != version.sequence)
        return {version.sequence, QStringLiteral("history lists revision %1 with %2 lines; the record holds %3")
                                      .arg(listed.revision)
                                      .arg(listed.transcriptLineCount.value_or(-1))
                                      .arg(version.sequence)};
    return version;
}
