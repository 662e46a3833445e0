#pragma once

#include "records/InterviewJournalRecovery.h"
#include "records/InterviewProfileProblem.h"
#include "records/InterviewRecord.h"
#include "records/InterviewStorageError.h"
#include "support/RegularFile.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <optional>

// The files of the interview store in one folder, sealed with one key: per record a snapshot
// ("<ID>.interview") and a journal of patches ("<ID>.journal"), per account a history index and a profile
// ("<sha256 of the owner>.index", ".profile"). Synchronous and single-threaded: InterviewRepository runs
// it on its worker thread.
class InterviewFileStore {
public:
    using Error = InterviewStorageError;

    // A write whose record files are in place; the owner's index may still have failed to update.
    struct Written {
        InterviewRecord record; // as stored, with its storage generation
        std::optional<Error> indexError;
    };
    struct Listing {
        // Something other than a file (a folder, a named pipe...) named like one of the store's files.
        struct Misplaced {
            QString name;
            RegularFile::Entry standing;
        };

        QList<InterviewRecord> records; // newest first
        int unreadableCount = 0;
        QStringList unreadableFiles; // their names, when known
        // Entries named like the store's files that are not files; one named like a snapshot is unreadable too.
        QList<Misplaced> misplaced;
        // The owner's records whose damaged journals were set aside since the last listing.
        QList<InterviewJournalRecovery> recovered;
        std::optional<Error> indexError; // the listing could not write its index
        QString folder;                  // the interview folder listed

        // What History tells the user about this listing, with the folder it names in full for the user to find
        // or copy; empty when there is nothing to say.
        StorageNotice notice() const;
    };
    struct ProfileRead {
        InterviewSetup setup;                           // the stored one, or the default setup
        std::optional<InterviewProfileProblem> problem; // the stored one could not be used
    };

    // Journals fold into a new snapshot at these sizes.
    static constexpr qint64 foldJournalBytes = 2'097'152;
    static constexpr qint64 foldPatchBytes = 524'288;

    InterviewFileStore(QString directory, QByteArray key);

    std::expected<Written, Error> save(const InterviewRecord &record);
    std::expected<Written, Error> compact(const QUuid &id, const QString &ownerID);
    std::expected<InterviewRecord, Error> load(const QUuid &id, const QString &ownerID);
    std::expected<Listing, Error> loadAll(const QString &ownerID, bool includeDetails);
    std::expected<void, Error> remove(const QUuid &id, const QString &ownerID);
    // Saves the owner's profile. One in its place that this key does not open is moved aside first, and said.
    std::expected<std::optional<InterviewProfileProblem>, Error> saveProfile(const InterviewSetup &setup,
                                                                             const QString &ownerID);
    // The default setup when the owner has none.
    std::expected<InterviewSetup, Error> loadProfile(const QString &ownerID);
    // The owner's profile as loadProfile reads it, else the default setup, so that it never hides the meetings.
    // One that is damaged (not a file, shorter than a sealed box, or opened and not a setup) is moved aside; one
    // that may be intact (a sealed box this key does not open, or a file that cannot be read now) is left as it
    // is, the first until saveProfile replaces it.
    ProfileRead readProfile(const QString &ownerID);

    const QString &directory() const { return m_directory; }
    QString snapshotPath(const QUuid &id) const;
    QString journalPath(const QUuid &id) const;
    QString indexPath(const QString &ownerID) const;
    QString profilePath(const QString &ownerID) const;
    static QString ownerHash(const QString &ownerID);

    // The extensions of the files this store writes.
    static bool isStoreFile(const QString &fileName);

private:
    std::expected<InterviewRecord, Error> loadRecord(const QUuid &id);
    // Keeps `record` (the snapshot and the journal's frames before the damage) as the record's snapshot and
    // moves the journal aside, so that the record opens and takes checkpoints again. `lostBytes` is the
    // journal's length from the damage on; none for a journal that is not a file, which `notAFile` then names.
    std::expected<void, Error> setJournalAside(const InterviewRecord &record, bool framesApplied,
                                               std::optional<qint64> lostBytes, const QString &notAFile);
    std::optional<Error> updateIndex(const InterviewRecord &record);
    std::expected<QByteArray, Error> readSealed(const QString &path);
    std::expected<void, Error> writeSealed(const QByteArray &json, const QString &path);
    std::expected<void, Error> writeSnapshot(const InterviewRecord &record);

    QString m_directory;
    QByteArray m_key;
    int m_unreadableCount = 0;
    QStringList m_unreadableFiles;
    // The version the files hold after the last save or owner-checked load: the base of the next patch.
    std::optional<InterviewRecord> m_cached;
    // Records whose journal may end in a frame the cached base does not know: their next save folds.
    QSet<QUuid> m_mustFold;
    // Journals set aside and not yet told in their owner's listing.
    QList<InterviewJournalRecovery> m_recoveries;
};
