#pragma once

#include "records/InterviewFileStore.h"

#include <QThreadPool>

#include <QCoroTask>

#include <memory>

class KeychainStorage;

// The interview store as an actor: every file operation runs on one worker thread, one after another in the
// order asked; callers await the result back on their own thread. One store serves every account, since each
// operation names its owner.
class InterviewRepository {
public:
    using Error = InterviewStorageError;
    using Written = InterviewFileStore::Written;
    using Listing = InterviewFileStore::Listing;
    using ProfileRead = InterviewFileStore::ProfileRead;
    // Saved, and what the save moved aside first, if anything.
    using ProfileSaved = std::expected<std::optional<InterviewProfileProblem>, Error>;

    InterviewRepository(QString directory, QByteArray key);
    ~InterviewRepository(); // waits for the operation that is running

    // The store of the user's interview folder, with the key from the secret store (made on first use).
    static std::expected<std::unique_ptr<InterviewRepository>, Error> production(KeychainStorage &keychain);
    static QString defaultDirectory(); // $XDG_DATA_HOME/Quillet/Interviews

    // The arguments are copied before the first suspension.
    QCoro::Task<std::expected<Written, Error>> save(const InterviewRecord &record);
    QCoro::Task<std::expected<Written, Error>> compact(const QUuid &id, const QString &ownerID);
    QCoro::Task<std::expected<InterviewRecord, Error>> load(const QUuid &id, const QString &ownerID);
    QCoro::Task<std::expected<Listing, Error>> loadAll(const QString &ownerID, bool includeDetails);
    QCoro::Task<std::expected<void, Error>> remove(const QUuid &id, const QString &ownerID);
    QCoro::Task<ProfileSaved> saveProfile(const InterviewSetup &setup, const QString &ownerID);
    QCoro::Task<ProfileRead> readProfile(const QString &ownerID);

    QString directory() const { return m_files->directory(); }

private:
    std::shared_ptr<InterviewFileStore> m_files;
    QThreadPool m_worker;
};
