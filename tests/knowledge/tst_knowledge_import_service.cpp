#include "knowledge/DocumentTextExtractor.h"
#include "knowledge/KnowledgeChunkBuilder.h"
#include "knowledge/KnowledgeStore.h"
#include "support/FileSystemCalls.h"
#include "support/VirtualClock.h"

#include "NotAFile.h"
#include "ProseText.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

// The import road under faults: a document swapped for something else while it is imported, a quit in the
// middle of one, and what an import or upload cut short leaves in the library folder at the next start.
class KnowledgeImportServiceTest : public QObject {
    Q_OBJECT
private slots:
    void documentSwappedWhileImported_data();
    void documentSwappedWhileImported();
    void documentGrowingWhileImportedIsReadAsOpened();
    void quitWhileCopyingLeavesNothing();
    void leftoversGoAtTheNextStart_data();
    void leftoversGoAtTheNextStart();
    void killedWhileImporting_data();
    void killedWhileImporting();
};

namespace {

const QString documentId = QStringLiteral("5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A");

// The durable writes' calls, watched: before each write the test's action runs on the writing thread with the
// file's path, until it says it has done its part; and once `room` bytes have gone through, every write fails
// as on a full disk, so that a copy without a bound never fills the real one.
class WatchedWrites {
public:
    using Action = std::function<bool(const QString &path)>;
    explicit WatchedWrites(qint64 room)
    {
        s_room = room;
        s_written = 0;
        s_action = nullptr;
    }
    ~WatchedWrites() { s_action = nullptr; }
    void arm(Action *action) { s_action = action; }
    static qint64 written() { return s_written; }

private:
    static ssize_t write(int fd, const void *data, size_t size)
    {
        if (Action *action = s_action.load()) {
            const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
            if ((*action)(path)) s_action.compare_exchange_strong(action, nullptr);
        }
        if (s_written.load() >= s_room.load()) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t done = ::write(fd, data, size);
        if (done > 0) s_written += done;
        return done;
    }
    static inline std::atomic<qint64> s_room;
    static inline std::atomic<qint64> s_written;
    static inline std::atomic<Action *> s_action;
    const FileSystemCalls::Calls m_calls{write, FileSystemCalls::current().fsync};
    const FileSystemCalls::Override m_override{m_calls};
};

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

void KnowledgeImportServiceTest::documentSwappedWhileImported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("became");
    QTest::newRow("named pipe") << "named pipe"
                                << "a named pipe";
    QTest::newRow("link to /dev/zero") << "link to /dev/zero"
                                       << "a link to a device";
    QTest::newRow("another file") << "another file"
                                  << "another file";
}

// A document whose name is given to a named pipe, a link to an endless device or another file while it is cut
// ends its import at once with a line that says so: the pipe is never opened, nothing past the file's size is
// read or written, and nothing of it stays in the library.
void KnowledgeImportServiceTest::documentSwappedWhileImported()
{
    QFETCH(QString, kind);
    QFETCH(QString, became);
    QTemporaryDir dir;
    const QString path = dir.filePath("swap.txt");
    const QByteArray text = proseText(4 << 20);
    writeFile(path, text);
    // Made beside it, then renamed over it in one step while the import runs.
    const QString standIn = dir.filePath("stand-in");
    QString pipe;
    if (kind == "named pipe") {
        const auto made = NotAFile::make(kind, standIn);
        QVERIFY(made);
        pipe = made->pipe;
    } else if (kind == "link to /dev/zero") {
        QVERIFY(::symlink("/dev/zero", QFile::encodeName(standIn).constData()) == 0);
    } else {
        writeFile(standIn, "A different file, written in the same place while the first one is imported.");
    }
    NotAFile::PipeWatch watch(pipe);

    VirtualClock clock;
    const QString library = dir.filePath("Knowledge");
    KnowledgeStore store(library, clock);
    WatchedWrites writes(qint64(64) << 20);
    // At the chunk file's first piece: while the import cuts the text.
    std::atomic<bool> swapped = false;
    WatchedWrites::Action swap = [&](const QString &) {
        swapped = ::rename(QFile::encodeName(standIn).constData(), QFile::encodeName(path).constData()) == 0;
        return true;
    };
    writes.arm(&swap);
    store.importURLs({path}, KnowledgeCategory::notes);
    QTRY_VERIFY(!store.importing() && !store.lastImportMessage().isEmpty());
    QVERIFY(swapped);
    QCOMPARE(
        store.lastImportMessage(),
        QString::fromUtf8("swap.txt: The file “swap.txt” was replaced by %1 while it was being read.").arg(became));
    QVERIFY(store.lastImportFailed());
    QVERIFY(!watch.opened());
    QVERIFY2(WatchedWrites::written() < 3 * text.size(), qPrintable(QString::number(WatchedWrites::written())));
    QVERIFY(store.documents().isEmpty());
    QCOMPARE(filesIn(library + "/files"), QStringList());
}

// A document another program appends to while it is imported is read, cut and copied as far as it reached when
// the import opened it, and no further.
void KnowledgeImportServiceTest::documentGrowingWhileImportedIsReadAsOpened()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("growing.txt");
    const QByteArray text = proseText(4 << 20);
    writeFile(path, text);
    writeFile(dir.filePath("as-opened.txt"), text);
    const auto opened = DocumentTextExtractor::extractText(dir.filePath("as-opened.txt"));
    QVERIFY(opened);
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    WatchedWrites writes(qint64(256) << 20);
    // At the chunk file's first piece: while the import cuts the text.
    WatchedWrites::Action grow = [&](const QString &) {
        QFile file(path);
        return file.open(QIODevice::Append) && file.write(proseText(8 << 20)) > 0;
    };
    writes.arm(&grow);
    store.importURLs({path}, KnowledgeCategory::notes);
    QTRY_VERIFY_WITH_TIMEOUT(!store.importing() && !store.isIndexing() && !store.lastImportMessage().isEmpty(), 60000);
    QVERIFY2(!store.lastImportFailed(), qPrintable(store.lastImportMessage()));
    QVERIFY(QFileInfo(path).size() > text.size());
    const KnowledgeDocument document = store.documents().constFirst();
    QCOMPARE(document.chunkCount,
             KnowledgeChunkBuilder::chunks(*opened, QUuid::createUuid(), "growing", KnowledgeCategory::notes).size());
    QVERIFY(readFile(*document.filePath) == text);
}

// The app quitting while a file is copied into the library: the copy stops at its next piece, so the thread
// pool the app waits for is let go, and neither the copy nor the document's chunk file stays behind.
void KnowledgeImportServiceTest::quitWhileCopyingLeavesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("handbook.txt");
    writeFile(path, proseText(8 << 20));
    const QString library = dir.filePath("Knowledge");
    VirtualClock clock;
    auto store = std::make_unique<KnowledgeStore>(library, clock);
    WatchedWrites writes(qint64(256) << 20);
    // The copy's first piece waits until the store has gone, as the app's objects go when it quits.
    QSemaphore copying;
    QSemaphore quit;
    WatchedWrites::Action hold = [&](const QString &written) {
        if (!written.endsWith("-handbook.txt")) return false;
        copying.release();
        quit.acquire();
        return true;
    };
    writes.arm(&hold);
    store->importURLs({path}, KnowledgeCategory::notes);
    QVERIFY(QTest::qWaitFor([&] { return copying.tryAcquire(); }, 60'000));
    QVERIFY(!QDir(library + "/files").entryList({"*.chunks.jsonl"}).isEmpty());
    store.reset();
    quit.release();
    QVERIFY(QThreadPool::globalInstance()->waitForDone());
    QCOMPARE(filesIn(library + "/files"), QStringList());
}

void KnowledgeImportServiceTest::leftoversGoAtTheNextStart_data()
{
    QTest::addColumn<QString>("name");    // in "files", or in the library folder when it starts with "../"
    QTest::addColumn<QString>("library"); // "whole" (naming the document), "empty", "damaged", "set aside"
    QTest::addColumn<bool>("removed");
    const QString other = QStringLiteral("0B7D3E1A-2C4F-4A6B-9E8D-7F6A5B4C3D2E");
    QTest::newRow("unfinished chunk file") << documentId + ".chunks.jsonl.part"
                                           << "whole" << true;
    QTest::newRow("unfinished embeddings") << documentId + ".embeddings.next.part"
                                           << "whole" << true;
    QTest::newRow("embeddings not yet in place") << documentId + ".embeddings.next"
                                                 << "damaged" << true;
    QTest::newRow("upload body") << ".sync-Ab3xZ9.json"
                                 << "damaged" << true;
    QTest::newRow("unfinished library file") << "../.index.json.1k3m9q"
                                             << "whole" << true;
    QTest::newRow("copy of no document") << other + "-cv.pdf"
                                         << "whole" << true;
    QTest::newRow("chunks of no document") << other + ".chunks.jsonl"
                                           << "empty" << true;
    QTest::newRow("embeddings of no document") << other + ".embeddings"
                                               << "whole" << true;
    QTest::newRow("the document's copy") << documentId + "-cv.pdf"
                                         << "whole" << false;
    QTest::newRow("the document's chunk file") << documentId + ".chunks.jsonl"
                                               << "whole" << false;
    QTest::newRow("a copy when the library cannot be read") << other + "-cv.pdf"
                                                            << "damaged" << false;
    QTest::newRow("a copy while an earlier library is kept") << other + "-cv.pdf"
                                                             << "set aside" << false;
    QTest::newRow("a name of the user's") << "cv.pdf"
                                          << "empty" << false;
    QTest::newRow("lower-case id") << documentId.toLower() + "-cv.pdf"
                                   << "empty" << false;
    QTest::newRow("upload body of another name") << ".sync-Ab3xZ.json"
                                                 << "empty" << false;
    QTest::newRow("a link by such a name") << "link:" + documentId + ".chunks.jsonl.part"
                                           << "empty" << false;
}

// What an import or upload cut short left (an unfinished chunk or embeddings file, an upload body, an unfinished
// library file; a copy, chunk file or embeddings of a document the library does not hold) goes at the next start,
// and the library's page says so once. Only what the library names as its own goes: never a file of another name,
// a link (nor what it leads to), nor a document's files while the library that names them cannot be read.
void KnowledgeImportServiceTest::leftoversGoAtTheNextStart()
{
    QFETCH(QString, name);
    QFETCH(QString, library);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    const QString document =
        QStringLiteral(R"({"category":"notes","chunkCount":1,"id":"%1","importedAt":5,"name":"cv"})").arg(documentId);
    const QString chunk = QStringLiteral(R"({"category":"notes","documentId":"%1","documentName":"cv","id":)"
                                         R"("0C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E4F","text":"A line of the CV."})")
                              .arg(documentId);
    if (library == "whole" || library == "set aside")
        writeFile(folder + "/index.json",
                  QStringLiteral(R"({"chunks":[%1],"documents":[%2],"overrides":[]})").arg(chunk, document).toUtf8());
    if (library == "damaged") writeFile(folder + "/index.json", R"({"chunks":[{"category":"notes","docum)");
    if (library == "set aside") writeFile(folder + "/index.json.corrupt", R"({"chunks":[{"categ)");
    const bool link = name.startsWith("link:");
    if (link) name = name.mid(5);
    const QString path = name.startsWith("../") ? folder + "/" + name.mid(3) : folder + "/files/" + name;
    const QString target = dir.filePath("target.txt");
    writeFile(target, "what the link leads to");
    if (link) {
        QVERIFY(QDir().mkpath(folder + "/files"));
        QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0);
    } else {
        writeFile(path, QByteArray(3000, 'x'));
    }

    VirtualClock clock;
    {
        KnowledgeStore store(folder, clock);
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
        QCOMPARE(store.cleanupNote(),
                 removed ? QStringLiteral("Removed 1 file(s) (2.9 kB) that an interrupted import or upload had left "
                                          "in the library.")
                         : QString());
        QCOMPARE(store.documents().size(), library == "whole" || library == "set aside" ? 1 : 0);
    }
    QVERIFY(QFileInfo::exists(target));
    // Said once: the next start finds nothing more.
    KnowledgeStore again(folder, clock);
    QCOMPARE(again.cleanupNote(), QString());
}

void KnowledgeImportServiceTest::killedWhileImporting_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("leftBehind"); // a file the kill leaves, waited for before it (empty: none)
    QTest::newRow("reading") << "reading" << QString();
    QTest::newRow("cutting") << "cutting"
                             << "*.chunks.jsonl.part";
    QTest::newRow("indexing") << "indexing"
                              << "*.chunks.jsonl";
}

// An import killed with SIGKILL while it reads, cuts or indexes a large file: at the next start the library
// holds nothing of that file, its folder holds no file of it, and the page says once what was removed.
void KnowledgeImportServiceTest::killedWhileImporting()
{
    QFETCH(QString, step);
    QFETCH(QString, leftBehind);
    QTemporaryDir dir;
    const QString library = dir.filePath("Knowledge");
    const QString path = dir.filePath("handbook.txt");
    writeFile(path, proseText(16 << 20));
    QProcess child;
    child.start(QStringLiteral(QUILLET_IMPORT_CHILD), {library, path});
    QVERIFY(child.waitForStarted(10'000));
    QString seen;
    while (seen != step) {
        while (!child.canReadLine())
            QVERIFY2(child.waitForReadyRead(60'000), child.readAllStandardError().constData());
        seen = QString::fromUtf8(child.readLine().trimmed());
        QVERIFY2(!seen.startsWith("done"), qPrintable(seen));
    }
    if (!leftBehind.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(library + "/files").entryList({leftBehind}).isEmpty(), 60'000);
    child.kill();
    QVERIFY(child.waitForFinished(10'000));
    const QStringList left = filesIn(library + "/files");
    if (!leftBehind.isEmpty()) QVERIFY(!left.isEmpty());

    VirtualClock clock;
    {
        KnowledgeStore store(library, clock);
        QCOMPARE(store.documents().size(), 0);
        QCOMPARE(filesIn(library + "/files"), QStringList());
        QCOMPARE(filesIn(library).filter(QStringLiteral(".index.json.")), QStringList());
        if (left.isEmpty())
            QCOMPARE(store.cleanupNote(), QString());
        else
            QVERIFY2(store.cleanupNote().startsWith(QStringLiteral("Removed %1 file(s) (").arg(left.size())),
                     qPrintable(store.cleanupNote() + " / " + left.join(", ")));
    }
    KnowledgeStore again(library, clock);
    QCOMPARE(again.cleanupNote(), QString());
}

QTEST_GUILESS_MAIN(KnowledgeImportServiceTest)
#include "tst_knowledge_import_service.moc"
