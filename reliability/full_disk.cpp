// Every durable write of the app on a disk that is really full: the folder given lies on a small tmpfs
// (scripts/full-disk.sh mounts one). Each write is tried on the full disk and must fail, say so and leave
// the file it would replace as it was; with the space back, the last saved version reads back whole.
//
//   quillet-full-disk FOLDER [--trials N]
//
// Prints one line per write and exits 0 when nothing was lost or reported as saved.
#include "knowledge/KnowledgeStore.h"
#include "platform/UserDefaults.h"
#include "records/InterviewFileStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>
#include <functional>

namespace {

const QByteArray key(32, '\x3c');
const QString owner = QStringLiteral("full-disk-owner");

QDateTime at(int seconds)
{
    return QDateTime(QDate(2026, 12, 19), QTime(9, 0), Qt::UTC).addSecs(seconds);
}

// Every file below `folder`, by its path there, with its bytes.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

// Fills the file system of `folder` to the last byte; the filler's path.
QString fill(const QString &folder)
{
    const QString path = folder + QStringLiteral("/filler");
    QFile filler(path);
    filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    const QByteArray block(64 * 1024, 'f');
    while (filler.write(block) == block.size()) {
    }
    while (filler.write("f", 1) == 1) {
    }
    filler.close();
    return path;
}

// A meeting saved three times: a snapshot and two journal frames.
InterviewRecord meeting(InterviewFileStore &store)
{
    InterviewSetup setup;
    setup.meetingTitle = QStringLiteral("Full disk");
    setup.jobDescription = QString(8'000, u'j');
    InterviewRecord record(owner, setup, at(0));
    record.beginSegment(at(0));
    for (int n = 1; n <= 3; ++n) {
        record.transcript.append({QStringLiteral("line %1").arg(n), at(n), 0});
        record.revision = n;
        record = store.save(record)->record;
    }
    return record;
}

struct Write {
    QString name;
    // Prepares the files in `folder`, then (called on the full disk) writes and tells whether it failed.
    std::function<std::function<bool()>(const QString &folder)> prepare;
    // With the space back: does the folder read back at the last saved version?
    std::function<bool(const QString &folder)> readsBack;
};

QList<Write> writes()
{
    const auto storeReadsBack = [](const QString &folder) {
        InterviewFileStore store(folder, key);
        const auto listing = store.loadAll(owner, false);
        if (!listing || listing->records.size() != 1 || listing->unreadableCount != 0) return false;
        const auto record = store.load(listing->records.first().id, owner);
        return record && record->revision == 3 && record->transcript.size() == 3;
    };
    return {
        {QStringLiteral("meeting end (compaction into the snapshot)"),
         [](const QString &folder) {
             auto store = std::make_shared<InterviewFileStore>(folder, key);
             const QUuid id = meeting(*store).id;
             return std::function<bool()>([store, id] { return !store->compact(id, owner); });
         },
         storeReadsBack},
        {QStringLiteral("checkpoint (journal frame)"),
         [](const QString &folder) {
             auto store = std::make_shared<InterviewFileStore>(folder, key);
             InterviewRecord record = meeting(*store);
             // Larger than what the journal's last page may still hold on a full tmpfs.
             record.transcript.append({QString(20'000, u'4'), at(4), 0});
             record.revision = 4;
             return std::function<bool()>([store, record] { return !store->save(record); });
         },
         storeReadsBack},
        {QStringLiteral("history index"),
         [](const QString &folder) {
             auto store = std::make_shared<InterviewFileStore>(folder, key);
             meeting(*store);
             QFile::remove(store->indexPath(owner)); // the next listing scans and writes it
             return std::function<bool()>([store] {
                 const auto listing = store->loadAll(owner, false);
                 return listing && listing->indexError.has_value();
             });
         },
         storeReadsBack},
        {QStringLiteral("profile"),
         [](const QString &folder) {
             auto store = std::make_shared<InterviewFileStore>(folder, key);
             InterviewSetup profile;
             profile.resume = QString(10'000, u'r');
             store->saveProfile(profile, owner);
             return std::function<bool()>([store] {
                 InterviewSetup changed;
                 changed.resume = QStringLiteral("changed");
                 return !store->saveProfile(changed, owner);
             });
         },
         [](const QString &folder) {
             const auto profile = InterviewFileStore(folder, key).loadProfile(owner);
             return profile && profile->resume == QString(10'000, u'r');
         }},
        {QStringLiteral("settings (defaults.json, 16 settings)"),
         [](const QString &folder) {
             auto defaults = std::make_shared<UserDefaults>(folder + QStringLiteral("/defaults.json"));
             for (int n = 0; n < 16; ++n)
                 defaults->setValue(QStringLiteral("setting%1").arg(n), QString(600, QChar(u'a' + n)));
             return std::function<bool()>([defaults] {
                 defaults->setValue(QStringLiteral("setting0"), QStringLiteral("changed"));
                 return !defaults->lastWriteSucceeded() && !defaults->problem().isEmpty();
             });
         },
         [](const QString &folder) {
             const UserDefaults defaults(folder + QStringLiteral("/defaults.json"));
             return defaults.keys().size() == 16 &&
                    defaults.stringValue(QStringLiteral("setting0")) == QString(600, u'a');
         }},
        {QStringLiteral("library (index.json)"),
         [](const QString &folder) {
             auto library = std::make_shared<KnowledgeStore>(folder + QStringLiteral("/Knowledge"));
             library->addOverride(QStringLiteral("Kept?"), QString(10'000, u'k'));
             return std::function<bool()>([library] {
                 library->addOverride(QStringLiteral("Lost?"), QStringLiteral("Not saved."));
                 return library->lastImportFailed();
             });
         },
         [](const QString &folder) {
             const KnowledgeStore library(folder + QStringLiteral("/Knowledge"));
             return library.loadError().isEmpty() && library.overrides().size() == 1;
         }},
    };
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("trials"), QStringLiteral("Trials per write."), QStringLiteral("n"), QStringLiteral("5")});
    parser.addPositionalArgument(QStringLiteral("folder"),
                                 QStringLiteral("A folder on a small file system of its own."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);
    const QString root = parser.positionalArguments().constFirst();
    const int trials = parser.value(QStringLiteral("trials")).toInt();

    bool clean = true;
    for (const Write &write : writes()) {
        int reported = 0, intact = 0, readsBack = 0;
        for (int trial = 0; trial < trials; ++trial) {
            const QString folder = root + QStringLiteral("/trial");
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            const std::function<bool()> attempt = write.prepare(folder);
            const QMap<QString, QByteArray> before = filesIn(folder);
            const QString filler = fill(root);
            const bool failed = attempt();
            QFile::remove(filler);
            reported += failed;
            intact += filesIn(folder) == before;
            readsBack += write.readsBack(folder);
        }
        std::printf("%-42s trials %d, failure reported %d, files intact %d, last save reads back %d\n",
                    qPrintable(write.name), trials, reported, intact, readsBack);
        clean = clean && reported == trials && intact == trials && readsBack == trials;
    }
    QDir(root + QStringLiteral("/trial")).removeRecursively();
    return clean ? 0 : 1;
}
