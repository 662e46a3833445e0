#include "FakeSecretStore.h"
#include "RecordFixtures.h"
#include "platform/UserDefaults.h"
#include "records/InterviewFileStore.h"
#include "records/InterviewJournal.h"
#include "records/InterviewRecordPatch.h"
#include "records/InterviewRepository.h"
#include "records/InterviewStorageKey.h"
#include "records/SealedBox.h"
#include "settings/KeychainStorage.h"
#include "support/JsonCoding.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using namespace RecordFixtures;
using namespace Qt::StringLiterals;
using Kind = InterviewStorageError::Kind;

namespace {

const QByteArray testKey = QByteArray(32, '\x2a');
const QString alice = u"user-alice"_s;
const QString bob = u"user-bob"_s;

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

// A journal frame holding a patch that replay skips (generation 1, not above the snapshot's), padded so the
// frame is exactly `frameBytes` long.
QByteArray fillerFrame(const QUuid &id, qint64 frameBytes)
{
    InterviewRecord record(alice, InterviewSetup(), at(0));
    record.id = id;
    QJsonObject patch = InterviewRecordPatch(record, record).toJson();
    patch.insert("pad"_L1, QString());
    const qint64 base = QJsonDocument(patch).toJson(QJsonDocument::Compact).size();
    patch.insert("pad"_L1, QString(frameBytes - 4 - SealedBox::overhead - base, u'p'));
    const QByteArray body = *SealedBox::seal(testKey, QJsonDocument(patch).toJson(QJsonDocument::Compact));
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), frame.data());
    return frame + body;
}

void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(bytes);
}

int failingSync(int)
{
    return -1;
}

} // namespace

class InterviewStoreTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstSaveThenJournal();
    void savingASummaryWritesNothing();
    void patchFoldBoundary_data();
    void patchFoldBoundary();
    void journalFoldBoundary_data();
    void journalFoldBoundary();
    void tornJournalTail();
    void failedSyncCutsTheFrameOff();
    void invalidJournalMakesRecordUnreadable();
    void wrongKey();
    void staleIndexIsRescanned();
    void twoOwnersInOneFolder();
    void indexWriteFailureIsReportedApart();
    void userOnlyPermissions();
    void profiles();
    void resolveKey_data();
    void resolveKey();
    void keyFromSecretStore();
    void repositoryRunsOnItsWorker();
    void readsAnIndependentWriter();
    void readByAnIndependentReader();

private:
    // Runs the second implementation of the file format; skips when Python's cryptography package is missing.
    QByteArray runScript(const QStringList &arguments);
    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_dir;
};

void InterviewStoreTest::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    m_dir = m_temp->filePath(u"Interviews"_s);
}

void InterviewStoreTest::firstSaveThenJournal()
{
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 3, 1);
    auto first = store.save(record);
    QVERIFY(first && !first->indexError);
    QCOMPARE(first->record.storageGeneration, std::optional<qint64>(1));
    QVERIFY(QFile::exists(store.snapshotPath(record.id)));
    QVERIFY(!QFile::exists(store.journalPath(record.id)));
    const QByteArray snapshot = [&] {
        QFile file(store.snapshotPath(record.id));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();

    record.transcript.append({u"later"_s, at(50), 0});
    record.messages.append(message(InterviewRecord::Message::assistantRole, u"streaming…"_s));
    auto second = store.save(record);
    QVERIFY(second);
    QCOMPARE(second->record.storageGeneration, std::optional<qint64>(2));
    QVERIFY(QFile::exists(store.journalPath(record.id)));
    QFile file(store.snapshotPath(record.id));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), snapshot); // the snapshot is left as it was

    // A fresh store (a restart) replays the journal over the snapshot.
    InterviewFileStore reopened(m_dir, testKey);
    const auto loaded = reopened.load(record.id, alice);
    QVERIFY(loaded);
    InterviewRecord expected = record;
    expected.storageGeneration = 2;
    expected.detailsLoaded = true;
    QCOMPARE(*loaded, expected);

    const auto listing = reopened.loadAll(alice, false);
    QVERIFY(listing);
    QCOMPARE(listing->records.size(), 1);
    QCOMPARE(listing->records.first().transcriptLineCount, std::optional<qint64>(4));
    QCOMPARE(listing->records.first().messageCount, std::optional<qint64>(3));
    QVERIFY(!listing->records.first().hasDetails());

    QVERIFY(reopened.compact(record.id, alice));
    QVERIFY(!QFile::exists(store.journalPath(record.id)));
    QCOMPARE(*InterviewFileStore(m_dir, testKey).load(record.id, alice), expected);
}

void InterviewStoreTest::savingASummaryWritesNothing()
{
    InterviewFileStore store(m_dir, testKey);
    const auto result = store.save(meeting(alice, 1, 1).metadata());
    QVERIFY(!result);
    QCOMPARE(result.error().kind, Kind::invalidRecord);
    QVERIFY(!QDir(m_dir).exists());
}

void InterviewStoreTest::patchFoldBoundary_data()
{
    QTest::addColumn<qint64>("patchBytes");
    QTest::addColumn<bool>("folds");
    QTest::newRow("524,287 appends") << qint64(524'287) << false;
    QTest::newRow("524,288 folds") << qint64(524'288) << true;
}

void InterviewStoreTest::patchFoldBoundary()
{
    QFETCH(qint64, patchBytes);
    QFETCH(bool, folds);
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 1, 0);
    QVERIFY(store.save(record));
    // One new message whose text brings the encoded patch to exactly `patchBytes`.
    InterviewRecord previous = record;
    previous.storageGeneration = 1;
    record.messages.append(message(InterviewRecord::Message::assistantRole, QString()));
    InterviewRecord next = record;
    next.storageGeneration = 2;
    const auto encoded = [&] {
        return QJsonDocument(InterviewRecordPatch(previous, next).toJson()).toJson(QJsonDocument::Compact);
    };
    const qint64 base = encoded().size();
    next.messages.last().text = QString(patchBytes - base, u'a');
    QCOMPARE(encoded().size(), patchBytes);
    record.messages.last().text = next.messages.last().text;

    QVERIFY(store.save(record));
    QCOMPARE(QFile::exists(store.journalPath(record.id)), !folds);
    const auto loaded = InterviewFileStore(m_dir, testKey).load(record.id, alice);
    QVERIFY(loaded);
    QCOMPARE(loaded->messages.last().text.size(), patchBytes - base);
    QCOMPARE(loaded->storageGeneration, std::optional<qint64>(2));
}

void InterviewStoreTest::journalFoldBoundary_data()
{
    QTest::addColumn<qint64>("journalBytes");
    QTest::addColumn<bool>("folds");
    QTest::newRow("2,097,151 takes another frame") << qint64(2'097'151) << false;
    QTest::newRow("2,097,152 folds") << qint64(2'097'152) << true;
}

void InterviewStoreTest::journalFoldBoundary()
{
    QFETCH(qint64, journalBytes);
    QFETCH(bool, folds);
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 1, 0);
    QVERIFY(store.save(record));
    append(store.journalPath(record.id), fillerFrame(record.id, journalBytes));
    QCOMPARE(sizeOf(store.journalPath(record.id)), journalBytes);

    record.transcript.append({u"next"_s, at(9), 0});
    QVERIFY(store.save(record));
    if (folds)
        QVERIFY(!QFile::exists(store.journalPath(record.id)));
    else
        QVERIFY(sizeOf(store.journalPath(record.id)) > journalBytes);
    const auto loaded = InterviewFileStore(m_dir, testKey).load(record.id, alice);
    QVERIFY(loaded);
    QCOMPARE(loaded->transcript.last().text, u"next"_s);
}

void InterviewStoreTest::tornJournalTail()
{
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 1, 0);
    QVERIFY(store.save(record));
    record.transcript.append({u"second"_s, at(10), 0});
    QVERIFY(store.save(record));
    const QString journal = store.journalPath(record.id);
    const qint64 whole = sizeOf(journal);
    append(journal, QByteArray::fromHex("0000010061626364")); // a length of 256 with 4 bytes of body

    const auto loaded = InterviewFileStore(m_dir, testKey).load(record.id, alice);
    QVERIFY(loaded);
    QCOMPARE(loaded->transcript.last().text, u"second"_s);

    record.transcript.append({u"third"_s, at(20), 0});
    QVERIFY(store.save(record));
    const auto frames = InterviewJournal::read(journal);
    QVERIFY(frames);
    QCOMPARE(frames->bodies.size(), 2);
    QCOMPARE(frames->validLength, sizeOf(journal)); // the torn bytes were cut off before the append
    QVERIFY(sizeOf(journal) > whole);
    QCOMPARE(InterviewFileStore(m_dir, testKey).load(record.id, alice)->transcript.last().text, u"third"_s);
}

void InterviewStoreTest::failedSyncCutsTheFrameOff()
{
    QDir().mkpath(m_dir);
    const QString journal = m_dir + u"/j.journal"_s;
    QVERIFY(InterviewJournal::append(journal, "first frame"));
    const qint64 before = sizeOf(journal);
    const auto failed = InterviewJournal::append(journal, "unsynced frame", failingSync);
    QVERIFY(!failed);
    QVERIFY(!failed.error().journalUncertain);
    // Left in place, the frame would be replayed under a generation the store's base never reached.
    QCOMPARE(sizeOf(journal), before);
    QVERIFY(InterviewJournal::append(journal, "next frame"));
    QCOMPARE(InterviewJournal::read(journal)->bodies, QList<QByteArray>({"first frame", "next frame"}));
}

void InterviewStoreTest::invalidJournalMakesRecordUnreadable()
{
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 1, 0);
    QVERIFY(store.save(record));
    append(store.journalPath(record.id), QByteArray(4, '\0')); // a zero length
    // File times are coarse: the index must be clearly older than the damaged journal.
    QFile index(store.indexPath(alice));
    QVERIFY(index.open(QIODevice::ReadWrite));
    QVERIFY(index.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime));
    index.close();
    InterviewFileStore reopened(m_dir, testKey);
    QCOMPARE(reopened.load(record.id, alice).error().kind, Kind::invalidRecord);
    QVERIFY(!reopened.remove(record.id, alice));
    QVERIFY(QFile::exists(store.snapshotPath(record.id)));
    const auto listing = reopened.loadAll(alice, false);
    QCOMPARE(listing->unreadableCount, 1);
    QVERIFY(listing->records.isEmpty());

    // A frame two generations ahead is a gap.
    QFile::remove(store.journalPath(record.id));
    InterviewRecord base = record;
    base.storageGeneration = 1;
    InterviewRecord ahead = record;
    ahead.storageGeneration = 3;
    const QByteArray body = *SealedBox::seal(
        testKey, QJsonDocument(InterviewRecordPatch(base, ahead).toJson()).toJson(QJsonDocument::Compact));
    QVERIFY(InterviewJournal::append(store.journalPath(record.id), body));
    QCOMPARE(InterviewFileStore(m_dir, testKey).load(record.id, alice).error().kind, Kind::invalidRecord);
}

void InterviewStoreTest::wrongKey()
{
    InterviewFileStore store(m_dir, testKey);
    const InterviewRecord record = meeting(alice, 2, 1);
    QVERIFY(store.save(record));
    QVERIFY(store.saveProfile(InterviewSetup(), alice));

    InterviewFileStore other(m_dir, QByteArray(32, '\x07'));
    QCOMPARE(other.load(record.id, alice).error().kind, Kind::unreadable);
    QCOMPARE(other.loadProfile(alice).error().kind, Kind::unreadable);
    QCOMPARE(other.save(record).error().kind, Kind::unreadable); // its stored version cannot be read
    const auto listing = other.loadAll(alice, false);
    QVERIFY(listing);
    QCOMPARE(listing->unreadableCount, 1);
    QVERIFY(listing->records.isEmpty());
    QVERIFY(other.save(meeting(alice, 1, 0))); // a new record can still be kept
    // Nothing of the old files was touched.
    QVERIFY(InterviewFileStore(m_dir, testKey).load(record.id, alice));
}

void InterviewStoreTest::staleIndexIsRescanned()
{
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 1, 0);
    QVERIFY(store.save(record));
    QCOMPARE(store.loadAll(alice, false)->records.first().transcriptLineCount, std::optional<qint64>(1));
    const QString index = store.indexPath(alice);
    QFile old(index);
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray oldIndex = old.readAll();
    old.close();

    // A crash between the journal append and the index update: the index is older than the journal.
    record.transcript.append({u"more"_s, at(9), 0});
    QVERIFY(store.save(record));
    QFile stale(index);
    QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stale.write(oldIndex);
    QVERIFY(stale.flush());
    QVERIFY(stale.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime));
    stale.close();

    const auto listing = InterviewFileStore(m_dir, testKey).loadAll(alice, false);
    QVERIFY(listing);
    QCOMPARE(listing->records.first().transcriptLineCount, std::optional<qint64>(2));
    // The scan wrote a current index, which now answers alone.
    QVERIFY(QFileInfo(index).lastModified() > QDateTime::currentDateTimeUtc().addSecs(-30));
}

void InterviewStoreTest::twoOwnersInOneFolder()
{
    InterviewFileStore store(m_dir, testKey);
    const InterviewRecord mine = meeting(alice, 1, 0);
    InterviewRecord theirs = meeting(bob, 2, 0);
    theirs.createdAt = at(-10);
    QVERIFY(store.save(mine));
    QVERIFY(store.save(theirs));
    QVERIFY(store.indexPath(alice) != store.indexPath(bob));
    QCOMPARE(QFileInfo(store.indexPath(alice)).fileName(), InterviewFileStore::ownerHash(alice) + u".index"_s);
    QCOMPARE(InterviewFileStore::ownerHash(u"abc"_s),
             u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);

    InterviewFileStore reopened(m_dir, testKey);
    const auto aliceList = reopened.loadAll(alice, false);
    QCOMPARE(aliceList->records.size(), 1);
    QCOMPARE(aliceList->records.first().id, mine.id);
    QCOMPARE(aliceList->unreadableCount, 0); // the other owner's record is skipped, not counted
    QCOMPARE(reopened.loadAll(bob, true)->records.first().transcript.size(), 2);

    // Another owner's record can be neither opened, folded nor removed.
    QCOMPARE(reopened.load(theirs.id, alice).error().kind, Kind::invalidRecord);
    QCOMPARE(reopened.compact(theirs.id, alice).error().kind, Kind::invalidRecord);
    QCOMPARE(reopened.remove(theirs.id, alice).error().kind, Kind::invalidRecord);
    QVERIFY(QFile::exists(store.snapshotPath(theirs.id)));

    // A new record of one owner makes the other's index out of date; its next listing still lists its own.
    QVERIFY(reopened.save(meeting(alice, 1, 0)));
    QCOMPARE(reopened.loadAll(bob, false)->records.size(), 1);
    QCOMPARE(reopened.loadAll(alice, false)->records.size(), 2);

    QVERIFY(reopened.remove(mine.id, alice));
    QVERIFY(!QFile::exists(store.snapshotPath(mine.id)));
    QCOMPARE(reopened.loadAll(alice, false)->records.size(), 1);
}

void InterviewStoreTest::indexWriteFailureIsReportedApart()
{
    InterviewFileStore store(m_dir, testKey);
    QVERIFY(QDir().mkpath(store.indexPath(alice))); // a folder where the index should go
    const InterviewRecord record = meeting(alice, 1, 1);
    const auto saved = store.save(record);
    QVERIFY(saved);             // the record's files are written ...
    QVERIFY(saved->indexError); // ... and the index problem is told apart
    QVERIFY(InterviewFileStore(m_dir, testKey).load(record.id, alice));

    const auto listing = InterviewFileStore(m_dir, testKey).loadAll(alice, false);
    QVERIFY(listing);
    QVERIFY(listing->indexError);
    QCOMPARE(listing->records.size(), 1);
}

void InterviewStoreTest::userOnlyPermissions()
{
    const mode_t previous = ::umask(022);
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 1, 0);
    QVERIFY(store.save(record));
    record.transcript.append({u"x"_s, at(3), 0});
    QVERIFY(store.save(record));
    QVERIFY(store.saveProfile(InterviewSetup(), alice));
    ::umask(previous);
    QCOMPARE(modeOf(m_dir), mode_t(0700));
    for (const QString &path : {store.snapshotPath(record.id), store.journalPath(record.id), store.indexPath(alice),
                                store.profilePath(alice)})
        QCOMPARE(modeOf(path), mode_t(0600));
    ::chmod(QFile::encodeName(m_dir).constData(), 0755);
    QVERIFY(store.saveProfile(InterviewSetup(), alice)); // every whole-file write resets the folder
    QCOMPARE(modeOf(m_dir), mode_t(0700));
}

void InterviewStoreTest::profiles()
{
    InterviewFileStore store(m_dir, testKey);
    QCOMPARE(*store.loadProfile(alice), InterviewSetup());
    InterviewSetup profile;
    profile.resume = u"Résumé ✓"_s;
    profile.onboardingVersion = 1;
    QVERIFY(store.saveProfile(profile, alice));
    QCOMPARE(*store.loadProfile(alice), profile);
    QCOMPARE(*store.loadProfile(bob), InterviewSetup());
    QFile broken(store.profilePath(bob));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("short");
    broken.close();
    QVERIFY(!store.loadProfile(bob));
}

void InterviewStoreTest::resolveKey_data()
{
    QTest::addColumn<std::optional<QString>>("existing");
    QTest::addColumn<bool>("hasFiles");
    QTest::addColumn<bool>("persists");
    QTest::addColumn<bool>("resolves");
    QTest::addColumn<bool>("madeNew");
    const QString valid = QString::fromLatin1(QByteArray(32, '\x11').toBase64());
    QTest::newRow("stored key") << std::optional(valid) << true << true << true << false;
    QTest::newRow("16 bytes") << std::optional(QString::fromLatin1(QByteArray(16, 'k').toBase64())) << false << true
                              << false << false;
    QTest::newRow("33 bytes") << std::optional(QString::fromLatin1(QByteArray(33, 'k').toBase64())) << false << true
                              << false << false;
    QTest::newRow("line break inside") << std::optional(valid.left(20) + u'\n' + valid.mid(20)) << false << true
                                       << false << false;
    QTest::newRow("unpadded") << std::optional(valid.chopped(1)) << false << true << false << false;
    QTest::newRow("first start") << std::optional<QString>() << false << true << true << true;
    QTest::newRow("files but no key") << std::optional<QString>() << true << true << false << false;
    QTest::newRow("key not kept") << std::optional<QString>() << false << false << false << true;
}

void InterviewStoreTest::resolveKey()
{
    QFETCH(std::optional<QString>, existing);
    QFETCH(bool, hasFiles);
    QFETCH(bool, persists);
    QFETCH(bool, resolves);
    QFETCH(bool, madeNew);
    QString persisted;
    const auto key = InterviewStorageKey::resolve(existing, hasFiles, [&](const QString &text) {
        persisted = text;
        return persists;
    });
    QCOMPARE(key.has_value(), resolves);
    QCOMPARE(!persisted.isEmpty(), madeNew);
    if (!resolves) QCOMPARE(key.error().kind, Kind::keyUnavailable);
    if (resolves) QCOMPARE(key->size(), 32);
    if (madeNew) QCOMPARE(persisted.size(), 44);
    if (resolves && madeNew) QCOMPARE(QByteArray::fromBase64(persisted.toLatin1()), *key);
}

void InterviewStoreTest::keyFromSecretStore()
{
    FakeSecretStore secrets;
    UserDefaults defaults(m_temp->filePath(u"defaults.json"_s));
    KeychainStorage keychain(secrets, defaults);
    QVERIFY(!*InterviewStorageKey::hasEncryptedFiles(m_dir)); // no folder yet
    const auto first = InterviewStorageKey::production(keychain, m_dir);
    QVERIFY(first);
    QVERIFY(!QFileInfo::exists(m_dir)); // the folder comes with the first write
    QCOMPARE(*InterviewStorageKey::production(keychain, m_dir), *first);

    QDir().mkpath(m_dir);
    QFile stray(m_dir + u"/notes.txt"_s);
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    QVERIFY(!*InterviewStorageKey::hasEncryptedFiles(m_dir));
    QFile profile(m_dir + u"/abc.profile"_s);
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.close();
    QVERIFY(*InterviewStorageKey::hasEncryptedFiles(m_dir));
    // The item gone while encrypted files exist: never a new key.
    secrets.items_.clear();
    QCOMPARE(InterviewStorageKey::production(keychain, m_dir).error().kind, Kind::keyUnavailable);
    QVERIFY(secrets.items_.isEmpty());
}

void InterviewStoreTest::repositoryRunsOnItsWorker()
{
    InterviewRepository repository(m_dir, testKey);
    const InterviewRecord record = meeting(alice, 2, 1);
    const auto task = [&]() -> QCoro::Task<bool> {
        // Queued one after another: the load sees the save, the listing sees both saves.
        auto saved = repository.save(record);
        InterviewRecord changed = record;
        changed.transcript.append({u"more"_s, at(30), 0});
        auto savedAgain = repository.save(changed);
        if (!(co_await saved) || !(co_await savedAgain)) co_return false;
        const auto loaded = co_await repository.load(record.id, alice);
        const auto listing = co_await repository.loadAll(alice, false);
        co_return loaded && loaded->transcript.size() == 3 && listing && listing->records.size() == 1;
    };
    QVERIFY(QCoro::waitFor(task()));
}

QByteArray InterviewStoreTest::runScript(const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral(QUILLET_INTERVIEW_FILES_SCRIPT)} + arguments);
    if (!python.waitForFinished(30'000) || python.exitStatus() != QProcess::NormalExit) return {};
    if (python.exitCode() != 0) {
        if (python.readAllStandardError().contains("No module named 'cryptography'"))
            qWarning("python3-cryptography is missing (scripts/setup-deps.sh installs it)");
        return {};
    }
    const QByteArray output = python.readAllStandardOutput();
    return output.isEmpty() ? QByteArray("ok") : output;
}

void InterviewStoreTest::readsAnIndependentWriter()
{
    const QUuid id = QUuid::createUuid();
    const QByteArray written =
        runScript({u"write"_s, m_dir, QString::fromLatin1(testKey.toHex()), alice, JsonCoding::uuidText(id)});
    if (written.isEmpty()) QSKIP("python3 with the cryptography package is needed");
    InterviewFileStore store(m_dir, testKey);
    const auto listing = store.loadAll(alice, false);
    QVERIFY(listing);
    QCOMPARE(listing->records.size(), 1); // the other writer's index did not know the record: rescanned
    QCOMPARE(listing->records.first().messageCount, std::optional<qint64>(2));
    const auto record = store.load(id, alice);
    QVERIFY(record);
    QCOMPARE(record->storageGeneration, std::optional<qint64>(3));
    QCOMPARE(record->title(), u"Pair session"_s);
    QCOMPARE(record->createdAt, QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
    QCOMPARE(record->endedAt, QDateTime(QDate(2026, 12, 1), QTime(10, 7), Qt::UTC));
    QCOMPARE(record->fullTranscript(), u"Remote: first line\nRemote: second line"_s);
    QCOMPARE(record->messages.at(1).text, u"Like this."_s);
    QCOMPARE(record->messages.at(1).contextNote, u"From the JD"_s);
    QCOMPARE(record->segments.first().endedAt, record->endedAt);
    QCOMPARE(store.loadProfile(alice)->onboardingVersion, std::optional<qint64>(1));
    // Our next save of it goes on from the other writer's generation.
    InterviewRecord changed = *record;
    changed.transcript.append({u"third"_s, at(9), 0});
    QCOMPARE(store.save(changed)->record.storageGeneration, std::optional<qint64>(4));
}

void InterviewStoreTest::readByAnIndependentReader()
{
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 2, 1);
    record.messages.last().contextNote = u"note"_s;
    QVERIFY(store.save(record));
    record.transcript[1].text = u"corrected"_s;
    record.transcript.append({u"third"_s, at(30), 0});
    record.messages.last().text = u"final answer"_s;
    record.closeSegment(at(40));
    record.endedAt = at(40);
    QVERIFY(store.save(record));

    const QByteArray json =
        runScript({u"read"_s, m_dir, QString::fromLatin1(testKey.toHex()), JsonCoding::uuidText(record.id)});
    if (json.isEmpty()) QSKIP("python3 with the cryptography package is needed");
    const auto read = InterviewRecord::fromJson(QJsonDocument::fromJson(json).object());
    QVERIFY(read);
    InterviewRecord expected = record;
    expected.storageGeneration = 2;
    QCOMPARE(*read, expected);
}

QTEST_GUILESS_MAIN(InterviewStoreTest)
#include "tst_interview_store.moc"
