/*
 * Puts each call on the file store into a job for a one-thread pool and hands the result back
 * through a coroutine. The file work itself is done by InterviewFileStore, which the repository
 * and its jobs share. Because all jobs go through the same single thread, a load sees the saves
 * asked for before it.
 */
#include "records/InterviewRepository.h"

#include "platform/AppPaths.h"
#include "records/InterviewStorageKey.h"
#include "support/PoolJob.h"

#include <QCoroFuture>
#include <QDir>

InterviewRepository::InterviewRepository(QString directory, QByteArray key)
    : m_files(std::make_shared<InterviewFileStore>(std::move(directory), std::move(key)))
{
    // One thread is what keeps the operations in order and the store free of concurrent calls;
    // raising the count would break both. A negative expiry keeps that thread alive while idle.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

InterviewRepository::~InterviewRepository()
{
    m_worker.waitForDone();
}

QString InterviewRepository::defaultDirectory()
{
    return AppPaths::appDataDir() + QStringLiteral("/Interviews");
}

std::expected<std::unique_ptr<InterviewRepository>, InterviewStorageError>
InterviewRepository::production(KeychainStorage &keychain)
{
    // The key is looked up for the same directory the store then opens. If that fails, the error
    // is passed on and no repository is made.
    const QString directory = defaultDirectory();
    auto key = InterviewStorageKey::production(keychain, directory);
    if (!key) return std::unexpected(key.error());
    return std::make_unique<InterviewRepository>(directory, *key);
}

// Each job is named before it is awaited: GCC 12 destroys temporaries of a co_await expression twice.
QCoro::Task<std::expected<InterviewRepository::Written, InterviewStorageError>>
InterviewRepository::save(const InterviewRecord &record)
{
    // The job captures the store's shared pointer and a copy of the record, not this or the
    // reference, so the caller may change or drop its record while the job waits. The other
    // operations capture their arguments the same way.
    auto job = runInPool(m_worker, [files = m_files, record] { return files->save(record); });
    co_return co_await job;
}

QCoro::Task<std::expected<InterviewRepository::Written, InterviewStorageError>>
InterviewRepository::compact(const QUuid &id, const QString &ownerID)
{
    auto job = runInPool(m_worker, [files = m_files, id, ownerID] { return files->compact(id, ownerID); });
    co_return co_await job;
}

QCoro::Task<std::expected<InterviewRecord, InterviewStorageError>> InterviewRepository::load(const QUuid &id,
                                                                                             const QString &ownerID)
{
    auto job = runInPool(m_worker, [files = m_files, id, ownerID] { return files->load(id, ownerID); });
    co_return co_await job;
}

QCoro::Task<std::expected<InterviewRepository::Listing, InterviewStorageError>>
InterviewRepository::loadAll(const QString &ownerID, bool includeDetails)
{
    auto job = runInPool(
        m_worker, [files = m_files, ownerID, includeDetails] { return files->loadAll(ownerID, includeDetails); });
    co_return co_await job;
}

QCoro::Task<std::expected<void, InterviewStorageError>> InterviewRepository::remove(const QUuid &id,
                                                                                    const QString &ownerID)
{
    // Queued like a save, so a removal cannot overtake a save of the same record asked for
    // earlier.
    auto job = runInPool(m_worker, [files = m_files, id, ownerID] { return files->remove(id, ownerID); });
    co_return co_await job;
}

QCoro::Task<InterviewRepository::ProfileSaved> InterviewRepository::saveProfile(const InterviewSetup &setup,
                                                                                const QString &ownerID)
{
    auto job = runInPool(m_worker, [files = m_files, setup, ownerID] { return files->saveProfile(setup, ownerID); });
    co_return co_await job;
}

QCoro::Task<InterviewRepository::ProfileRead> InterviewRepository::readProfile(const QString &ownerID)
{
    auto job = runInPool(m_worker, [files = m_files, ownerID] { return files->readProfile(ownerID); });
    co_return co_await job;
}
