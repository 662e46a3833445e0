#include "RecordFixtures.h"
#include "records/InterviewFileStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// A process killed in the middle of its saves leaves a record that reopens at its last completed save or the
// one before, never a corrupt one, and History lists it as it reopens; the next run goes on from there.
class InterviewCrashTest : public QObject {
    Q_OBJECT
private slots:
    void killedWhileSaving();
};

void InterviewCrashTest::killedWhileSaving()
{
    const int trials =
        qEnvironmentVariableIsSet("QUILLET_CRASH_TRIALS") ? qEnvironmentVariableIntValue("QUILLET_CRASH_TRIALS") : 200;
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("Interviews"));
    const QUuid id = QUuid::createUuid();
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    qint64 known = 0;
    int done = 0;
    QElapsedTimer budget;
    budget.start();
    for (; done < trials && budget.elapsed() < 150'000; ++done) {
        QProcess helper;
        helper.start(QStringLiteral(QUILLET_SAVE_LOOP), {folder, id.toString(QUuid::WithoutBraces)});
        QVERIFY(helper.waitForStarted(10'000));
        while (!helper.canReadLine())
            QVERIFY2(helper.waitForReadyRead(10'000), helper.readAllStandardError().constData());
        QCOMPARE(helper.readLine().trimmed(), QByteArray("ready ") + QByteArray::number(known));
        // Anywhere from the first save to a few dozen saves in, folds included.
        QThread::usleep(random.bounded(60'000));
        helper.kill();
        QVERIFY(helper.waitForFinished(10'000));
        qint64 lastSeen = known;
        for (const QByteArray &line : helper.readAllStandardOutput().split('\n'))
            if (line.startsWith("saved ")) lastSeen = line.mid(6).toLongLong();

        InterviewFileStore store(folder, QByteArray(32, '\x5c'));
        if (!QFile::exists(store.snapshotPath(id))) {
            QCOMPARE(lastSeen, qint64(0)); // killed before its first save ended: nothing to reopen yet
            continue;
        }
        const auto loaded = store.load(id, QStringLiteral("crash-owner"));
        if (!loaded) QFAIL(qPrintable(QStringLiteral("trial %1: %2").arg(done).arg(loaded.error().description())));
        const qint64 generation = loaded->storageGeneration.value_or(0);
        QVERIFY2(
            generation == lastSeen || generation == lastSeen + 1,
            qPrintable(QStringLiteral("trial %1: generation %2 after %3").arg(done).arg(generation).arg(lastSeen)));
        InterviewRecord expected = RecordFixtures::savedVersion(id, generation);
        expected.storageGeneration = generation;
        expected.detailsLoaded = true;
        QVERIFY2(*loaded == expected,
                 qPrintable(QStringLiteral("trial %1: content of generation %2").arg(done).arg(generation)));
        // History lists it from the owner's index, which a kill between the record's write and the index's
        // must not leave trusted and one save behind.
        const auto listing = store.loadAll(QStringLiteral("crash-owner"), false);
        QVERIFY(listing && listing->records.size() == 1);
        QVERIFY2(listing->records.first().transcriptLineCount == generation,
                 qPrintable(QStringLiteral("trial %1: History lists %2 lines, the record holds %3")
                                .arg(done)
                                .arg(listing->records.first().transcriptLineCount.value_or(-1))
                                .arg(generation)));
        known = generation;
    }
    qInfo("%d trials, %lld saves", done, static_cast<long long>(known));
    QVERIFY(done >= 20);
}

QTEST_GUILESS_MAIN(InterviewCrashTest)
#include "tst_interview_crash.moc"
