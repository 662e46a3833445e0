// Saves one record again and again into an interview folder, printing "saved <generation>" after each save
// returns, until it is killed. Started by the crash test.
#include "RecordFixtures.h"
#include "records/InterviewFileStore.h"

#include <QByteArray>
#include <QFile>
#include <QUuid>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) return 2;
    const QString directory = QString::fromLocal8Bit(argv[1]);
    const QUuid id(QString::fromLatin1(argv[2]));
    InterviewFileStore store(directory, QByteArray(32, '\x5c'));
    qint64 generation = 0;
    if (const auto stored = store.load(id, QStringLiteral("crash-owner")))
        generation = stored->storageGeneration.value_or(0);
    else if (QFile::exists(store.snapshotPath(id)))
        return 3; // a record the earlier runs left unreadable
    std::printf("ready %lld\n", static_cast<long long>(generation));
    std::fflush(stdout);
    for (;;) {
        const auto saved = store.save(RecordFixtures::savedVersion(id, generation + 1));
        if (!saved) return 4;
        generation = *saved->record.storageGeneration;
        std::printf("saved %lld\n", static_cast<long long>(generation));
        std::fflush(stdout);
    }
}
