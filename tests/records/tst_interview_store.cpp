/*
 * Exercises the encrypted on-disk interview store against real files in a temporary folder. A
 * typical test writes through one InterviewFileStore, then damages, blocks or back-dates the files
 * beneath it, and opens a second store on the same folder and key to see what a restart would
 * find. Records start as a snapshot at generation 1 and grow by journal frames, so generation,
 * revision and file contents together show which writes survived. The helpers at the top build
 * exact-size frames and capture a folder's bytes for before-and-after comparison. The last tests
 * exchange files with a separate Python implementation of the format and skip when it cannot run.
 */
#include "FakeSecretStore.h"
#include "FullDisk.h"
#include "NotAFile.h"
#include "RecordFixtures.h"
#include "RefusedFolders.h"
#include "RefusedOpens.h"
#include "platform/UserDefaults.h"
#include "records/HistoryMeetingExporter.h"
#include "records/InterviewFileStore.h"
#include "records/InterviewHistoryIndex.h"
#include "records/InterviewJournal.h"
#include "records/InterviewRecordPatch.h"
#include "records/InterviewRepository.h"
#include "records/InterviewStorageKey.h"
#include "records/SealedBox.h"
#include "settings/KeychainStorage.h"
#include "support/JsonCoding.h"
#include "support/PrivateFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <sys/stat.h>

using namespace RecordFixtures;
using namespace Qt::StringLiterals;
using Kind = InterviewStorageError::Kind;

namespace {

// Thirty-two bytes, the length resolveKey() expects of a resolved key. Tests that need a failing
// key keep this length and change the fill byte, so the failure comes from the key's value and not
// from its size.
const QByteArray testKey = QByteArray(32, '\x2a');
const QString alice = u"user-alice"_s;
const QString bob = u"user-bob"_s;

// Asks stat() directly because the permission test compares exact octal modes.
mode_t modeOf(const QString &path)
{
    // Zeroed so that a path stat() cannot read gives mode 0, which matches neither 0700 nor 0600
    // and so fails the comparison.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Drops the file type bits and keeps the permission, set-id and sticky bits: a regular file's
    // 0100600 becomes 0600.
    return info.st_mode & 07777;
}

// A new QFileInfo on each call reads the size afresh, which matters because callers compare sizes
// before and after an append. A missing file gives 0.
qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

// A journal frame holding a patch that replay skips (generation 1, not above the snapshot's), padded so the
// frame is exactly `frameBytes` long.
QByteArray fillerFrame(const QUuid &id, qint64 frameBytes)
{
    // The patch is made from a record and itself, so it carries no change to the meeting; only the
    // id has to match the journal it goes into.
    InterviewRecord record(alice, InterviewSetup(), at(0));
    record.id = id;
    QJsonObject patch = InterviewRecordPatch(record, record).toJson();
    // Inserted empty before measuring, so that base already counts the key, its quotes and the
    // separator. From then on each letter of padding adds exactly one byte to the compact JSON.
    patch.insert("pad"_L1, QString());
    const qint64 base = QJsonDocument(patch).toJson(QJsonDocument::Compact).size();
    // A frame is 4 length bytes, the seal's overhead and the JSON, so the padding is what remains
    // after those and the unpadded JSON. The letter p needs no escaping and is one byte in UTF-8.
    // frameBytes must be at least 4 + overhead + base, or there is no room for the rest of the
    // patch.
    patch.insert("pad"_L1, QString(frameBytes - 4 - SealedBox::overhead - base, u'p'));
    const QByteArray body = *SealedBox::seal(testKey, QJsonDocument(patch).toJson(QJsonDocument::Compact));
    QByteArray frame(4, Qt::Uninitialized);
    // The length is big-endian and counts the sealed body alone, not its own 4 bytes: a frame of
    // 2,097,152 bytes states 2,097,148.
    qToBigEndian(quint32(body.size()), frame.data());
    return frame + body;
}

// Append mode creates the file when it is absent, which journalFoldBoundary() relies on to start a
// journal. A failed QVERIFY here marks the test as failed but returns only from this helper, so
// the caller runs on. The bytes reach the disk when the QFile is destroyed.
void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file. Where the
// difference matters, check existence as well, or compare through filesIn(), which lists names
// too.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file in `folder` with its bytes.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden entries are included so that a temporary file left under a dotted name would show up
    // as a difference. Subfolders are not listed, and a folder that does not exist gives an empty
    // map.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, contentOf(folder + u'/' + name));
    return files;
}

// A record saved three times: its snapshot (generation 1) and two journal frames (generations 2 and 3),
// each adding one transcript line and setting the revision to the generation.
InterviewRecord savedThrice(InterviewFileStore &store)
{
    // Starts with one transcript line, so that after generation n the record has n lines, revision
    // n and an update time of at(10 * n). A test can then tell from any of the three how many
    // journal frames were replayed.
    InterviewRecord record = meeting(alice, 1, 1);
    record.setup.meetingTitle = u"Design review"_s;
    for (int generation = 1; generation <= 3; ++generation) {
        if (generation > 1) record.transcript.append({u"line %1"_s.arg(generation), at(10 * generation), 0});
        record.revision = generation;
        record.updatedAt = at(10 * generation);
        // The store's returned record is taken over because it carries the storage generation. The
        // "gap" case needs that number to build a patch which skips ahead of it.
        record = store.save(record)->record;
    }
    return record;
}

} // namespace

// Qt Test calls these slots in the order of declaration, with init() before each test and again
// before each data row. A slot ending in _data supplies the rows for the slot of the same name.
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
    void damagedJournalKeepsItsGoodFrames_data();
    void damagedJournalKeepsItsGoodFrames();
    void folderInTheJournalsPlaceIsSetAside();
    void refusedWriteKeepsEveryFile_data();
    void refusedWriteKeepsEveryFile();
    void misplacedEntriesAreReported();
    void notAFileInTheStore_data();
    void notAFileInTheStore();
    void unreadableFilesAreNamed();
    void unusableFolderSaysWhatFailed_data();
    void unusableFolderSaysWhatFailed();
    void wrongKey();
    void staleIndexIsRescanned();
    void twoOwnersInOneFolder();
    void indexWriteFailureIsReportedApart();
    void userOnlyPermissions();
    void profiles();
    void damagedProfileIsSetAside_data();
    void damagedProfileIsSetAside();
    void profileTheKeyDoesNotOpenStays_data();
    void profileTheKeyDoesNotOpenStays();
    void resolveKey_data();
    void resolveKey();
    void keyFromSecretStore();
    void repositoryRunsOnItsWorker();
    void readsAnIndependentWriter();
    void readByAnIndependentReader();

private:
    // Runs the second implementation of the file format; skips when Python's cryptography package is missing.
    QByteArray runScript(const QStringList &arguments);
    // Held by pointer so that init() can replace it: assigning a new folder destroys the previous
    // one and removes its files.
    std::unique_ptr<QTemporaryDir> m_temp;
    // Path of the store's folder inside m_temp. init() sets the path without creating the folder.
    QString m_dir;
};

void InterviewStoreTest::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    // Left uncreated on purpose, because several tests check when the store makes its folder: a
    // refused save and a mere look for the key must both leave it absent.
    m_dir = m_temp->filePath(u"Interviews"_s);
}

// Follows one meeting through its normal life: the first save makes a snapshot, the second only a
// journal frame, a restart replays the two together, and compaction folds them into one file
// again.
void InterviewStoreTest::firstSaveThenJournal()
{
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 3, 1);
    auto first = store.save(record);
    QVERIFY(first && !first->indexError);
    // Numbering starts at 1 with the first snapshot. The second save below must give 2 although
    // record itself was not updated from the result, so the store works the number out from what
    // it already holds.
    QCOMPARE(first->record.storageGeneration, std::optional<qint64>(1));
    QVERIFY(QFile::exists(store.snapshotPath(record.id)));
    QVERIFY(!QFile::exists(store.journalPath(record.id)));
    // Read inside a lambda so that the file is closed again before the next save.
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
    // record was never replaced by the store's result, so the generation is set here by hand.
    // detailsLoaded marks a record that was read with its transcript and messages, unlike the
    // summaries in a listing.
    expected.storageGeneration = 2;
    expected.detailsLoaded = true;
    QCOMPARE(*loaded, expected);

    // With false the listing returns summaries: the counts are filled in but the details stay out.
    // The fixture's 3 lines and the one appended give 4, and its 2 messages and the streaming one
    // give 3.
    const auto listing = reopened.loadAll(alice, false);
    QVERIFY(listing);
    QCOMPARE(listing->records.size(), 1);
    QCOMPARE(listing->records.first().transcriptLineCount, std::optional<qint64>(4));
    QCOMPARE(listing->records.first().messageCount, std::optional<qint64>(3));
    QVERIFY(!listing->records.first().hasDetails());

    // Compaction moves the data without counting as a new save: the journal disappears, and a
    // fresh store still reads the same record at generation 2.
    QVERIFY(reopened.compact(record.id, alice));
    QVERIFY(!QFile::exists(store.journalPath(record.id)));
    QCOMPARE(*InterviewFileStore(m_dir, testKey).load(record.id, alice), expected);
}

void InterviewStoreTest::savingASummaryWritesNothing()
{
    InterviewFileStore store(m_dir, testKey);
    // metadata() leaves out the details. Storing such a record as a whole meeting would replace
    // its transcript with nothing, so the store must refuse it.
    const auto result = store.save(meeting(alice, 1, 1).metadata());
    QVERIFY(!result);
    QCOMPARE(result.error().kind, Kind::invalidRecord);
    // The refusal has to come before any disk work: not even the folder may have been created.
    QVERIFY(!QDir(m_dir).exists());
}

void InterviewStoreTest::patchFoldBoundary_data()
{
    QTest::addColumn<qint64>("patchBytes");
    QTest::addColumn<bool>("folds");
    QTest::newRow("524,287 appends") << qint64(524'287) << false;
    // 524,288 is 512 × 1024, and the limit is inclusive: a patch of exactly that size goes into a
    // new snapshot, while one byte less is still appended to the journal.
    QTest::newRow("524,288 folds") << qint64(524'288) << true;
}

// Builds the patch the store is expected to build, sizes it to the byte, and then saves the same
// change through the store to see which path it takes.
void InterviewStoreTest::patchFoldBoundary()
{
    QFETCH(qint64, patchBytes);
    QFETCH(bool, folds);
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 1, 0);
    QVERIFY(store.save(record));
    // One new message whose text brings the encoded patch to exactly `patchBytes`.
    InterviewRecord previous = record;
    // The pair mirrors the store's own view: the record on disk at generation 1 and the new one at
    // 2. Without these numbers the patch measured here could differ in size from the one the store
    // encodes.
    previous.storageGeneration = 1;
    record.messages.append(message(InterviewRecord::Message::assistantRole, QString()));
    InterviewRecord next = record;
    next.storageGeneration = 2;
    // Captures by reference, so each call encodes next as it is at that moment: first with an
    // empty message text to find base, then with the filled text to confirm the total.
    const auto encoded = [&] {
        return QJsonDocument(InterviewRecordPatch(previous, next).toJson()).toJson(QJsonDocument::Compact);
    };
    const qint64 base = encoded().size();
    // The letter a is one byte in UTF-8 and is not escaped in JSON, so the number of characters
    // equals the number of bytes still wanted.
    next.messages.last().text = QString(patchBytes - base, u'a');
    QCOMPARE(encoded().size(), patchBytes);
    // Only the text is copied, because record already holds the same message. Creating a second
    // message could change other fields and, with them, the patch size.
    record.messages.last().text = next.messages.last().text;

    QVERIFY(store.save(record));
    // The size is that of the compact JSON before sealing, not of the finished journal frame.
    QCOMPARE(QFile::exists(store.journalPath(record.id)), !folds);
    const auto loaded = InterviewFileStore(m_dir, testKey).load(record.id, alice);
    QVERIFY(loaded);
    QCOMPARE(loaded->messages.last().text.size(), patchBytes - base);
    // Folding counts as a save like any other: the generation is 2 whether the change sits in the
    // journal or in a new snapshot.
    QCOMPARE(loaded->storageGeneration, std::optional<qint64>(2));
}

void InterviewStoreTest::journalFoldBoundary_data()
{
    QTest::addColumn<qint64>("journalBytes");
    QTest::addColumn<bool>("folds");
    QTest::newRow("2,097,151 takes another frame") << qint64(2'097'151) << false;
    // 2,097,152 is 2 × 1024 × 1024. What counts is the journal's size before the save, so at
    // 2,097,151 bytes it still takes a frame and grows past the limit.
    QTest::newRow("2,097,152 folds") << qint64(2'097'152) << true;
}

void InterviewStoreTest::journalFoldBoundary()
{
    QFETCH(qint64, journalBytes);
    QFETCH(bool, folds);
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 1, 0);
    QVERIFY(store.save(record));
    // Only the snapshot exists so far, so this creates the journal with the filler as its sole
    // frame. Replay skips that frame, leaving the meeting unchanged while the file has the wanted
    // size.
    append(store.journalPath(record.id), fillerFrame(record.id, journalBytes));
    // Checks fillerFrame()'s arithmetic first. A size wrong by one would put the row on the other
    // side of the boundary.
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

// A crash in the middle of an append leaves a frame shorter than its length claims. Loading must
// pass over it, and the next save must remove it before writing.
void InterviewStoreTest::tornJournalTail()
{
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 1, 0);
    QVERIFY(store.save(record));
    record.transcript.append({u"second"_s, at(10), 0});
    QVERIFY(store.save(record));
    const QString journal = store.journalPath(record.id);
    // The journal's size with its one good frame. After the third save it must be larger, which
    // shows that the good frame was kept and another one added.
    const qint64 whole = sizeOf(journal);
    append(journal, QByteArray::fromHex("0000010061626364")); // a length of 256 with 4 bytes of body

    const auto loaded = InterviewFileStore(m_dir, testKey).load(record.id, alice);
    QVERIFY(loaded);
    QCOMPARE(loaded->transcript.last().text, u"second"_s);

    record.transcript.append({u"third"_s, at(20), 0});
    QVERIFY(store.save(record));
    const auto frames = InterviewJournal::read(journal);
    QVERIFY(frames);
    // "second" and "third" are the two frames; the first save went into the snapshot. Had the new
    // frame been written behind the torn bytes, its own first bytes would have been taken for the
    // missing part of that body.
    QCOMPARE(frames->bodies.size(), 2);
    QCOMPARE(frames->validLength, sizeOf(journal)); // the torn bytes were cut off before the append
    QVERIFY(sizeOf(journal) > whole);
    QCOMPARE(InterviewFileStore(m_dir, testKey).load(record.id, alice)->transcript.last().text, u"third"_s);
}

void InterviewStoreTest::failedSyncCutsTheFrameOff()
{
    // This test drives InterviewJournal directly, without a store to create the folder, so it
    // makes the folder itself.
    QDir().mkpath(m_dir);
    const QString journal = m_dir + u"/j.journal"_s;
    QVERIFY(InterviewJournal::append(journal, "first frame"));
    const qint64 before = sizeOf(journal);
    const auto failed = [&] {
        // The fault lasts only as long as this object. It ends when the lambda returns, so the
        // later append meets a working disk.
        FullDisk disk(qint64(1) << 30, 0);
        return InterviewJournal::append(journal, "unsynced frame");
    }();
    QVERIFY(!failed);
    // The append failed, but its outcome is known: the error does not call the journal's state
    // uncertain, which the unchanged size below confirms.
    QVERIFY(!failed.error().journalUncertain);
    // Left in place, the frame would be replayed under a generation the store's base never reached.
    QCOMPARE(sizeOf(journal), before);
    QVERIFY(InterviewJournal::append(journal, "next frame"));
    // Reading back exactly two bodies shows that the failed frame left no bytes between them,
    // since leftovers would have been parsed before "next frame".
    QCOMPARE(InterviewJournal::read(journal)->bodies, QList<QByteArray>({"first frame", "next frame"}));
}

// keptGeneration follows from savedThrice(): the snapshot is 1 and the two frames are 2 and 3.
// Damage behind the frames keeps 3, damage in the last keeps 2, and damage in the first leaves
// only the snapshot.
void InterviewStoreTest::damagedJournalKeepsItsGoodFrames_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("keptGeneration");
    QTest::newRow("bytes after the last frame") << u"junk"_s << 3;
    QTest::newRow("four zero bytes after it") << u"zeros"_s << 3;
    QTest::newRow("the last frame zeroed") << u"zeroed last"_s << 2;
    QTest::newRow("a byte flipped in the last frame") << u"flip last"_s << 2;
    // The second frame is intact here but still lost: its patch builds on generation 2, which can
    // no longer be reached, so replay stops at the snapshot.
    QTest::newRow("a byte flipped in the first frame") << u"flip first"_s << 1;
    QTest::newRow("a length beyond a frame's limit") << u"huge length"_s << 3;
    QTest::newRow("a frame two generations ahead") << u"gap"_s << 3;
}

// Rewrites the journal with one kind of damage, then checks the whole recovery: what is kept, what
// the user is told, where the damaged bytes went, and that later saves and deletion still work.
void InterviewStoreTest::damagedJournalKeepsItsGoodFrames()
{
    QFETCH(QString, damage);
    QFETCH(int, keptGeneration);
    InterviewFileStore store(m_dir, testKey);
    const InterviewRecord saved = savedThrice(store);
    const QString journal = store.journalPath(saved.id);
    QByteArray bytes = contentOf(journal);
    const auto frames = InterviewJournal::parse(bytes);
    QCOMPARE(frames.bodies.size(), 2);
    // Where the second frame starts, counted from the beginning of the file. The cases that damage
    // only that frame work from this offset.
    const qint64 last = frames.offsets.at(1);
    // Taken as a length, deadbeef is 3,735,928,559, far more than the 60 bytes that follow.
    if (damage == u"junk"_s) bytes += QByteArray::fromHex("deadbeef") + QByteArray(60, '\x5a');
    // Four zero bytes read as a frame whose length is 0.
    if (damage == u"zeros"_s) bytes += QByteArray(4, '\0');
    // The frame's bytes become zeros but the file keeps its size, so the size alone gives no hint
    // of the damage.
    if (damage == u"zeroed last"_s) bytes = bytes.left(last) + QByteArray(bytes.size() - last, '\0');
    // Byte 40 of a frame lies behind the 4 length bytes, at byte 36 of the sealed body. The length
    // stays correct, and the seal's check is what has to catch the single flipped bit.
    if (damage == u"flip last"_s) bytes[last + 40] = char(bytes.at(last + 40) ^ 0x01);
    if (damage == u"flip first"_s) bytes[40] = char(bytes.at(40) ^ 0x80);
    // The length 0x01000001 is 16,777,217, one more than 2 to the power of 24, with only 8 bytes
    // behind it.
    if (damage == u"huge length"_s) bytes += QByteArray::fromHex("01000001") + QByteArray(8, 'x');
    if (damage == u"gap"_s) {
        // Differs from the saved record in its generation alone: 5, where 4 would come next after
        // 3. The frame is well formed and opens with the right key, so only the check of the
        // numbering can reject it.
        InterviewRecord ahead = saved;
        ahead.storageGeneration = 5;
        const QByteArray body = *SealedBox::seal(
            testKey, QJsonDocument(InterviewRecordPatch(saved, ahead).toJson()).toJson(QJsonDocument::Compact));
        QByteArray length(4, Qt::Uninitialized);
        qToBigEndian(quint32(body.size()), length.data());
        bytes += length + body;
    }
    QFile file(journal);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // Flushed before the time is set, because writing buffered bytes afterwards would move the
    // modification time again.
    QVERIFY(file.flush());
    // Damage in the same clock tick as the history index's last write: file times are that coarse.
    const QDateTime indexTime = QFileInfo(store.indexPath(alice)).lastModified();
    // With equal times, a check for "journal newer than index" finds nothing, so the listing has
    // to notice the damage some other way. The file must still be open for setFileTime(), which is
    // why close() comes after it.
    if (indexTime.isValid()) QVERIFY(file.setFileTime(indexTime, QFileDevice::FileModificationTime));
    file.close();

    // The listing after a restart keeps the meeting at its last good frame and says what was set aside.
    InterviewFileStore reopened(m_dir, testKey);
    const auto listing = reopened.loadAll(alice, false);
    QVERIFY(listing);
    // A meeting recovered in part counts as recovered and not as unreadable, so it is told to the
    // user once and not twice.
    QCOMPARE(listing->unreadableCount, 0);
    QCOMPARE(listing->records.size(), 1);
    QCOMPARE(listing->records.first().revision, keptGeneration);
    QVERIFY(listing->records.first().isUnfinished()); // so it is offered for recovery
    QCOMPARE(listing->recovered.size(), 1);
    const InterviewJournalRecovery recovery = listing->recovered.first();
    QCOMPARE(recovery.id, saved.id);
    // keptUpTo is the update time of the last good generation: at(30) when all three are kept,
    // at(10) when only the snapshot is.
    QCOMPARE(recovery.keptUpTo, at(10 * keptGeneration));
    QVERIFY(recovery.lostBytes && *recovery.lostBytes > 0);
    QVERIFY(!QFile::exists(journal));
    // The file set aside holds the complete damaged journal, good frames included, so it must
    // equal the bytes written above and not just the rejected tail.
    QCOMPARE(contentOf(m_dir + u'/' + recovery.asideFileName), bytes); // nothing destroyed
    QVERIFY(recovery.asideFileName.startsWith(QFileInfo(journal).fileName() + u".corrupt-"_s));
    QVERIFY2(listing->notice().withRecovery.contains(u"Design review"_s), qPrintable(listing->notice().withRecovery));
    QVERIFY2(listing->notice().withRecovery.contains(recovery.asideFileName),
             qPrintable(listing->notice().withRecovery));

    const auto loaded = reopened.load(saved.id, alice);
    QVERIFY(loaded);
    QCOMPARE(loaded->revision, keptGeneration);
    QCOMPARE(loaded->transcript.size(), keptGeneration);
    QCOMPARE(loaded->storageGeneration, std::optional<qint64>(keptGeneration));
    QVERIFY(reopened.loadAll(alice, false)->recovered.isEmpty()); // told once

    // The recovered meeting takes checkpoints again, and they last.
    InterviewRecord next = *loaded;
    next.transcript.append({u"after recovery"_s, at(100), 0});
    QVERIFY(reopened.save(next));
    // The damaged journal was moved away, so this save starts a new one under the usual name.
    QVERIFY(QFile::exists(journal));
    const auto again = InterviewFileStore(m_dir, testKey).load(saved.id, alice);
    QVERIFY(again);
    QCOMPARE(again->transcript.last().text, u"after recovery"_s);
    // Numbering goes on from what was kept: after falling back to 1 the next save is 2, although a
    // lost frame once had that number.
    QCOMPARE(again->storageGeneration, std::optional<qint64>(keptGeneration + 1));

    // Deleting the meeting takes the damaged journal with it.
    QVERIFY(reopened.remove(saved.id, alice));
    QVERIFY(!QFile::exists(m_dir + u'/' + recovery.asideFileName));
}

// A folder where a journal belongs holds no frame to read: the meeting is kept as its snapshot, offered and
// listed, and the folder is set aside with what is in it.
void InterviewStoreTest::folderInTheJournalsPlaceIsSetAside()
{
    InterviewFileStore store(m_dir, testKey);
    const InterviewRecord saved = savedThrice(store);
    const QString journal = store.journalPath(saved.id);
    QVERIFY(QFile::remove(journal));
    QVERIFY(QDir().mkpath(journal));
    // A file inside makes the folder non-empty, so the test can tell whether setting it aside
    // carried the contents along.
    QFile inside(journal + u"/inside"_s);
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.close();

    InterviewFileStore reopened(m_dir, testKey);
    const auto listing = reopened.loadAll(alice, false);
    QVERIFY(listing);
    QCOMPARE(listing->unreadableCount, 0);
    QCOMPARE(listing->records.size(), 1);
    QCOMPARE(listing->records.first().revision, 1);   // the snapshot, before the journal's frames
    QVERIFY(listing->records.first().isUnfinished()); // so it is offered for recovery
    QCOMPARE(listing->recovered.size(), 1);
    const InterviewJournalRecovery recovery = listing->recovered.first();
    QCOMPARE(recovery.id, saved.id);
    // at(10) is the update time savedThrice() gave the snapshot. The journal held generations 2
    // and 3 and was removed above, so nothing later can be kept.
    QCOMPARE(recovery.keptUpTo, at(10));
    QVERIFY(!QFileInfo::exists(journal));
    QVERIFY(recovery.asideFileName.startsWith(QFileInfo(journal).fileName() + u".corrupt-"_s));
    QVERIFY(QFileInfo::exists(m_dir + u'/' + recovery.asideFileName + u"/inside"_s)); // nothing destroyed
    QVERIFY(listing->misplaced.isEmpty());                                            // named once, as set aside
    // Compares the full sentence, so the wording, the title, the local short date and the new file
    // name must all agree. A folder is called a folder here and not a damaged journal.
    QCOMPARE(listing->notice().withRecovery,
             u"\u201CDesign review\u201D was recovered as it was saved at %1; its journal was a folder, not a file, "
             "and was set aside as %2."_s.arg(QLocale().toString(at(10).toLocalTime(), QLocale::ShortFormat),
                                              recovery.asideFileName));

    // It opens, and takes checkpoints again.
    const auto loaded = reopened.load(saved.id, alice);
    QVERIFY(loaded);
    QCOMPARE(loaded->transcript.size(), 1);
    InterviewRecord next = *loaded;
    next.transcript.append({u"after recovery"_s, at(100), 0});
    QVERIFY(reopened.save(next));
    QCOMPARE(InterviewFileStore(m_dir, testKey).load(saved.id, alice)->transcript.last().text, u"after recovery"_s);
}

void InterviewStoreTest::refusedWriteKeepsEveryFile_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("cause"); // ENOSPC from a write that does not fit; the others from the file's open
    const QList<std::pair<const char *, QString>> writes{{"a new meeting's snapshot", u"first save"_s},
                                                         {"a checkpoint's journal frame", u"checkpoint"_s},
                                                         {"a fold into a new snapshot", u"fold"_s},
                                                         {"the end of a meeting's compaction", u"compaction"_s},
                                                         {"the profile", u"profile"_s},
                                                         {"the history index", u"index"_s}};
    // Six writes by three causes make 18 rows. The causes are passed as errno values so that the
    // test can compare them with the number the error reports.
    const QList<std::pair<const char *, int>> causes{
        {"full disk", ENOSPC}, {"read-only file system", EROFS}, {"not the user's to write", EACCES}};
    for (const auto &[writeName, write] : writes)
        for (const auto &[causeName, cause] : causes)
            QTest::addRow("%s, %s", writeName, causeName) << write << cause;
}

// Whichever file the disk refuses, and for whatever reason, nothing on disk changes, and the error carries the
// system's reason, so that what the user is asked to do follows it.
void InterviewStoreTest::refusedWriteKeepsEveryFile()
{
    QFETCH(QString, write);
    QFETCH(int, cause);
    InterviewFileStore store(m_dir, testKey);
    // Stored first so that each case also has a profile on disk that a refused write could harm.
    QVERIFY(store.saveProfile(InterviewSetup(), alice));
    // For "first save" the meeting has not been stored yet, so the listing at the end must be
    // empty. In the other cases generation 3 is on disk and has to survive.
    InterviewRecord record = write == u"first save"_s ? meeting(alice, 1, 0) : savedThrice(store);
    // The journal already holds two frames, so this one takes it past the 2,097,152-byte limit and
    // the next save has to fold. Replay skips the filler, hence revision 3 is still expected
    // afterwards.
    if (write == u"fold"_s) append(store.journalPath(record.id), fillerFrame(record.id, 2'097'152));
    // Without an index the listing has to scan and then write a new one, and that write is the one
    // refused.
    if (write == u"index"_s) QVERIFY(QFile::remove(store.indexPath(alice)));
    // Taken after the preparations, so the comparison covers only what the refused write did.
    const QMap<QString, QByteArray> before = filesIn(m_dir);

    std::optional<InterviewStorageError> error;
    {
        // At most one of the two faults is installed, and both end with this block, so the checks
        // below run on a disk that works again.
        std::optional<FullDisk> disk;
        // A checkpoint writes into the journal itself, while the other writes go to a replacement
        // file. The refusal has to be aimed at the one the tested write will open.
        std::optional<RefusedOpens> refused;
        if (cause == ENOSPC)
            disk.emplace();
        else
            refused.emplace(
                write == u"checkpoint"_s ? RefusedOpens::Refused::journal : RefusedOpens::Refused::replacement, cause);
        record.transcript.append({u"not saved"_s, at(99), 0});
        // An end time makes the meeting finished. Because this change must not reach the disk, the
        // reopened record still has to report itself as unfinished.
        record.endedAt = at(99);
        if (write == u"compaction"_s) {
            const auto compacted = store.compact(record.id, alice);
            if (!compacted) error = compacted.error();
        } else if (write == u"profile"_s) {
            InterviewSetup changed;
            changed.role = u"not saved"_s;
            const auto saved = store.saveProfile(changed, alice);
            if (!saved) error = saved.error();
        } else if (write == u"index"_s) {
            // A failed index write does not fail the listing: it succeeds, and the error travels
            // beside the records in indexError.
            const auto listing = store.loadAll(alice, false);
            QVERIFY(listing);
            error = listing->indexError;
        } else {
            const auto saved = store.save(record);
            if (!saved) error = saved.error();
        }
    }
    QVERIFY(error);
    // The system's number must come through unchanged, as the advice given to the user depends on
    // it.
    QCOMPARE(error->systemError, cause);
    QVERIFY2(error->description().endsWith(QString::fromLocal8Bit(std::strerror(cause))),
             qPrintable(error->description()));
    // Not a byte of what was on disk changed, nothing was added, and a restart reads the last saved version.
    QCOMPARE(filesIn(m_dir), before);
    InterviewFileStore reopened(m_dir, testKey);
    const auto listing = reopened.loadAll(alice, false);
    QVERIFY(listing);
    QCOMPARE(listing->unreadableCount, 0);
    QCOMPARE(listing->records.size(), write == u"first save"_s ? 0 : 1);
    if (write != u"first save"_s) {
        QCOMPARE(reopened.load(record.id, alice)->revision, 3);
        QVERIFY(reopened.load(record.id, alice)->isUnfinished());
    }
}

void InterviewStoreTest::misplacedEntriesAreReported()
{
    InterviewFileStore store(m_dir, testKey);
    const InterviewRecord kept = meeting(alice, 1, 0);
    QVERIFY(store.save(kept));
    // Named exactly as a snapshot would be, with a fresh id, so only its being a folder tells it
    // from a meeting.
    const QString folderName = JsonCoding::uuidText(QUuid::createUuid()) + u".interview"_s;
    QVERIFY(QDir().mkpath(m_dir + u'/' + folderName));
    for (int listingNumber = 0; listingNumber < 2; ++listingNumber) { // a scan, then the index's answer
        // A fresh store each time, so the second round cannot draw on what the first object
        // remembered. The folder has to be known from the index on disk.
        const auto listing = InterviewFileStore(m_dir, testKey).loadAll(alice, false);
        QVERIFY(listing);
        QCOMPARE(listing->records.size(), 1);
        // The folder counts as one unreadable entry and is also listed under misplaced, where its
        // name is given.
        QCOMPARE(listing->unreadableCount, 1);
        QCOMPARE(listing->misplaced.size(), 1);
        QCOMPARE(listing->misplaced.first().name, folderName);
        QVERIFY2(listing->notice().withRecovery.contains(folderName), qPrintable(listing->notice().withRecovery));
    }

    // The application's folder replaced by a file hides every meeting: the listing and the key say so.
    const QString data = m_temp->filePath(u"data/Quillet"_s);
    QVERIFY(QDir().mkpath(QFileInfo(data).path()));
    // An ordinary file where the parent of the interview folder belongs, so no path below it can
    // be opened or created.
    QFile blocker(data);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString interviews = data + u"/Interviews"_s;
    const auto listing = InterviewFileStore(interviews, testKey).loadAll(alice, false);
    QVERIFY(!listing);
    QVERIFY2(listing.error().description().contains(data), qPrintable(listing.error().description()));
    // This must be an error and not the answer "no files". Taken for a first start, it would allow
    // a new key to be made while the real files are merely out of reach.
    const auto encrypted = InterviewStorageKey::hasEncryptedFiles(interviews);
    QVERIFY(!encrypted);
    QVERIFY2(encrypted.error().description().contains(data), qPrintable(encrypted.error().description()));
    // The step that needs the Recover storage button is told only beside it.
    const StorageNotice told = encrypted.error().notice();
    QVERIFY2(told.withRecovery.endsWith(u"; move it away, then choose Recover storage"_s),
             qPrintable(told.withRecovery));
    QVERIFY2(told.withoutRecovery.endsWith(u"; move it away"_s), qPrintable(told.withoutRecovery));
    QVERIFY(!InterviewFileStore(interviews, testKey).save(kept));
}

void InterviewStoreTest::notAFileInTheStore_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("place");
    // Each place is combined with each kind from NotAFile::kinds(). A place added here also needs
    // its path and its expectations in the test below.
    for (const QString &place : {u"snapshot"_s, u"journal"_s, u"index"_s, u"profile"_s, u"export"_s})
        for (const QString &kind : NotAFile::kinds())
            QTest::newRow(qPrintable(kind + u" as the "_s + place)) << kind << place;
}

// A pipe, socket or device in the place of one of the store's files is never opened (a pipe's open would hold the
// store's thread, and with it every save, for good) and never destroyed: it is named where the user reads about
// the meetings, and set aside where the store sets aside what it cannot read.
void InterviewStoreTest::notAFileInTheStore()
{
    QFETCH(QString, kind);
    QFETCH(QString, place);
    InterviewFileStore store(m_dir, testKey);
    const InterviewRecord saved = savedThrice(store);
    QVERIFY(store.saveProfile(InterviewSetup(), alice));
    // The snapshot case uses an unused id, so the saved meeting stays intact and every listing
    // still has exactly one record. The export path lies in the temporary folder itself, outside
    // the store's.
    const QString path = place == u"snapshot"_s
                             ? m_dir + u'/' + JsonCoding::uuidText(QUuid::createUuid()) + u".interview"_s
                         : place == u"journal"_s ? store.journalPath(saved.id)
                         : place == u"index"_s   ? store.indexPath(alice)
                         : place == u"profile"_s ? store.profilePath(alice)
                                                 : m_temp->filePath(HistoryMeetingExporter::fileName(saved));
    // Clears the real journal, index or profile so the special file can take its name. For the
    // snapshot and export places nothing is there yet, so the result is not checked.
    QFile::remove(path);
    const auto made = NotAFile::make(kind, path);
    QVERIFY(made);
    // Remembered so that later checks can show the same type of file still at its place or under
    // its new name, rather than an ordinary file put there instead.
    const mode_t type = NotAFile::typeAt(path);
    // Set up before the reopened store touches anything and asked only at the very end, so it
    // covers the listing, load, save and export in between.
    NotAFile::PipeWatch watch(made->pipe);
    const QString name = QFileInfo(path).fileName();
    const QString named = name + u"\u201D in the \u201CInterviews\u201D folder is "_s + made->noun +
                          u", not an interview file, and is not read."_s;

    InterviewFileStore reopened(m_dir, testKey);
    if (place == u"export"_s) {
        // Never replaced: the export takes the next free name.
        const auto exported = HistoryMeetingExporter::exportRecord(saved, m_temp->path());
        QVERIFY(exported);
        QCOMPARE(QFileInfo(*exported).fileName(), QFileInfo(path).completeBaseName() + u" (1).md"_s);
        QCOMPARE(NotAFile::typeAt(path), type);
    } else if (place == u"profile"_s) {
        // loadProfile() only reports the problem and leaves the file alone; readProfile() below is
        // the call that moves it aside and falls back to the default setup.
        const auto loaded = reopened.loadProfile(alice);
        QVERIFY(!loaded);
        QVERIFY2(loaded.error().description().contains(path + u" is "_s + made->noun + u", not a file"_s),
                 qPrintable(loaded.error().description()));
        const InterviewFileStore::ProfileRead read = reopened.readProfile(alice);
        QVERIFY(read.problem);
        QCOMPARE(read.problem->outcome, InterviewProfileProblem::Outcome::setAside);
        QCOMPARE(NotAFile::typeAt(read.problem->asidePath), type); // only renamed
        // Mode 0 means that nothing is left at the old path.
        QCOMPARE(NotAFile::typeAt(path), mode_t(0));
    } else {
        for (int listingNumber = 0; listingNumber < 2; ++listingNumber) { // a scan, then the index (if any) answers
            const auto listing = reopened.loadAll(alice, false);
            QVERIFY(listing);
            QCOMPARE(listing->records.size(), 1);
            if (place == u"journal"_s) {
                if (listingNumber > 0) continue; // told once, as set aside
                QCOMPARE(listing->recovered.size(), 1);
                const InterviewJournalRecovery recovery = listing->recovered.first();
                QVERIFY2(listing->notice().withRecovery.contains(u"its journal was "_s + made->noun +
                                                                 u", not a file, and was set "
                                                                 "aside as "_s +
                                                                 recovery.asideFileName),
                         qPrintable(listing->notice().withRecovery));
                QCOMPARE(NotAFile::typeAt(m_dir + u'/' + recovery.asideFileName), type);
                QVERIFY(reopened.load(saved.id, alice)); // it opens, and takes checkpoints again
                continue;
            }
            QVERIFY2(listing->notice().withRecovery.contains(named), qPrintable(listing->notice().withRecovery));
            QCOMPARE(NotAFile::typeAt(path), type);
            if (place == u"snapshot"_s) {
                QCOMPARE(listing->unreadableCount, 1);
                QCOMPARE(listing->unreadableFiles, QStringList{name});
            } else {
                // The meeting is still listed, because the scan stands in for the index, but the
                // index cannot be replaced and the error comes back with each listing.
                QVERIFY(listing->indexError);
                QVERIFY2(listing->indexError->description().contains(path + u" is "_s + made->noun),
                         qPrintable(listing->indexError->description()));
            }
        }
        // A save goes on; only the index's update is refused, by name.
        InterviewRecord next = *reopened.load(saved.id, alice);
        next.transcript.append({u"later"_s, at(100), 0});
        const auto written = reopened.save(next);
        QVERIFY(written);
        // The record's own files are written in every case; the index error appears only where the
        // special file sits in the index's place.
        QCOMPARE(bool(written->indexError), place == u"index"_s);
    }
    QVERIFY(!watch.opened());
}

// A snapshot that cannot be read is named where History counts it, whether the listing scans or the index answers.
void InterviewStoreTest::unreadableFilesAreNamed()
{
    InterviewFileStore store(m_dir, testKey);
    QVERIFY(store.save(meeting(alice, 1, 0)));
    const InterviewRecord cut = meeting(alice, 2, 0);
    QVERIFY(store.save(cut));
    const QString snapshot = store.snapshotPath(cut.id);
    const QByteArray whole = contentOf(snapshot);
    QFile half(snapshot);
    QVERIFY(half.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Half of a sealed file still has the right name but can no longer pass the seal's check.
    half.write(whole.left(whole.size() / 2));
    half.close();
    const QString told =
        u"1 interview file(s) could not be read: \u201C"_s + QFileInfo(snapshot).fileName() +
        u"\u201D in the \u201CInterviews\u201D folder. They remain on disk; other interviews are available."_s;
    for (int listingNumber = 0; listingNumber < 2; ++listingNumber) { // a scan, then the index's answer
        const auto listing = InterviewFileStore(m_dir, testKey).loadAll(alice, false);
        QVERIFY(listing);
        QCOMPARE(listing->records.size(), 1);
        QCOMPARE(listing->notice().withRecovery, told);
        QCOMPARE(listing->notice().file, QDir::toNativeSeparators(m_dir)); // where to look, in full, to copy
    }

    // An index that counts without naming, as an earlier version wrote it, is scanned again to name them.
    const QString indexPath = store.indexPath(alice);
    // Edits the stored index from outside the store: open the seal, drop one field, seal it again
    // with the same key. Everything else stays valid, so the missing field alone has to cause the
    // new scan.
    QJsonObject index = QJsonDocument::fromJson(*SealedBox::open(testKey, contentOf(indexPath))).object();
    QVERIFY(index.contains("unreadableFiles"_L1));
    index.remove("unreadableFiles"_L1);
    // Written after the meetings' files, so its time does not make it look out of date.
    QVERIFY(PrivateFiles::replace(indexPath, *SealedBox::seal(testKey, QJsonDocument(index).toJson())));
    const auto listing = InterviewFileStore(m_dir, testKey).loadAll(alice, false);
    QVERIFY(listing);
    QCOMPARE(listing->notice().withRecovery, told);
    // The scan must also have written the names back, so that the next listing can be answered
    // from the index.
    QCOMPARE(InterviewHistoryIndex::fromJson(
                 QJsonDocument::fromJson(*SealedBox::open(testKey, contentOf(indexPath))).object())
                 ->unreadableFiles,
             QStringList{QFileInfo(snapshot).fileName()});

    // Beyond three, the rest are counted.
    for (int i = 0; i < 4; ++i) {
        QFile junk(m_dir + u'/' + u"junk-%1.interview"_s.arg(i));
        QVERIFY(junk.open(QIODevice::WriteOnly));
    }
    const QString many = InterviewFileStore(m_dir, testKey).loadAll(alice, false)->notice().withRecovery;
    QVERIFY2(many.startsWith(u"5 interview file(s) could not be read: \u201C"_s) &&
                 many.contains(u" and 2 more in the \u201CInterviews\u201D folder. They remain on disk"_s),
             qPrintable(many));
}

void InterviewStoreTest::unusableFolderSaysWhatFailed_data()
{
    QTest::addColumn<QString>("folder"); // "present", "absent" or "a file" in its place
    QTest::addColumn<int>("mkdirError");
    QTest::addColumn<int>("chmodError");
    QTest::addColumn<QString>("expected"); // "<folder>" stands for the interview folder's path
    // The folder exists, so creating it is not refused and the error comes from setting its mode.
    // The text after the last colon is the system's own message for the error number.
    QTest::newRow("present on a read-only file system")
        << u"present"_s << 0 << EROFS
        << u"Interview folder could not be made private: <folder>: Read-only file system"_s;
    QTest::newRow("present and another user's")
        << u"present"_s << 0 << EPERM
        << u"Interview folder could not be made private: <folder>: Operation not permitted"_s;
    QTest::newRow("absent, in a folder that takes no new one")
        << u"absent"_s << EACCES << 0 << u"Interview folder could not be created: <folder>: Permission denied"_s;
    // Both error numbers are 0, so nothing is refused artificially: the message comes from the
    // real file that stands where the folder should be.
    QTest::newRow("a file in its place") << u"a file"_s << 0 << 0
                                         << u"Interview folder could not be created: <folder>: Not a directory"_s;
}

void InterviewStoreTest::unusableFolderSaysWhatFailed()
{
    QFETCH(QString, folder);
    QFETCH(int, mkdirError);
    QFETCH(int, chmodError);
    QFETCH(QString, expected);
    InterviewFileStore store(m_dir, testKey);
    // Gives the existing folder a meeting, so the comparison of files has something to lose. For
    // the other two cases the list of files is empty before and after.
    if (folder == u"present"_s) QVERIFY(store.save(meeting(alice, 1, 0)));
    if (folder == u"a file"_s) {
        QFile blocker(m_dir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QMap<QString, QByteArray> before = filesIn(m_dir);

    std::optional<InterviewStorageError> error;
    {
        // Active only during this one save, so the folder can be read normally again for the
        // comparison.
        RefusedFolders refused(mkdirError, chmodError);
        const auto saved = store.save(meeting(alice, 2, 0));
        if (!saved) error = saved.error();
    }
    QVERIFY(error);
    QCOMPARE(error->description(), QString(expected).replace(u"<folder>"_s, m_dir));
    QCOMPARE(filesIn(m_dir), before); // nothing written, nothing lost
}

void InterviewStoreTest::wrongKey()
{
    InterviewFileStore store(m_dir, testKey);
    const InterviewRecord record = meeting(alice, 2, 1);
    QVERIFY(store.save(record));
    QVERIFY(store.saveProfile(InterviewSetup(), alice));

    // The same length as testKey, so the files are rejected because the seal does not open and not
    // because the key is malformed.
    InterviewFileStore other(m_dir, QByteArray(32, '\x07'));
    QCOMPARE(other.load(record.id, alice).error().kind, Kind::unreadable);
    QCOMPARE(other.loadProfile(alice).error().kind, Kind::unreadable);
    QCOMPARE(other.save(record).error().kind, Kind::unreadable); // its stored version cannot be read
    const auto listing = other.loadAll(alice, false);
    QVERIFY(listing);
    // The meeting is counted and not dropped in silence, so a user with the wrong key sees that
    // something is there.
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
    // This copy says the meeting has 1 line. It is put back after the second save to reproduce an
    // index that missed the journal's last frame.
    const QByteArray oldIndex = old.readAll();
    old.close();

    // A crash between the journal append and the index update: the index is older than the journal.
    record.transcript.append({u"more"_s, at(9), 0});
    QVERIFY(store.save(record));
    QFile stale(index);
    QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stale.write(oldIndex);
    QVERIFY(stale.flush());
    // Back-dated by 60 seconds so that the index is clearly older than the journal. Without it,
    // both could fall into the same tick of the file clock and look equally old.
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
    // The expected text is the SHA-256 digest of "abc" in lower-case hex. Pinning it matters
    // because the index's file name is made from this hash: with another hash, existing indexes
    // would no longer be found.
    QCOMPARE(InterviewFileStore::ownerHash(u"abc"_s),
             u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);

    InterviewFileStore reopened(m_dir, testKey);
    const auto aliceList = reopened.loadAll(alice, false);
    QCOMPARE(aliceList->records.size(), 1);
    QCOMPARE(aliceList->records.first().id, mine.id);
    QCOMPARE(aliceList->unreadableCount, 0); // the other owner's record is skipped, not counted
    // With true the listing carries full details, so the transcript's 2 lines can be counted
    // directly.
    QCOMPARE(reopened.loadAll(bob, true)->records.first().transcript.size(), 2);

    // Another owner's record can be neither opened, folded nor removed.
    QCOMPARE(reopened.load(theirs.id, alice).error().kind, Kind::invalidRecord);
    QCOMPARE(reopened.compact(theirs.id, alice).error().kind, Kind::invalidRecord);
    QCOMPARE(reopened.remove(theirs.id, alice).error().kind, Kind::invalidRecord);
    QVERIFY(QFile::exists(store.snapshotPath(theirs.id)));

    // A new record of one owner makes the other's index out of date; its next listing still lists its own.
    QVERIFY(reopened.save(meeting(alice, 1, 0)));
    // The folder now holds three meetings: two of the first owner and one of the second. Each
    // listing must rebuild its own view without picking up the other's.
    QCOMPARE(reopened.loadAll(bob, false)->records.size(), 1);
    QCOMPARE(reopened.loadAll(alice, false)->records.size(), 2);

    QVERIFY(reopened.remove(mine.id, alice));
    QVERIFY(!QFile::exists(store.snapshotPath(mine.id)));
    QCOMPARE(reopened.loadAll(alice, false)->records.size(), 1);
}

void InterviewStoreTest::indexWriteFailureIsReportedApart()
{
    InterviewFileStore store(m_dir, testKey);
    // Creates the store's folder too, as a parent. A folder cannot be replaced by a file of the
    // same name, so each attempt to write the index fails.
    QVERIFY(QDir().mkpath(store.indexPath(alice))); // a folder where the index should go
    const InterviewRecord record = meeting(alice, 1, 1);
    const auto saved = store.save(record);
    QVERIFY(saved);             // the record's files are written ...
    QVERIFY(saved->indexError); // ... and the index problem is told apart
    QVERIFY(InterviewFileStore(m_dir, testKey).load(record.id, alice));

    const auto listing = InterviewFileStore(m_dir, testKey).loadAll(alice, false);
    QVERIFY(listing);
    // The fresh store finds no usable index and scans, which still yields the meeting. The failed
    // index write is reported again and does not stay silent after the first time.
    QVERIFY(listing->indexError);
    QCOMPARE(listing->records.size(), 1);
}

void InterviewStoreTest::userOnlyPermissions()
{
    // Under this mask, files made with default modes come out as 0644 and folders as 0755, so the
    // checks can pass only if the store sets its own modes. A stricter mask inherited from the
    // shell, such as 077, would hide a lapse. The old mask is restored because it applies to the
    // whole process.
    const mode_t previous = ::umask(022);
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 1, 0);
    QVERIFY(store.save(record));
    // A second save is needed for a journal to exist; the first writes only the snapshot and the
    // index.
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
    // A missing profile is the normal state of a new user: it gives the default setup and no
    // error.
    QCOMPARE(*store.loadProfile(alice), InterviewSetup());
    InterviewSetup profile;
    // Characters outside ASCII check that the text survives encoding and sealing unchanged.
    profile.resume = u"Résumé ✓"_s;
    profile.onboardingVersion = 1;
    QVERIFY(store.saveProfile(profile, alice));
    QCOMPARE(*store.loadProfile(alice), profile);
    QCOMPARE(*store.loadProfile(bob), InterviewSetup());
    QFile broken(store.profilePath(bob));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("short");
    broken.close();
    // loadProfile() reports a broken file as an error, in contrast to the missing one above.
    // Falling back to the default is left to readProfile().
    QVERIFY(!store.loadProfile(bob));
}

void InterviewStoreTest::damagedProfileIsSetAside_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("empty") << u"empty"_s;
    QTest::newRow("shorter than a sealed box") << u"short"_s;
    QTest::newRow("sealed, not JSON") << u"text"_s;
    QTest::newRow("sealed JSON, not a setup") << u"json"_s;
    QTest::newRow("a folder in its place") << u"folder"_s;
}

// A profile that no key could make a setup of gives way to the default setup, is kept aside whole, and hides
// nothing.
void InterviewStoreTest::damagedProfileIsSetAside()
{
    QFETCH(QString, damage);
    InterviewFileStore store(m_dir, testKey);
    const InterviewRecord kept = meeting(alice, 1, 1);
    QVERIFY(store.save(kept));
    const QString path = store.profilePath(alice);
    QByteArray bytes;
    // One byte less than the seal adds to an empty text, so this cannot be a sealed box under any
    // key.
    if (damage == u"short"_s) bytes = QByteArray(SealedBox::overhead - 1, '\x5c');
    // Opens with the right key but does not parse as JSON, so the fault lies in the content and
    // not in the seal.
    if (damage == u"text"_s) bytes = *SealedBox::seal(testKey, "role: Engineer");
    // Valid JSON that lacks the other fields of a setup, so the failure comes only at the last
    // step, when the setup is read from it.
    if (damage == u"json"_s) bytes = *SealedBox::seal(testKey, R"({"role":"Engineer"})");
    if (damage == u"folder"_s) {
        QVERIFY(QDir().mkpath(path + u"/inside"_s));
    } else {
        // For "empty" no bytes were chosen above, so this leaves a file of length 0.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    const InterviewFileStore::ProfileRead read = store.readProfile(alice);
    QCOMPARE(read.setup, InterviewSetup());
    QVERIFY(read.problem && read.problem->usesDefault());
    QCOMPARE(read.problem->outcome, InterviewProfileProblem::Outcome::setAside);
    QCOMPARE(read.problem->path, path);
    QVERIFY(!QFileInfo::exists(path));
    const QFileInfo aside(read.problem->asidePath);
    // The file stays in the store's own folder under a new name, so it remains beside the meetings
    // it belonged with.
    QCOMPARE(aside.absolutePath(), QFileInfo(m_dir).absoluteFilePath());
    QVERIFY(aside.fileName().startsWith(QFileInfo(path).fileName() + u".corrupt-"_s));
    if (damage == u"folder"_s)
        QVERIFY(QFileInfo::exists(read.problem->asidePath + u"/inside"_s));
    else
        QCOMPARE(contentOf(read.problem->asidePath), bytes);
    // The notice names the file by its folder; its whole path is there to copy.
    const StorageNotice told = read.problem->notice();
    QCOMPARE(told.file, QDir::toNativeSeparators(read.problem->asidePath));
    QVERIFY2(told.withRecovery.contains(u"\u201CInterviews\u201D folder"_s) &&
                 !told.withRecovery.contains(QFileInfo(path).fileName()) &&
                 !told.withRecovery.contains(u"Recover storage"_s),
             qPrintable(told.withRecovery));
    // A folder in its place is called what it is, not a damaged file.
    QCOMPARE(told.withRecovery.contains(u"damaged file"_s), damage != u"folder"_s);
    if (damage == u"folder"_s)
        QVERIFY2(
            told.withRecovery.startsWith(u"Your meeting profile in the \u201CInterviews\u201D folder is a folder, "_s),
            qPrintable(told.withRecovery));

    // The meetings are all there and nothing speaks of the profile; a new setup is kept beside the old one.
    const auto listing = store.loadAll(alice, false);
    QVERIFY(listing);
    QCOMPARE(listing->records.size(), 1);
    // The file set aside must not be counted as an unreadable interview, or each later listing
    // would bring the matter up again.
    QVERIFY(listing->notice().isEmpty());
    InterviewSetup mine;
    mine.role = u"Engineer"_s;
    QVERIFY(store.saveProfile(mine, alice));
    const InterviewFileStore::ProfileRead again = store.readProfile(alice);
    // The name was freed when the damaged file was moved, so the new setup is written there and
    // read back without a problem, while the old one stays aside.
    QCOMPARE(again.setup, mine);
    QVERIFY(!again.problem);
    QVERIFY(QFileInfo::exists(read.problem->asidePath));
}

void InterviewStoreTest::profileTheKeyDoesNotOpenStays_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("sealed with another key") << u"key"_s;
    // Bytes that are long enough for a sealed box and fail its tag look just like another key's seal.
    QTest::newRow("200 arbitrary bytes") << u"bytes"_s;
}

// A profile the store's key does not open may be intact and sealed with a key the keyring lost and gets back:
// the default setup stands in while it stays where it is, byte for byte, and the right key reads it there. A
// new setup saved moves it aside whole first.
void InterviewStoreTest::profileTheKeyDoesNotOpenStays()
{
    QFETCH(QString, content);
    const QByteArray otherKey(32, '\x5c');
    InterviewFileStore store(m_dir, testKey);
    QVERIFY(store.save(meeting(alice, 1, 1)));
    const QString path = store.profilePath(alice);
    InterviewSetup mine;
    mine.role = u"Engineer"_s;
    mine.onboardingVersion = 1;
    if (content == u"key"_s) {
        // Writes into the same folder for the same owner with another key, which leaves an intact
        // profile that testKey cannot open.
        QVERIFY(InterviewFileStore(m_dir, otherKey).saveProfile(mine, alice));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A fixed pattern starting 11, 48, 85, so each run tests the same bytes. Since 37 is odd,
        // the 200 values are all different.
        for (int i = 0; i < 200; ++i)
            file.putChar(char((i * 37 + 11) & 0xff));
    }
    const QByteArray bytes = contentOf(path);

    const InterviewFileStore::ProfileRead read = store.readProfile(alice);
    QCOMPARE(contentOf(path), bytes);
    // Reading alone must not move the file: nothing named .corrupt- may exist until a new setup is
    // saved.
    QCOMPARE(QDir(m_dir).entryList({u"*.corrupt-*"_s}, QDir::AllEntries | QDir::Hidden), QStringList());
    QCOMPARE(read.setup, InterviewSetup());
    QVERIFY(read.problem && read.problem->usesDefault());
    QCOMPARE(read.problem->outcome, InterviewProfileProblem::Outcome::keptSealed);
    // Both cases are told alike, as what they may be: damaged, or another key's. Where no Recover storage
    // button is, the notice leaves out the step that needs it.
    const StorageNotice told = read.problem->notice();
    QVERIFY2(told.withRecovery.contains(u"click Recover storage"_s) &&
                 told.withRecovery.contains(u"damaged, or sealed with another key"_s),
             qPrintable(told.withRecovery));
    QVERIFY2(!told.withoutRecovery.contains(u"Recover storage"_s) &&
                 told.withoutRecovery.contains(u"damaged, or sealed with another key"_s),
             qPrintable(told.withoutRecovery));
    QCOMPARE(told.file, QDir::toNativeSeparators(path));
    // With the right key the same file opens in its old place. That is the reason for leaving it
    // there rather than setting it aside on reading.
    if (content == u"key"_s) QCOMPARE(InterviewFileStore(m_dir, otherKey).readProfile(alice).setup, mine);

    InterviewSetup next;
    next.role = u"Designer"_s;
    const auto saved = store.saveProfile(next, alice);
    // Two questions in one: the save succeeded, and it has something to report. The inner value is
    // empty when no other file had to give way.
    QVERIFY(saved && *saved);
    const InterviewProfileProblem &replaced = **saved;
    QCOMPARE(replaced.outcome, InterviewProfileProblem::Outcome::sealedSetAside);
    QVERIFY(QFileInfo(replaced.asidePath).fileName().startsWith(QFileInfo(path).fileName() + u".corrupt-"_s));
    QCOMPARE(contentOf(replaced.asidePath), bytes);
    const QString moved = replaced.description();
    QVERIFY2(!moved.contains(u"Recover storage"_s), qPrintable(moved));
    QCOMPARE(replaced.notice().file, QDir::toNativeSeparators(replaced.asidePath));
    const InterviewFileStore::ProfileRead again = store.readProfile(alice);
    QCOMPARE(again.setup, next);
    QVERIFY(!again.problem);
    // Its own profile is replaced in place, as ever, and the meetings were never in the way.
    const auto resaved = store.saveProfile(mine, alice);
    // The file now opens with this store's key, so it is overwritten without a copy and the inner
    // value is empty. The count below therefore stays at the one file set aside earlier.
    QVERIFY(resaved && !*resaved);
    QCOMPARE(QDir(m_dir).entryList({u"*.corrupt-*"_s}, QDir::AllEntries | QDir::Hidden).size(), 1);
    QCOMPARE(store.loadAll(alice, false)->records.size(), 1);
}

void InterviewStoreTest::resolveKey_data()
{
    QTest::addColumn<std::optional<QString>>("existing");
    QTest::addColumn<bool>("hasFiles");
    QTest::addColumn<bool>("persists");
    QTest::addColumn<bool>("resolves");
    QTest::addColumn<bool>("madeNew");
    // 32 bytes give 44 characters of base64, the last of them one equals sign as padding.
    const QString valid = QString::fromLatin1(QByteArray(32, '\x11').toBase64());
    QTest::newRow("stored key") << std::optional(valid) << true << true << true << false;
    QTest::newRow("16 bytes") << std::optional(QString::fromLatin1(QByteArray(16, 'k').toBase64())) << false << true
                              << false << false;
    // 33 bytes also encode to 44 characters, so the length of the text cannot tell this from a
    // valid key; the decoded size has to be checked.
    QTest::newRow("33 bytes") << std::optional(QString::fromLatin1(QByteArray(33, 'k').toBase64())) << false << true
                              << false << false;
    // A lenient base64 decoder skips the line break and still yields 32 bytes, so the text itself
    // has to be checked.
    QTest::newRow("line break inside") << std::optional(valid.left(20) + u'\n' + valid.mid(20)) << false << true
                                       << false << false;
    // Without its padding the text has 43 characters. A lenient decoder would accept it, but the
    // stored form must be exact.
    QTest::newRow("unpadded") << std::optional(valid.chopped(1)) << false << true << false << false;
    QTest::newRow("first start") << std::optional<QString>() << false << true << true << true;
    // A new key could not open the files that already exist, so none is made and the missing one
    // is reported.
    QTest::newRow("files but no key") << std::optional<QString>() << true << true << false << false;
    // A key is made and offered for storing, but the storing fails. Using it anyway would seal
    // files that nothing could open after a restart, so no key is returned.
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
    // The callback plays the part of the secret store: it notes the text it was given and answers
    // whether it was kept. If persisted stays empty, no new key was offered.
    const auto key = InterviewStorageKey::resolve(existing, hasFiles, [&](const QString &text) {
        persisted = text;
        return persists;
    });
    QCOMPARE(key.has_value(), resolves);
    QCOMPARE(!persisted.isEmpty(), madeNew);
    if (!resolves) QCOMPARE(key.error().kind, Kind::keyUnavailable);
    if (resolves) QCOMPARE(key->size(), 32);
    if (madeNew) QCOMPARE(persisted.size(), 44);
    // The key returned must be the one that was stored, or the next start would read back a
    // different key from the one the files are sealed with.
    if (resolves && madeNew) QCOMPARE(QByteArray::fromBase64(persisted.toLatin1()), *key);
}

void InterviewStoreTest::keyFromSecretStore()
{
    FakeSecretStore secrets;
    UserDefaults defaults(m_temp->filePath(u"defaults.json"_s));
    KeychainStorage keychain(secrets, defaults);
    // The star matters: the call itself succeeds and its answer is false. A missing folder is an
    // ordinary first start, unlike the blocked one in misplacedEntriesAreReported().
    QVERIFY(!*InterviewStorageKey::hasEncryptedFiles(m_dir)); // no folder yet
    const auto first = InterviewStorageKey::production(keychain, m_dir);
    QVERIFY(first);
    QVERIFY(!QFileInfo::exists(m_dir)); // the folder comes with the first write
    // The second call has to find the key the first one stored. A key made anew would differ and
    // could not open earlier files.
    QCOMPARE(*InterviewStorageKey::production(keychain, m_dir), *first);

    QDir().mkpath(m_dir);
    QFile stray(m_dir + u"/notes.txt"_s);
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    // An unrelated file does not count as encrypted data, so it does not stand in the way of a
    // first key.
    QVERIFY(!*InterviewStorageKey::hasEncryptedFiles(m_dir));
    QFile profile(m_dir + u"/abc.profile"_s);
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.close();
    // An empty file with the profile ending is enough: the answer goes by the name and not by the
    // content, so even a damaged file prevents a new key.
    QVERIFY(*InterviewStorageKey::hasEncryptedFiles(m_dir));
    // The item gone while encrypted files exist: never a new key.
    secrets.items_.clear();
    QCOMPARE(InterviewStorageKey::production(keychain, m_dir).error().kind, Kind::keyUnavailable);
    // The refusal must also leave the secret store untouched. A fresh key kept there would be
    // taken for the right one at the next start.
    QVERIFY(secrets.items_.isEmpty());
}

void InterviewStoreTest::repositoryRunsOnItsWorker()
{
    InterviewRepository repository(m_dir, testKey);
    const InterviewRecord record = meeting(alice, 2, 1);
    const auto task = [&]() -> QCoro::Task<bool> {
        // Queued one after another: the load sees the save, the listing sees both saves.
        auto saved = repository.save(record);
        // A copy, so the first save keeps its own 2 lines and the second has 3. The load has to
        // return 3, which proves that the saves were carried out in order.
        InterviewRecord changed = record;
        changed.transcript.append({u"more"_s, at(30), 0});
        auto savedAgain = repository.save(changed);
        // Both saves were started before either is awaited, so this also covers requests that wait
        // for each other in the queue.
        if (!(co_await saved) || !(co_await savedAgain)) co_return false;
        const auto loaded = co_await repository.load(record.id, alice);
        const auto listing = co_await repository.loadAll(alice, false);
        co_return loaded && loaded->transcript.size() == 3 && listing && listing->records.size() == 1;
    };
    // Blocks until the task is done. The lambda, the record and the repository, which the
    // coroutine uses by reference, therefore outlive it.
    QVERIFY(QCoro::waitFor(task()));
}

// An empty result means that the script could not run or failed, and callers skip the test on it.
// A success that prints nothing returns "ok" to keep the two apart.
QByteArray InterviewStoreTest::runScript(const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral(QUILLET_INTERVIEW_FILES_SCRIPT)} + arguments);
    // Also covers an interpreter that could not be started, since waiting then fails as well.
    // After 30 seconds the script is given up, and destroying the QProcess ends it.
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
    // The key goes over as hex and the id in the store's own text form, so both sides agree on the
    // file names without sharing any code.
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
    // The script's last write has generation 3, and the store must arrive at the same number by
    // its own replay.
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
    // If the store had begun its own numbering, the result would not be 4 and its frame would not
    // fit behind the other writer's.
    QCOMPARE(store.save(changed)->record.storageGeneration, std::optional<qint64>(4));
}

void InterviewStoreTest::readByAnIndependentReader()
{
    InterviewFileStore store(m_dir, testKey);
    InterviewRecord record = meeting(alice, 2, 1);
    record.messages.last().contextNote = u"note"_s;
    QVERIFY(store.save(record));
    // The second save changes an existing line and message, adds a line, and closes the segment
    // and the meeting. The journal frame thus holds corrections as well as additions, and the
    // other reader has to apply both.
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
    // record was not updated from the store's result, so the second save's generation is filled in
    // here before the whole records are compared.
    expected.storageGeneration = 2;
    QCOMPARE(*read, expected);
}

// Runs the tests under a QCoreApplication without a display; the repository test needs its event
// loop. The include after it is required because a class with Q_OBJECT is defined in a source
// file, so its generated code has to be compiled here.
QTEST_GUILESS_MAIN(InterviewStoreTest)
#include "tst_interview_store.moc"
