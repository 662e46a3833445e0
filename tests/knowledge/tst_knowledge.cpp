/*
 * Tests the knowledge library: saved answers, imported documents with their chunks and embeddings,
 * and the index file that keeps them. Many tests put a file in a temporary folder or fill a store
 * there, make a change, and then open a second store or decode the file, so that what is on disk
 * is compared with what is in memory. Embeddings are rebuilt from the event loop, so the tests
 * about them wait until the store reports that it is done. The last tests look at the page state
 * that sits on top of the store and decides which buttons are enabled.
 */
#include "knowledge/DocumentTextExtractor.h"
#include "knowledge/EmbeddingService.h"
#include "knowledge/KnowledgeLibraryFile.h"
#include "knowledge/KnowledgeLibraryState.h"
#include "knowledge/KnowledgeStore.h"
#include "support/JsonCoding.h"
#include "support/VirtualClock.h"

#include "NotAFile.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

// The class has no data members. A test builds its own folder and store, so none depends on what
// an earlier one left behind.
class KnowledgeTest : public QObject {
    Q_OBJECT
private slots:
    void addOverrideRules_data();
    void addOverrideRules();
    void newestFirstAndPersisted();
    void removeOverride();
    void libraryIsNeverWrittenLargerThanItIsRead();
    void damagedLibraryIsKeptAside_data();
    void damagedLibraryIsKeptAside();
    void unreadableLibraryIsNeverWrittenOver_data();
    void unreadableLibraryIsNeverWrittenOver();
    void libraryFileThatIsNotAFile_data();
    void libraryFileThatIsNotAFile();
    void documentThatIsNotAFile_data();
    void documentThatIsNotAFile();
    void savedAnswersMoveIntoTheLibrary();
    void damagedSavedAnswersStayUntouched();
    void embeddingsAreRebuiltWhenOutdated_data();
    void embeddingsAreRebuiltWhenOutdated();
    void importDuringRebuildKeepsNewChunks();
    void removalDuringReembeddingNeverBringsChunksBack();
    void removalDeletesOnlyItsOwnCopy_data();
    void removalDeletesOnlyItsOwnCopy();
    void copyIntoLibraryNamesByDocument();
    void clearAllEmptiesEverything();
    void documentsNewestFirstStable();
    void sharedStoreUsesAppDataFolder();
    void pageEnablesItsButtons_data();
    void pageEnablesItsButtons();
    void pageSavesAnswersAndCounts();
};

// Each row gives the raw input and the expected message, failure flag and stored texts. For
// refused input the stored columns are not looked at, because the test returns before it reaches
// them.
void KnowledgeTest::addOverrideRules_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("storedQuestion");
    QTest::addColumn<QString>("storedAnswer");
    const QString needBoth = QStringLiteral("Need both a question and your preferred answer.");
    // White space goes from both ends before saving, and the message quotes the trimmed question.
    // The ellipsis is added although nothing was cut off.
    QTest::newRow("trimmed") << " \n What is a closure?\t"
                             << "\tA function with its scope. \r\n"
                             << QString::fromUtf8("Saved custom answer for: \"What is a closure?…\"") << false
                             << "What is a closure?"
                             << "A function with its scope.";
    QTest::newRow("empty question") << ""
                                    << "An answer" << needBoth << true << ""
                                    << "";
    QTest::newRow("blank answer") << "A question"
                                  << " \n\t\n " << needBoth << true << ""
                                  << "";
    // A no-break space and an em space are white space too, so this question counts as blank.
    QTest::newRow("no-break spaces only") << QString::fromUtf8("\u00A0\u2003") << "An answer" << needBoth << true << ""
                                          << "";
    // Sixty letters and ten digits: the cut in the message falls right before the digits, while
    // the stored question keeps all 70 characters.
    const QString seventy = QString(60, QLatin1Char('q')) + QStringLiteral("0123456789");
    QTest::newRow("first 60 characters") << seventy << "A"
                                         << QStringLiteral("Saved custom answer for: \"") +
                                                QString(60, QLatin1Char('q')) + QString::fromUtf8("…\"")
                                         << false << seventy << "A";
    // Three emoji held together by two joiners, shown as one sign. In UTF-16 that is 3 × 2 + 2 = 8
    // units.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QString families;
    for (int i = 0; i < 61; ++i)
        families += family;
    // 61 families are 488 units, and 488 / 61 * 60 = 480 units are 60 whole families. A cut at 60
    // units would stop in the middle of the eighth family.
    QTest::newRow("characters are what a reader sees")
        << families << "A"
        << QStringLiteral("Saved custom answer for: \"") + families.left(families.size() / 61 * 60) +
               QString::fromUtf8("…\"")
        << false << families << "A";
}

void KnowledgeTest::addOverrideRules()
{
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(bool, failed);
    QFETCH(QString, storedQuestion);
    QFETCH(QString, storedAnswer);
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    // Attached after the store is built, so it counts just the message that addOverride sets. One
    // change is expected for a refusal and for a success alike.
    QSignalSpy messages(&store, &KnowledgeStore::lastImportMessageChanged);
    store.addOverride(question, answer);
    QCOMPARE(store.lastImportMessage(), message);
    QCOMPARE(store.lastImportFailed(), failed);
    QCOMPARE(messages.count(), 1);
    // A refused answer must leave no trace: nothing in memory, and no index file made for it.
    if (failed) {
        QVERIFY(store.overrides().isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath("Knowledge/index.json")));
        return;
    }
    QCOMPARE(store.overrides().size(), 1);
    QCOMPARE(store.overrides().constFirst().triggerQuestion, storedQuestion);
    QCOMPARE(store.overrides().constFirst().customAnswer, storedAnswer);
    // The time comes from the clock handed to the store. That clock is virtual and does not move
    // here, so an exact comparison is possible.
    QCOMPARE(store.overrides().constFirst().createdAt, ReferenceDate::from(clock.now()));
}

namespace {

// Gives each document a new id, so two with the same name stay apart. The import time is passed
// in, which lets a test fix the order of its documents.
KnowledgeDocument document(const QString &name, double importedAt, std::optional<QString> filePath = {})
{
    return {QUuid::createUuid(), name, KnowledgeCategory::notes, ReferenceDate{importedAt}, 1, filePath};
}

// Takes the id, name and category from the owner, so that chunk and document fit together in an
// index. Without an embedding the chunk is one that the store still has to repair.
KnowledgeChunk chunkOf(const KnowledgeDocument &owner, const QString &text, std::optional<QList<float>> embedding = {})
{
    return {QUuid::createUuid(), owner.id, owner.name, owner.category, owner.name, text, embedding};
}

// Uses the library's own encoder, so a store opened on the folder afterwards meets a file in the
// form it writes itself.
void writeLibrary(const QString &folder, const KnowledgeIndex &index)
{
    writeFile(folder + "/index.json", *KnowledgeLibraryFile::encode(index));
}

// A file that does not decode gives an empty index, so a comparison with real content fails in the
// test instead of ending the program.
KnowledgeIndex readLibrary(const QString &folder)
{
    const auto index = KnowledgeLibraryFile::decode(readFile(folder + "/index.json"));
    return index ? *index : KnowledgeIndex{};
}

} // namespace

// Follows two answers from memory to disk and back. The list is newest first, and that order has
// to survive a restart.
void KnowledgeTest::newestFirstAndPersisted()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    VirtualClock clock;
    QList<SavedAnswerOverride> saved;
    {
        // The inner scope ends this store before the second one opens the folder, so the second
        // can know the answers from the file alone.
        KnowledgeStore store(folder, clock);
        QVERIFY(store.loadError().isEmpty());
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFileInfo::exists(folder + "/index.json")); // nothing written before the first change
        store.addOverride("First question", "First answer");
        // Moves the clock on so that the two answers get different creation times.
        clock.advance(1500);
        store.addOverride("Second question", "Second answer");
        saved = store.overrides();
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved[0].triggerQuestion, "Second question");
        QCOMPARE(saved[1].triggerQuestion, "First question");
    }
    KnowledgeStore reopened(folder, clock);
    QVERIFY(reopened.loadError().isEmpty());
    QCOMPARE(reopened.overrides(), saved);
    QCOMPARE(readLibrary(folder).overrides, saved);
    // Qt reports the rights of the user in the User flags and also in the Owner flags. The mask
    // drops the latter and keeps user, group and others, so the comparison says that nobody but
    // the user may read or write the file.
    QCOMPARE(QFileInfo(folder + "/index.json").permissions() & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// Removes the middle one of three answers, so that a mistake in the index or the order would show
// on either side of it.
void KnowledgeTest::removeOverride()
{
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    store.addOverride("One", "A");
    store.addOverride("Two", "B");
    store.addOverride("Three", "C");
    // The list runs Three, Two, One, so index 1 is "Two".
    store.removeOverride(store.overrides().at(1).id);
    QCOMPARE(store.lastImportMessage(), "Removed custom answer.");
    QCOMPARE(store.overrides().size(), 2);
    QCOMPARE(store.overrides().at(0).triggerQuestion, "Three");
    QCOMPARE(store.overrides().at(1).triggerQuestion, "One");
    store.removeOverride(QUuid::createUuid()); // unknown: no error
    QCOMPARE(store.lastImportMessage(), "Removed custom answer.");
    // The removal has to reach the file as well, not just the list in memory.
    QCOMPARE(readLibrary(dir.filePath("Knowledge")).overrides, store.overrides());
}

// The next start reads the library file only up to its bound: a save that would pass it writes nothing, says
// why, and leaves the file that still loads.
void KnowledgeTest::libraryIsNeverWrittenLargerThanItIsRead()
{
    QTemporaryDir dir;
    VirtualClock clock;
    const QString folder = dir.filePath("Knowledge");
    KnowledgeStore store(folder, clock);
    store.addOverride("Kept", "A");
    // The size serves as the mark of the good file: it must be the same after the refused save.
    const qint64 written = QFileInfo(folder + "/index.json").size();

    // Control characters are written as six-byte escapes, so a modest text makes a file over the bound.
    store.addOverride("Too much", QString(KnowledgeLibraryFile::maxBytes / 6 + 1, QChar(1)));
    // A count of maxBytes / 6 + 1 characters takes at least maxBytes + 1 bytes once escaped,
    // whatever remainder the division drops. The answer alone is therefore over the bound, before
    // the rest of the index is added.
    QVERIFY(store.lastImportFailed());
    QVERIFY2(store.lastImportMessage().startsWith("Could not save custom answer: the library file would be "),
             qPrintable(store.lastImportMessage().left(200)));
    QVERIFY(store.lastImportMessage().endsWith(". Delete documents you no longer need."));
    QCOMPARE(QFileInfo(folder + "/index.json").size(), written);

    // Reads the folder as the next start would: the first answer is there and the refused one is
    // not.
    KnowledgeStore reopened(folder, clock);
    QVERIFY(reopened.loadError().isEmpty());
    QCOMPARE(reopened.overrides().size(), 1);
    QCOMPARE(reopened.overrides().constFirst().triggerQuestion, "Kept");
}

// Each row is a different way for the file to be unusable: incomplete, cut off, not JSON at all,
// or JSON with a string that is not allowed. Several are made by spoiling one valid file, so that
// nothing but the damage is wrong with them.
void KnowledgeTest::damagedLibraryIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("damaged");
    KnowledgeIndex index;
    const KnowledgeDocument doc = document("Guide", 10, QString("/files/guide.md"));
    index.documents = {doc};
    index.chunks = {chunkOf(doc, "A chunk of the guide, long enough to keep.", QList<float>(384, 0.05f))};
    index.embeddingRevision = 1;
    const QByteArray whole = *KnowledgeLibraryFile::encode(index);
    // The JSON itself is well formed; its one document has a name and lacks the rest.
    QTest::newRow("a required key missing") << QByteArray(R"({"chunks":[],"documents":[{"name":"x"}],"overrides":[]})");
    QTest::newRow("cut in half") << whole.left(whole.size() / 2);
    QByteArray random(512, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(53);
    for (char &byte : random)
        byte = char(generator.bounded(256));
    QTest::newRow("random bytes") << random;
    QTest::newRow("empty") << QByteArray();
    // A parser that went down one call per bracket would need 20000 nested calls. The file has to
    // be turned down as damaged without using up the stack.
    QTest::newRow("deeply nested") << QByteArray(R"({"chunks":)") + QByteArray(20000, '[');
    // The literal is split because a hex escape takes in all hex digits that follow it: written in
    // one piece, "de" would become part of the escape. The replacement works on a copy, as the
    // next row needs the valid file again.
    QTest::newRow("a raw control character") << QByteArray(whole).replace("Guide", "Gui\x01"
                                                                                   "de");
    QTest::newRow("a lone surrogate") << QByteArray(whole).replace("Guide", "Guide\\ud800");
}

// Goes through three stages: loading reports the damage and touches nothing, the first change sets
// the file aside, and the next start finds a good library without an error.
void KnowledgeTest::damagedLibraryIsKeptAside()
{
    QFETCH(QByteArray, damaged);
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    VirtualClock clock;
    writeFile(folder + "/index.json", damaged);
    // A copy of an imported file as the store names it. The damaged index can no longer say which
    // document it belongs to, so the store has to leave it alone.
    writeFile(folder + "/files/5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A-guide.md", "the user's own copy");
    KnowledgeStore store(folder, clock);
    QVERIFY(store.documents().isEmpty());
    QVERIFY2(store.loadError().contains("damaged") && store.loadError().contains("index.json.corrupt"),
             qPrintable(store.loadError()));
    // Gives the event loop a turn, so that a save queued by loading would have happened before the
    // file is compared.
    QTest::qWait(0);
    QCOMPARE(readFile(folder + "/index.json"), damaged); // loading alone changes nothing

    // The next change sets the damaged file aside whole and says so; the stored copies stay.
    store.addOverride("Question", "Answer");
    QVERIFY(!store.lastImportFailed());
    // Byte for byte the damaged file: it is kept for a rescue by hand and not rewritten on the
    // way.
    QCOMPARE(readFile(folder + "/index.json.corrupt"), damaged);
    QVERIFY2(store.loadError().contains("kept as index.json.corrupt"), qPrintable(store.loadError()));
    QCOMPARE(readFile(folder + "/files/5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A-guide.md"), "the user's own copy");
    // The file written by the change is whole, so the message about the damage does not come back
    // at the next start.
    KnowledgeStore reopened(folder, clock);
    QVERIFY(reopened.loadError().isEmpty());
    QCOMPARE(reopened.overrides(), store.overrides());
}

void KnowledgeTest::unreadableLibraryIsNeverWrittenOver_data()
{
    QTest::addColumn<QString>("blocked"); // what is made a folder (ends in "/") or a file, under the temporary folder
    QTest::addColumn<QString>("message");
    // Here the library folder is fine, but a folder stands in the place of its index file.
    QTest::newRow("a folder named index.json") << "Knowledge/index.json/"
                                               << "Knowledge/index.json is a folder";
    QTest::newRow("a file named Knowledge") << "Knowledge"
                                            << "is a file, where its folder belongs";
    QTest::newRow("a file in place of a parent") << "Quillet"
                                                 << "is a file, where its folder belongs";
}

// Something that is not the library stands in its way. Unlike a damaged index file it is not moved
// aside: the store refuses to save and leaves it as it is.
void KnowledgeTest::unreadableLibraryIsNeverWrittenOver()
{
    QFETCH(QString, blocked);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // In the "Quillet" row the library lies one level deeper, so the blocking file stands where
    // the parent of the library folder belongs. In the other rows it stands at the library folder
    // or at the index file.
    const QString folder = blocked == "Quillet" ? dir.filePath("Quillet/Knowledge") : dir.filePath("Knowledge");
    const QString blocking = dir.filePath(blocked);
    if (blocked.endsWith('/'))
        QVERIFY(QDir().mkpath(blocking)); // exists, but cannot be read as a file
    else
        writeFile(blocking, "someone else's file");
    VirtualClock clock;
    KnowledgeStore store(folder, clock);
    QVERIFY2(store.loadError().contains(message), qPrintable(store.loadError()));
    // When a file is in the way, the message has to give its full path, so that the user can find
    // it.
    if (!blocked.endsWith('/')) QVERIFY2(store.loadError().contains(blocking), qPrintable(store.loadError()));

    store.addOverride("Question", "Answer");
    QVERIFY(store.lastImportFailed());
    QVERIFY(store.lastImportMessage().startsWith("Could not save custom answer: "));
    // An answer that could not be saved is not kept in memory either, so the list does not show
    // something that would be gone after a restart.
    QVERIFY(store.overrides().isEmpty());

    // An import is kept in memory but never announced as saved.
    store.importText("Notes", QString(80, 'x'), KnowledgeCategory::notes, QUuid::createUuid(), {}, {});
    // The import is the one document in memory, so it is the first. Its removal has to be saved
    // too, and the failure of that save is what the next two checks look for.
    store.removeDocument(store.documents().constFirst().id);
    QVERIFY(store.lastImportFailed());
    QVERIFY(store.lastImportMessage().contains("could not be saved"));
    // After all these attempts the obstacle is still what it was: the folder a folder, the file
    // with its old content.
    if (blocked.endsWith('/'))
        QVERIFY(QFileInfo(blocking).isDir());
    else
        QCOMPARE(readFile(blocking), "someone else's file");
}

// The kinds come from the helper, so a kind added there is tested here without a change.
void KnowledgeTest::libraryFileThatIsNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : NotAFile::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// A pipe, socket or device where the library file belongs is never opened (the store is made at start, and a
// pipe's open would hold the start for good): it is named, and moved aside as a damaged file is.
void KnowledgeTest::libraryFileThatIsNotAFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    const QString index = folder + "/index.json";
    QVERIFY(QDir().mkpath(folder));
    const auto made = NotAFile::make(kind, index);
    QVERIFY(made);
    // Noted before a store sees the path, to compare with after loading and again after the move.
    const mode_t type = NotAFile::typeAt(index);
    // The watch has to be in place before the store is made, or an opening during the load would
    // go unseen.
    NotAFile::PipeWatch watch(made->pipe);
    VirtualClock clock;
    KnowledgeStore store(folder, clock);
    QVERIFY(!watch.opened());
    QVERIFY(store.documents().isEmpty());
    QCOMPARE(store.loadError(), "The knowledge library cannot be opened: " + index + " is " + made->noun +
                                    ", not a file, so no documents are shown. Nothing has been changed: it is kept "
                                    "as index.json.corrupt when the library next changes, and your imported files "
                                    "stay in " +
                                    folder + "/files.");
    // Loading has just reported the matter; the thing itself is still at its old path.
    QCOMPARE(NotAFile::typeAt(index), type);

    store.addOverride("Question", "Answer");
    QVERIFY(!store.lastImportFailed());
    QCOMPARE(NotAFile::typeAt(folder + "/index.json.corrupt"), type); // only renamed
    // The text changes from what will happen to what has happened, now that the change above has
    // moved the thing aside.
    QCOMPARE(store.loadError(), "The knowledge library file was " + made->noun +
                                    ", not a file: it is kept as index.json.corrupt, and the library starts anew. "
                                    "Your earlier imported files are still in " +
                                    folder + "/files.");
    KnowledgeStore reopened(folder, clock);
    QVERIFY(reopened.loadError().isEmpty());
    QCOMPARE(reopened.overrides(), store.overrides());
    // Asked again at the end, since the move, the save and the second start could each have opened
    // it as well.
    QVERIFY(!watch.opened());
}

void KnowledgeTest::documentThatIsNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    for (const QString &kind : NotAFile::kinds()) {
        // Both endings are tried for each kind, so the refusal cannot depend on the type of
        // document that the name suggests.
        QTest::newRow(qPrintable(kind + " named as text")) << kind << "notes.txt";
        QTest::newRow(qPrintable(kind + " named as a PDF")) << kind << "guide.pdf";
    }
}

// A document chosen for import that is not a file is refused by name before anything opens it.
void KnowledgeTest::documentThatIsNotAFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const auto made = NotAFile::make(kind, dir.filePath(name));
    QVERIFY(made);
    NotAFile::PipeWatch watch(made->pipe);
    const auto text = DocumentTextExtractor::extractText(dir.filePath(name));
    // Looked at before the result: an extraction that opened the pipe would be wrong even if it
    // went on to report the right error.
    QVERIFY(!watch.opened());
    QVERIFY(!text);
    // The call of arg with two values fills both places in one pass, so a percent sign in the name
    // would not be taken for a place of its own.
    QCOMPARE(text.error().description(),
             QString::fromUtf8("The file “%1” couldn’t be opened: it is %2, not a file.").arg(name, made->noun));
}

// Starts from a folder that has the older saved-answers.json and no index file. Making the store
// is enough to bring the answers over; no change by the user is needed.
void KnowledgeTest::savedAnswersMoveIntoTheLibrary()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    // The two entries differ in form: one id in lower case and one in upper case, one time with a
    // fraction and one without. Both have to be read.
    const QByteArray old = R"({"version":1,"overrides":[)"
                           R"({"id":"5a1e0c2b-9d4f-4e7a-8b3c-1f2e3d4c5b6a","triggerQuestion":"Why us?",)"
                           R"("customAnswer":"Because.","createdAt":12.5},)"
                           R"({"id":"00000000-0000-4000-8000-00000000000A","triggerQuestion":"Older",)"
                           R"("customAnswer":"Yes.","createdAt":2}]})";
    writeFile(folder + "/saved-answers.json", old);
    VirtualClock clock;
    KnowledgeStore store(folder, clock);
    QVERIFY(store.loadError().isEmpty());
    QCOMPARE(store.overrides().size(), 2);
    QCOMPARE(store.overrides().at(0).triggerQuestion, "Why us?");
    QCOMPARE(store.overrides().at(1).createdAt, ReferenceDate{2});
    // The answers are already in the index file at this point, which has to be so before the old
    // file may lose its name.
    QCOMPARE(readLibrary(folder).overrides, store.overrides());
    QVERIFY(!QFileInfo::exists(folder + "/saved-answers.json"));
    // Renamed and not deleted, with the same bytes. Under the new name it is not brought over a
    // second time at the next start.
    QCOMPARE(readFile(folder + "/saved-answers.json.migrated"), old);

    // The next start reads the library file only.
    KnowledgeStore reopened(folder, clock);
    QCOMPARE(reopened.overrides(), store.overrides());
}

// The counterpart of the move above: when the old file cannot be read, it keeps its name and its
// content, even after the library has changed.
void KnowledgeTest::damagedSavedAnswersStayUntouched()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    // Valid JSON, but the id is not a UUID and the other fields are missing.
    const QByteArray damaged = R"({"overrides":[{"id":"nope"}]})";
    writeFile(folder + "/saved-answers.json", damaged);
    VirtualClock clock;
    KnowledgeStore store(folder, clock);
    QVERIFY(store.loadError().contains("damaged"));
    store.addOverride("Question", "Answer");
    QCOMPARE(readFile(folder + "/saved-answers.json"), damaged);
}

// Two reasons for a rebuild: an index without a revision, and one with a revision in which a
// single embedding has the wrong length.
void KnowledgeTest::embeddingsAreRebuiltWhenOutdated_data()
{
    QTest::addColumn<std::optional<qint64>>("revision");
    QTest::addColumn<int>("shortChunkLength");
    // With -1 no chunk is shortened; the missing revision is the only thing out of date in this
    // row.
    QTest::newRow("written before embeddings") << std::optional<qint64>() << -1;
    QTest::newRow("one chunk of 100 values") << std::optional<qint64>(1) << 100;
}

// Writes an outdated index, opens a store on it and waits for the rebuild, then compares memory
// and file with embeddings computed afresh.
void KnowledgeTest::embeddingsAreRebuiltWhenOutdated()
{
    QFETCH(std::optional<qint64>, revision);
    QFETCH(int, shortChunkLength);
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    KnowledgeIndex index;
    // The fraction has seven digits so that the check at the end can tell whether the time was
    // rounded when the file was written again.
    const KnowledgeDocument doc = document("Guide", 726842096.1234567);
    index.documents = {doc};
    index.chunks = {chunkOf(doc, "salary salary negotiation", QList<float>(384, 0.5f)),
                    chunkOf(doc, "system design interviews", QList<float>(384, 0.5f))};
    // Shortens the second chunk alone. The first keeps its full 384 values, and the comparison
    // below shows that it is rebuilt too.
    if (shortChunkLength >= 0) index.chunks[1].embedding = QList<float>(shortChunkLength, 0.1f);
    index.embeddingRevision = revision;
    writeLibrary(folder, index);

    VirtualClock clock;
    KnowledgeStore store(folder, clock);
    QVERIFY(store.needsIndexRepair());
    // Checked before the event loop has had a turn: old embeddings are dropped on loading and not
    // handed out while the rebuild is waiting.
    for (const KnowledgeChunk &chunk : store.allChunks())
        QVERIFY(!chunk.embedding);
    // Runs the event loop until the rebuild has ended; before that the store has no embeddings to
    // compare.
    QTRY_VERIFY(!store.needsIndexRepair());
    QVERIFY(!store.isIndexing()); // the rebuild is silent
    QVERIFY(store.lastImportMessage().isEmpty());
    // Every chunk is rebuilt, not only the short one.
    KnowledgeIndex expected = index;
    // The expected embeddings are computed from the texts by the same service, so no list of
    // numbers has to be kept here. The old ones are removed first, so that none can be carried
    // over.
    for (KnowledgeChunk &chunk : expected.chunks)
        chunk.embedding.reset();
    expected.chunks = EmbeddingService::embedChunksOffline(expected.chunks);
    QCOMPARE(store.allChunks(), expected.chunks);
    const KnowledgeIndex written = readLibrary(folder);
    QCOMPARE(written.embeddingRevision, 1);
    QCOMPARE(written.embeddingDimension, 384);
    // The comparison covers the embeddings as read back from JSON, so their values have to be
    // written with enough digits to return unchanged.
    QCOMPARE(written.chunks, expected.chunks);
    // The save after the rebuild keeps the import date to its last digit.
    QVERIFY(readFile(folder + "/index.json").contains("\"importedAt\":726842096.1234567,"));
}

// A rebuild that simply put its finished list in place of the store's would lose what was imported
// in the meantime. One old chunk without an embedding sets the rebuild off.
void KnowledgeTest::importDuringRebuildKeepsNewChunks()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    KnowledgeIndex index;
    const KnowledgeDocument doc = document("Old", 10);
    index.documents = {doc};
    index.chunks = {chunkOf(doc, "an older chunk without any embedding yet")};
    writeLibrary(folder, index);
    VirtualClock clock;
    KnowledgeStore store(folder, clock); // the rebuild starts here and waits for the event loop
    // This import arrives while the rebuild is still waiting, so the rebuild was started for one
    // chunk and ends with two in the store.
    QVERIFY(store.importText("New", "A new document about distributed caches and queues.", KnowledgeCategory::notes,
                             QUuid::createUuid(), {}, QString("https://example.com/new.md")));
    QTRY_VERIFY(!store.needsIndexRepair());
    QCOMPARE(store.chunkCount(), 2);
    QCOMPARE(readLibrary(folder).chunks.size(), 2);
    // Both chunks must hold the embedding that their text gives, the imported one as well as the
    // rebuilt one.
    QCOMPARE(store.allChunks(), EmbeddingService::embedChunksOffline(store.allChunks()));
}

// The reverse case: a document leaves while its chunks are being embedded. Results that come in
// for it afterwards must be dropped, not put back.
void KnowledgeTest::removalDuringReembeddingNeverBringsChunksBack()
{
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    const QUuid first = QUuid::createUuid();
    QVERIFY(store.importText("First", "The first document talks about indexes and B-trees.", KnowledgeCategory::notes,
                             first, {}, QString("https://example.com/a")));
    QVERIFY(store.importText("Second", "The second document talks about load balancers.", KnowledgeCategory::notes,
                             QUuid::createUuid(), {}, QString("https://example.com/b")));
    // Returns with the work still ahead, as the next line shows. The removal below therefore falls
    // between the start and the end of the reindexing.
    store.reindexEmbeddings();
    QVERIFY(store.isIndexing());
    QCOMPARE(store.lastImportMessage(), QString::fromUtf8("Building semantic index…"));
    store.removeDocument(first);
    QCOMPARE(store.lastImportMessage(), "Removed First.");
    // Both conditions have to hold at once: the run has ended, and no chunk is left without a
    // valid embedding.
    QTRY_VERIFY(!store.isIndexing() && !store.needsIndexRepair());
    // One chunk, and it is that of "Second": nothing of the removed document has come back with
    // the results.
    QCOMPARE(store.chunkCount(), 1);
    QCOMPARE(store.allChunks().constFirst().documentName, "Second");
    QCOMPARE(store.lastImportMessage(), QString::fromUtf8("Building semantic index…"));
}

void KnowledgeTest::removalDeletesOnlyItsOwnCopy_data()
{
    QTest::addColumn<QString>("where"); // "copy", "outside", "escape", "web"
    QTest::addColumn<bool>("deleted");
    QTest::newRow("stored copy") << "copy" << true;
    QTest::newRow("file outside the library") << "outside" << false;
    QTest::newRow("path leaving files/ by ..") << "escape" << false;
    QTest::newRow("web address") << "web" << false;
}

// Imports a document whose path is of the kind given by the row, then removes it. The file on disk
// may go just when it is a copy the library made for itself.
void KnowledgeTest::removalDeletesOnlyItsOwnCopy()
{
    QFETCH(QString, where);
    QFETCH(bool, deleted);
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    const QString outside = dir.filePath("victim.txt");
    writeFile(outside, "keep me");
    VirtualClock clock;
    KnowledgeStore store(folder, clock);
    const QUuid id = QUuid::createUuid();
    QString path = outside;
    // Here the document points to the copy in the library, while the original stays where the user
    // has it.
    if (where == "copy") path = *store.copyFileToLibrary(outside, id);
    // Starts with the files folder and still leads out of it: two steps up from files is the
    // temporary folder, where victim.txt lies. Comparing the beginning of the path as text would
    // take it for a stored copy.
    if (where == "escape") path = folder + "/files/../../victim.txt";
    if (where == "web") path = "https://example.com/victim.txt";
    QVERIFY(store.importText("Victim", QString(60, 'v'), KnowledgeCategory::notes, id, path, {}));
    // A second document shows that the removal takes the chunks of one document and leaves the
    // others.
    QVERIFY(store.importText("Other", QString(60, 'o'), KnowledgeCategory::notes, QUuid::createUuid(), {}, {}));
    store.removeDocument(id);
    QCOMPARE(store.lastImportMessage(), "Removed Victim.");
    QCOMPARE(store.documents().size(), 1);
    QCOMPARE(store.allChunks().size(), 1);
    QCOMPARE(store.allChunks().constFirst().documentName, "Other");
    // In the other rows the path is the outside file itself or a web address, and the next check
    // covers the file.
    if (where == "copy") QCOMPARE(QFileInfo::exists(path), !deleted);
    // Holds in all four rows, also after the copy has been deleted: the user's own file is not the
    // library's to remove.
    QVERIFY(QFileInfo::exists(outside));
}

// The id in front of the name keeps two documents with files of the same name apart, and lets a
// repeated copy for one document land in the same place.
void KnowledgeTest::copyIntoLibraryNamesByDocument()
{
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    const QString source = dir.filePath("in/cv.pdf");
    writeFile(source, "one");
    // Given in lower case; the file name checked below has it in upper case.
    const QUuid id = QUuid::fromString(QStringLiteral("5a1e0c2b-9d4f-4e7a-8b3c-1f2e3d4c5b6a"));
    const auto first = store.copyFileToLibrary(source, id);
    QVERIFY(first);
    QCOMPARE(*first, dir.filePath("Knowledge/files/5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A-cv.pdf"));
    writeFile(source, "two");
    // The same id and name lead to the same path, and the new content replaces the old, so no
    // second copy is left over.
    QCOMPARE(*store.copyFileToLibrary(source, id), *first);
    QCOMPARE(readFile(*first), "two");
    // The name is the same and the id is new, so the copy for another document does not overwrite
    // the first.
    QVERIFY(*store.copyFileToLibrary(source, QUuid::createUuid()) != *first);
    QCOMPARE(QFileInfo(*first).permissions() & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
    // A source that does not exist gives a failed result and not a path to a file that was never
    // written.
    QVERIFY(!store.copyFileToLibrary(dir.filePath("missing.txt"), id));
}

// Puts one of each thing into the library first: a stored copy, a document with a chunk, and a
// saved answer. Clearing has to remove them all.
void KnowledgeTest::clearAllEmptiesEverything()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    VirtualClock clock;
    KnowledgeStore store(folder, clock);
    const QString source = dir.filePath("notes.txt");
    writeFile(source, "text");
    const QUuid id = QUuid::createUuid();
    const QString copy = *store.copyFileToLibrary(source, id);
    QVERIFY(store.importText("Notes", QString(60, 'n'), KnowledgeCategory::notes, id, copy, {}));
    store.addOverride("Question", "Answer");
    store.clearAll();
    QCOMPARE(store.lastImportMessage(), "Knowledge library cleared.");
    QVERIFY(!store.lastImportFailed());
    QVERIFY(store.documents().isEmpty());
    QVERIFY(store.overrides().isEmpty());
    QCOMPARE(store.chunkCount(), 0);
    QVERIFY(!QFileInfo::exists(copy));
    // The folder itself stays, and the index file is deleted, not replaced by an empty one. The
    // library is then as it was before its first change.
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!QFileInfo::exists(folder + "/index.json"));
}

void KnowledgeTest::documentsNewestFirstStable()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Knowledge");
    KnowledgeIndex index;
    // A and C have the same time. Sorting from newest to oldest gives B (30), D (20) and then the
    // two tens, and a stable sort keeps those in file order: A before C.
    index.documents = {document("A", 10), document("B", 30), document("C", 10), document("D", 20)};
    writeLibrary(folder, index);
    VirtualClock clock;
    KnowledgeStore store(folder, clock);
    QStringList names;
    for (const KnowledgeDocument &doc : store.documents())
        names << doc.name;
    QCOMPARE(names, QStringList({"B", "D", "A", "C"}));
    QVERIFY(!store.needsIndexRepair()); // no chunks, nothing to repair
}

void KnowledgeTest::sharedStoreUsesAppDataFolder()
{
    // Has to be applied before the first call of shared(), as the data folder it sets is where the
    // shared library lives.
    TestEnvironment environment;
    environment.apply();
    KnowledgeStore *shared = KnowledgeStore::shared();
    QVERIFY(shared);
    // A second call gives the same object, so all users of the shared store see one library.
    QCOMPARE(KnowledgeStore::shared(), shared);
    QCOMPARE(KnowledgeStore::defaultLibraryPath(), environment.dataHome() + "/Quillet/Knowledge");
    shared->addOverride("Question", "Answer");
    QVERIFY(QFileInfo::exists(KnowledgeStore::defaultLibraryPath() + "/index.json"));
    // Deleted while the environment is still there, so the store does not outlive the folder it
    // works in.
    delete shared;
}

// The buttons follow from the text in the fields and from whether the store is indexing. The rows
// take these apart: blank fields, any text at all, and text while indexing.
void KnowledgeTest::pageEnablesItsButtons_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("indexing");
    QTest::addColumn<bool>("canDownload");
    QTest::addColumn<bool>("canSave");
    QTest::newRow("empty fields") << ""
                                  << ""
                                  << "" << false << false << false;
    // The address has a line break and still counts as blank, and so does an answer of spaces and
    // a tab.
    QTest::newRow("blank address, spaces and tabs") << " \n\t"
                                                    << "Q"
                                                    << " \t " << false << false << false;
    // The page asks for no more than some text; whether it is a usable address is found out when
    // the download is tried.
    QTest::newRow("any text, the store judges it") << "not a url"
                                                   << "Q"
                                                   << "A" << false << true << true;
    // Indexing stops downloads but not saving, so an answer can be written down while the library
    // is busy.
    QTest::newRow("indexing holds the download") << "https://example.com"
                                                 << "Q"
                                                 << "A" << true << false << true;
    // The two buttons judge line breaks differently: in an address they are blank, in a question
    // they are text. The store then refuses such a question, as pageSavesAnswersAndCounts shows.
    QTest::newRow("line breaks count as text for saving") << "x"
                                                          << "\n\n"
                                                          << "A" << false << true << true;
}

void KnowledgeTest::pageEnablesItsButtons()
{
    QFETCH(QString, address);
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(bool, indexing);
    QFETCH(bool, canDownload);
    QFETCH(bool, canSave);
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    KnowledgeLibraryState page;
    page.setStore(&store);
    page.setImportURLString(address);
    page.setOverrideQuestion(question);
    page.setOverrideAnswer(answer);
    // Set on the store and not on the page, after the fields are filled: the page has to take it
    // from the store it was given.
    store.setIndexing(indexing);
    QCOMPARE(page.canDownload(), canDownload);
    QCOMPARE(page.canSaveOverride(), canSave);
    // The pack needs no field, so indexing alone decides about it.
    QCOMPARE(page.canImportPack(), !indexing);
}

// Takes one page through an empty library, a refused answer, a saved one and a cancelled import.
// The steps build on each other: the last check expects the message of the save.
void KnowledgeTest::pageSavesAnswersAndCounts()
{
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    KnowledgeLibraryState page;
    page.setStore(&store);
    QCOMPARE(page.countLine(), QString::fromUtf8("0 document(s) · 0 custom answer(s)"));
    // An empty library offers neither clearing nor repair.
    QVERIFY(!page.canClear());
    QVERIFY(!page.showsRepair());

    // Refused by the store (only line breaks): the fields are emptied all the same.
    page.setOverrideQuestion("\n\n");
    page.setOverrideAnswer("An answer");
    page.saveOverride();
    QCOMPARE(store.lastImportMessage(), "Need both a question and your preferred answer.");
    QVERIFY(page.overrideQuestion().isEmpty() && page.overrideAnswer().isEmpty());

    page.setOverrideQuestion("Why us?");
    page.setOverrideAnswer("Because.");
    page.saveOverride();
    // The refused answer made no row; the rows are maps, so a value is read by its key.
    QCOMPARE(page.overrideRows().size(), 1);
    QCOMPARE(page.overrideRows().constFirst().toMap().value("question"), "Why us?");
    QVERIFY(page.canClear()); // saved answers alone allow clearing
    QCOMPARE(page.countLine(), QString::fromUtf8("0 document(s) · 1 custom answer(s)"));

    page.setImportCategoryIndex(1);
    QCOMPARE(page.importCategory(), KnowledgeCategory::interviewQA);
    page.importFiles({}); // a cancelled chooser changes nothing
    // Still the message of the save above: an empty list of files starts no import and sets no
    // message of its own.
    QCOMPARE(store.lastImportMessage(), QString::fromUtf8("Saved custom answer for: \"Why us?…\""));
}

// A core application is enough, as the page state is tested without any window.
QTEST_GUILESS_MAIN(KnowledgeTest)
#include "tst_knowledge.moc"
