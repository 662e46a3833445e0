/*
 * Tests the interview guide pack from its catalog to the library it fills. Rows built from catalog
 * entries or hand-made sources go through the importer into a store in a temporary folder, and the
 * tests then read back the store's message, failure flag, documents, signal counts and index file.
 * One local web server, started before the first test, answers for the guides that are downloaded
 * and is reset for each download row. The helper that cuts a guide into question sections supplies
 * the expected chunk counts, so the guide texts and the importer are held to the same rule of one
 * chunk per question.
 */
#include "devcloud/DevCloudServer.h"
#include "devcloud/ScriptedReply.h"
#include "knowledge/InterviewKnowledgeCatalog.h"
#include "knowledge/InterviewPackImporter.h"
#include "knowledge/KnowledgeStore.h"
#include "support/VirtualClock.h"
#include "transcription/STTVocabularyNotifications.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using InterviewKnowledgeCatalog::Source;
using InterviewKnowledgeCatalog::Topic;

// QTest keeps the cells of a data column by meta type, so Source has to be one before guides_data
// can add it as a column and guides can fetch it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Source)

namespace {

// The question sections of a guide: "### " headings with the answer text that follows each.
QList<std::pair<QString, QString>> questionSections(const QString &text)
{
    // Walks the text once, line by line; a heading opens a section and later lines join the last
    // one opened. Lines before the first heading, such as the "# " title of a guide, belong to no
    // section and are dropped, and a text without headings gives an empty list.
    QList<std::pair<QString, QString>> sections;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // The blank is part of the mark: "## " and "#### " lines do not match and count as answer
        // text of the section above them. mid(4) then takes off exactly the mark.
        if (line.startsWith(QLatin1String("### ")))
            sections.append({line.mid(4).trimmed(), QString()});
        else if (!sections.isEmpty())
            sections.last().second += line + QLatin1Char('\n');
    }
    return sections;
}

// The file name follows from the id, so "tiny-guide" is looked up as tiny-guide.md. With no
// address set, the resources are the only place its text can come from.
Source guide(const QString &id, const QString &name)
{
    return Source{id,
                  name,
                  {Topic::javascript},
                  KnowledgeCategory::interviewQA,
                  QStringLiteral("A test guide."),
                  id + QStringLiteral(".md"),
                  std::nullopt};
}

// An entry the pack downloads from `address`.
Source remoteGuide(const QString &id, const QString &name, const std::optional<QString> &address)
{
    // Starts from a bundled entry and takes its file name away, which leaves the address as the
    // one way to the text. Passing nullopt leaves an entry with neither.
    Source source = guide(id, name);
    source.bundleFilename.reset();
    source.rawURL = address;
    return source;
}

// Three questions, each answered in more than 40 characters, hence three chunks. The "3 chunks" in
// the messages of remoteGuides and its chunkCount check rest on this text, so a question added
// here changes them too.
const QByteArray remoteGuideText = "# Caching questions\n\n"
                                   "### What does a cache-aside read do?\n"
                                   "It reads the cache first and loads from the database on a miss, then fills it.\n\n"
                                   "### When is write-through worth it?\n"
                                   "When reads must never see stale data and every write can afford the extra hop.\n\n"
                                   "### What is a thundering herd?\n"
                                   "Many clients missing the same key at once and all loading it from the source.\n";

// A library in a temporary folder with the pack importer over it, and what they announce.
struct PackFixture {
    // Without an argument the fixture imports the whole catalog; the failure and download tests
    // hand in their own short lists instead.
    explicit PackFixture(QList<Source> sources = InterviewKnowledgeCatalog::sources())
        : importer(store, std::move(sources))
    {
    }
    // Blocks until the import coroutine has ended while an event loop keeps running, so a test can
    // look at the store on its next line.
    void run() { QCoro::waitFor(importer.importInterviewPackAsync()); }
    QString indexFile() const { return dir.filePath("Knowledge/index.json"); }

    // The order of these members matters. The store is built from the folder and the clock, the
    // importer from the store, and the spies attach last but still before run(), so they count
    // from the first import. Destruction goes the other way round, and the folder is removed after
    // the store is gone.
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store{dir.filePath("Knowledge"), clock};
    InterviewPackImporter importer;
    QSignalSpy uploads{&store, &KnowledgeStore::cloudSyncRequested};
    // The notifier is one object for the whole process, and earlier tests have already made it
    // fire. A spy made with the fixture counts just the signals sent during the fixture's own
    // life.
    QSignalSpy vocabulary{STTVocabularyNotifications::instance(), &STTVocabularyNotifications::didChange};
};

} // namespace

// The interview preparation pack: its catalog, its guides among the resources and the import of the pack.
class InterviewPackTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other tests. If the server cannot listen, QTest runs none of them, so
    // the download rows never meet a server that is not there.
    void initTestCase() { QVERIFY(m_web.listen()); }
    void catalogShape();
    void guides_data();
    void guides();
    void resourceLookup_data();
    void resourceLookup();
    void importsEachGuideOnce();
    void removedGuideComesBack();
    void failures_data();
    void failures();
    void remoteGuides_data();
    void remoteGuides();

private:
    devcloud::DevCloudServer m_web; // serves the downloaded guides
};

// Pins the size, order and topics of the catalog. A guide that is added or taken out has to be
// entered here, and also in the "imported 14" and "skipped 13" messages further down.
void InterviewPackTest::catalogShape()
{
    using namespace InterviewKnowledgeCatalog;
    QCOMPARE(bundledSources().size(), 8);
    QCOMPARE(remoteSources().size(), 6);
    // Bundled guides come first in the joined list. failures_data takes the first entry of that
    // list as a guide that is sure to import.
    QCOMPARE(sources(), bundledSources() + remoteSources());

    QSet<QString> ids;
    QSet<QString> files;
    for (const Source &source : sources()) {
        ids.insert(source.id);
        // Entries without a file would all add the same empty string, so two of them would already
        // bring the count below 14. That none lacks a file is checked in guides.
        files.insert(source.bundleFilename.value_or(QString()));
    }
    QCOMPARE(ids.size(), 14); // a repeated id would make one guide hide another
    QCOMPARE(files.size(), 14);

    // What the guides cover, as lists of topic names in catalog order.
    const auto topics = [](const QList<Source> &list) {
        QStringList out;
        for (const Source &source : list) {
            QStringList names;
            for (Topic topic : source.topics)
                names.append(topicId(topic));
            // One string per guide, its topics in their own order: javascript followed by dsa
            // gives "javascript+dsa". Topics that swap places within a guide therefore fail the
            // comparison, as do guides that swap places in the list.
            out.append(names.join('+'));
        }
        return out;
    };
    QCOMPARE(topics(bundledSources()),
             (QStringList{"javascript", "javascript", "javascript", "javascript", "javascript+dsa", "react",
                          "react+css", "javascript+react+css+typescript+dsa+designPatterns+systemDesign+fintech"}));
    QCOMPARE(topics(remoteSources()), (QStringList{"javascript", "react", "react", "react", "javascript+react+css",
                                                   "javascript+react+designPatterns"}));
}

// One row per catalog entry, named by its id, so a failure names the guide at fault and a single
// guide can be run by itself.
void InterviewPackTest::guides_data()
{
    QTest::addColumn<Source>("source");
    for (const Source &source : InterviewKnowledgeCatalog::sources())
        QTest::newRow(qPrintable(source.id)) << source;
}

// Checks one entry in two steps: first its fields, then the text of its file. The text rules are
// what the chunk counts in importsEachGuideOnce depend on.
void InterviewPackTest::guides()
{
    QFETCH(Source, source);
    // Groups of lower-case letters and digits joined by single hyphens: "react-core-concepts"
    // fits, while "React-core", "a--b" and "a-" do not.
    const QRegularExpression words(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    QVERIFY(words.match(source.id).hasMatch());
    // An imported guide is stored with this key as its document's filePath, and the import tests
    // below find guides by it. A change of the prefix would have to reach them as well.
    QCOMPARE(source.idKey(), "catalog:" + source.id);
    // Every guide ships among the resources; none of them has a web address of its own yet.
    QVERIFY(source.bundleFilename && !source.rawURL);
    QVERIFY(source.bundleFilename->endsWith(QLatin1String(".md")));
    // Takes ".md" off before matching, since the pattern allows no dot. The check above makes sure
    // those three characters are there to be taken.
    QVERIFY(words.match(source.bundleFilename->chopped(3)).hasMatch());
    QCOMPARE(source.category, KnowledgeCategory::interviewQA);
    QVERIFY(!source.name.isEmpty() && !source.detail.isEmpty() && !source.topics.isEmpty());

    // The lookup gives an optional path; it is checked before it is dereferenced, and the file
    // name is printed when the resource is missing.
    const auto path = InterviewKnowledgeCatalog::bundledResourcePath(*source.bundleFilename);
    QVERIFY2(path, qPrintable(*source.bundleFilename));
    QFile file(*path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A decoder object is used because it remembers bad input, where QString::fromUtf8 would put
    // replacement characters in without a word.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The type has to be spelled out as QString: decoding takes place on that conversion, and with
    // auto the error check below would come before anything had been decoded.
    const QString text = utf8(file.readAll());
    QVERIFY(!utf8.hasError());

    // Every question becomes one chunk of its own: more than 40 characters of answer, and no two questions
    // with the same heading.
    const auto sections = questionSections(text);
    // A guide with 19 questions fails; the message then gives the number found.
    QVERIFY2(sections.size() >= 20, qPrintable(QString::number(sections.size())));
    QSet<QString> titles;
    for (const auto &[title, answer] : sections) {
        // Trimmed first, so the blank lines around an answer do not help it over the limit. An
        // answer of exactly 40 characters fails.
        QVERIFY2(answer.trimmed().size() > 40, qPrintable(title));
        titles.insert(title);
    }
    // A heading used twice enters the set once: 21 sections with one repeated title leave 20
    // titles.
    QCOMPARE(titles.size(), sections.size());
}

void InterviewPackTest::resourceLookup_data()
{
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("expected"); // empty: not found
    QTest::newRow("guide") << "react-core-concepts.md"
                           << ":/interview-knowledge/react-core-concepts.md";
    // A name given without its extension leads to the same file as the full name.
    QTest::newRow("without extension") << "react-core-concepts"
                                       << ":/interview-knowledge/react-core-concepts.md";
    // Both endings are taken off and one is put back, so the doubled extension does no harm.
    QTest::newRow("every .md taken out") << "react-core-concepts.md.md"
                                         << ":/interview-knowledge/react-core-concepts.md";
    // Shows that the lookup is not confined to the interview-knowledge folder: this file lies at
    // the root of the resources.
    QTest::newRow("top of the resources") << "top-level-guide.md"
                                          << ":/top-level-guide.md";
    QTest::newRow("missing") << "no-such-guide.md"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
}

void InterviewPackTest::resourceLookup()
{
    QFETCH(QString, filename);
    QFETCH(QString, expected);
    QCOMPARE(InterviewKnowledgeCatalog::bundledResourcePath(filename).value_or(QString()), expected);
}

// Fills an empty library with the whole catalog, compares each document with its guide, and then
// runs the import again to show that documents, file and signals stay as they were.
void InterviewPackTest::importsEachGuideOnce()
{
    PackFixture pack;
    pack.run();
    const QList<Source> &sources = InterviewKnowledgeCatalog::sources();
    const QList<KnowledgeDocument> documents = pack.store.documents();
    QCOMPARE(documents.size(), sources.size());
    for (const Source &source : sources) {
        // Found by key and not by position, as the order of the store's documents need not be that
        // of the catalog.
        const auto found = std::find_if(documents.cbegin(), documents.cend(),
                                        [&](const KnowledgeDocument &d) { return d.filePath == source.idKey(); });
        QVERIFY2(found != documents.cend(), qPrintable(source.id));
        QCOMPARE(found->name, source.name);
        QCOMPARE(found->category, KnowledgeCategory::interviewQA);
        // One chunk per question: none merged into another or dropped.
        QFile file(*InterviewKnowledgeCatalog::bundledResourcePath(*source.bundleFilename));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The number of headings in the resource is the expected value, so a guide with 20
        // questions must report 20 chunks.
        QCOMPARE(found->chunkCount, qint64(questionSections(QString::fromUtf8(file.readAll())).size()));
    }
    // The import gives its chunks their embeddings itself and leaves no rebuild for later.
    QVERIFY(!pack.store.needsIndexRepair());
    // The library was empty, so the store's total is also the number this run added. The number of
    // speech terms is left open: the message is compared up to "~" and from " terms" on.
    QVERIFY(pack.store.lastImportMessage().startsWith(
        QStringLiteral("Interview pack: imported 14, skipped 0 — %1 chunks · ~").arg(pack.store.chunkCount())));
    QVERIFY(pack.store.lastImportMessage().endsWith(" terms for speech recognition."));
    QVERIFY(!pack.store.lastImportFailed());
    QVERIFY(!pack.store.isIndexing());
    // One request for the whole pack, not one for each of the 14 guides.
    QCOMPARE(pack.uploads.count(), 1);
    QCOMPARE(pack.vocabulary.count(), 1);
    // Saved, and no copy of a guide among the library's files.
    QFile saved(pack.indexFile());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("catalog:javascript-fundamentals"));
    // The list is empty as well when the files folder does not exist, so this holds whether or not
    // the store has made it.
    QVERIFY(QDir(pack.dir.filePath("Knowledge/files")).entryList(QDir::Files).isEmpty());

    // A second run finds every guide and changes nothing.
    const QDateTime savedAt = QFileInfo(pack.indexFile()).lastModified();
    // Taken before the second run, so chunks added by mistake would make the message below differ.
    const int chunks = pack.store.chunkCount();
    pack.run();
    QCOMPARE(pack.store.lastImportMessage(),
             QStringLiteral("Interview pack already imported (%1 chunks). The document index refreshes automatically.")
                 .arg(chunks));
    QVERIFY(!pack.store.lastImportFailed());
    QVERIFY(!pack.store.isIndexing());
    QCOMPARE(pack.store.documents().size(), sources.size());
    QCOMPARE(QFileInfo(pack.indexFile()).lastModified(), savedAt);
    // The spies have counted since the fixture was made, so a count of 1 here means that the
    // second run sent nothing.
    QCOMPARE(pack.uploads.count(), 1);
    QCOMPARE(pack.vocabulary.count(), 1);
}

// Takes one guide out of a full library and imports again: 13 of the 14 are found and skipped, and
// the missing one is added.
void InterviewPackTest::removedGuideComesBack()
{
    PackFixture pack;
    pack.run();
    const auto removed =
        std::find_if(pack.store.documents().cbegin(), pack.store.documents().cend(),
                     [](const KnowledgeDocument &d) { return d.filePath == "catalog:react-performance"; });
    QVERIFY(removed != pack.store.documents().cend());
    pack.store.removeDocument(removed->id);
    // Handles events until any indexing after the removal has ended, so that the next run starts
    // from a settled library.
    QTRY_VERIFY(!pack.store.isIndexing());
    pack.run();
    QVERIFY2(pack.store.lastImportMessage().startsWith("Interview pack: imported 1, skipped 13 — "),
             qPrintable(pack.store.lastImportMessage()));
    QCOMPARE(pack.store.documents().size(), 14);
}

void InterviewPackTest::failures_data()
{
    QTest::addColumn<QList<Source>>("sources");
    QTest::addColumn<QString>("message"); // a prefix when it ends in "—"
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("documents");

    // No resource has this name, so the error is the one for a missing file and no text is ever
    // read.
    const Source missing = guide("missing-guide", "Missing Guide");
    const Source tiny = guide("tiny-guide", "Tiny Guide"); // among the test's resources, too short for a chunk
    const Source real = InterviewKnowledgeCatalog::sources().constFirst();
    QTest::newRow("missing file") << QList<Source>{missing} << "Missing Guide: Missing bundled file: missing-guide.md"
                                  << true << 0;
    // Both entries fail, and the message names the tiny guide because it comes first in the list.
    QTest::newRow("no chunk, then missing: the first error shows")
        << QList<Source>{tiny, missing} << "Tiny Guide: No text found in this document." << true << 0;
    // An empty list counts as a pack that is already complete, not as a failure, so the failed
    // flag stays false.
    QTest::newRow("nothing to import") << QList<Source>{}
                                       << "Interview pack already imported (0 chunks). The document "
                                          "index refreshes automatically."
                                       << false << 0;
    // Two of the three entries fail and the message still says "skipped 0": that number is for
    // guides already present, not for failed ones. One success is enough to clear the failed flag.
    QTest::newRow("errors are not shown once one guide came in")
        << QList<Source>{missing, real, tiny} << "Interview pack: imported 1, skipped 0 —" << false << 1;
}

void InterviewPackTest::failures()
{
    QFETCH(QList<Source>, sources);
    QFETCH(QString, message);
    QFETCH(bool, failed);
    QFETCH(int, documents);
    PackFixture pack(sources);
    pack.run();
    // What follows the dash depends on the length of the real guide, so just the beginning is
    // compared. The other messages have to match to the last character.
    if (message.endsWith(QString::fromUtf8("—")))
        QVERIFY2(pack.store.lastImportMessage().startsWith(message), qPrintable(pack.store.lastImportMessage()));
    else
        QCOMPARE(pack.store.lastImportMessage(), message);
    QCOMPARE(pack.store.lastImportFailed(), failed);
    QVERIFY(!pack.store.isIndexing());
    QCOMPARE(pack.store.documents().size(), documents);
    // Only a run that added something saves, announces and uploads.
    QCOMPARE(pack.uploads.count(), documents > 0 ? 1 : 0);
    QCOMPARE(pack.vocabulary.count(), documents > 0 ? 1 : 0);
    // A run that brought nothing in leaves no index file behind at all, not even an empty one.
    QCOMPARE(QFileInfo::exists(pack.indexFile()), documents > 0);
}

void InterviewPackTest::remoteGuides_data()
{
    QTest::addColumn<QList<Source>>("sources"); // an address "/…" is on the local server
    QTest::addColumn<int>("status");            // of its answer
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("documents");

    // The request checks in remoteGuides repeat this path, so the two have to change together.
    const QString path = QStringLiteral("/guides/caching.md");
    const Source caching = remoteGuide("caching-guide", "Caching Guide", path);
    QTest::newRow("downloaded") << QList<Source>{caching} << 200 << remoteGuideText
                                << "Interview pack: imported 1, skipped 0 — 3 chunks." << false << 1;
    QTest::newRow("HTTP status") << QList<Source>{caching} << 404 << QByteArray("Not Found")
                                 << "Caching Guide: HTTP 404" << true << 0;
    QTest::newRow("blank") << QList<Source>{caching} << 200 << QByteArray(" \n\t\n")
                           << "Caching Guide: Downloaded file has no text." << true << 0;
    // The byte E9 opens a three-byte sequence in UTF-8, and the blank after it cannot continue
    // one. Such a file is reported with the same message as a blank one.
    QTest::newRow("not UTF-8") << QList<Source>{caching} << 200 << QByteArray("Caf\xE9 cr\xE8me")
                               << "Caching Guide: Downloaded file has no text." << true << 0;
    // This body has text and so gets past the blank check, but it is too short to give a chunk,
    // which leads to a different message.
    QTest::newRow("too short for a chunk") << QList<Source>{caching} << 200 << QByteArray("tiny")
                                           << "Caching Guide: No text found in this document." << true << 0;
    // Passed over without a word: neither imported, nor skipped, nor an error line.
    QTest::newRow("an address that does not parse, then a failing download")
        << QList<Source>{remoteGuide("bad-address", "Bad Address", "http://exa mple.com/a.md"), caching} << 500
        << QByteArray() << "Caching Guide: HTTP 500" << true << 0;
    // Status 0 marks a row in which no request is expected, and remoteGuides then leaves its
    // request checks out. With no guide imported, none skipped and no error line to show, the
    // general failure message remains.
    QTest::newRow("no file and no address")
        << QList<Source>{remoteGuide("nowhere", "Nowhere", std::nullopt), remoteGuide("empty", "Empty", "")} << 0
        << QByteArray() << "Interview pack import failed." << true << 0;
}

// Runs the same import as failures, but with the text coming over HTTP from the server in this
// process.
void InterviewPackTest::remoteGuides()
{
    QFETCH(QList<Source>, sources);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(bool, failed);
    QFETCH(int, documents);
    // Rows share the server and most of them ask for the same path. Without the reset, requests
    // from earlier rows would add to the count of 1 expected below.
    m_web.reset();
    for (Source &source : sources) {
        // Other addresses stay as the row gives them, among them the one that does not parse and
        // the missing one.
        if (!source.rawURL || !source.rawURL->startsWith('/')) continue;
        // The answer is scripted before the next line puts the server's address in front, since
        // the script wants the bare path. The list is the fetched copy, so the data row itself is
        // not changed.
        m_web.script({.method = "GET", .path = *source.rawURL, .status = status, .body = body});
        source.rawURL = m_web.baseUrl() + *source.rawURL;
    }
    PackFixture pack(sources);
    pack.run();
    QCOMPARE(pack.store.lastImportMessage(), message);
    QCOMPARE(pack.store.lastImportFailed(), failed);
    QVERIFY(!pack.store.isIndexing());
    QCOMPARE(pack.store.documents().size(), documents);
    if (status != 0) {
        const auto requests = m_web.requests("GET", "/guides/caching.md");
        // Exactly one request, in the 404 and 500 rows too: a failed download is not tried again
        // within the run.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.constFirst().header("user-agent"), "Quillet/1.8.2");
    }
    if (documents > 0) {
        // Named and keyed by the entry, not by the address it came from; no copy among the library's files.
        const KnowledgeDocument document = pack.store.documents().constFirst();
        QCOMPARE(document.name, "Caching Guide");
        QCOMPARE(document.filePath, "catalog:caching-guide");
        QCOMPARE(document.chunkCount, 3);
        QVERIFY(QDir(pack.dir.filePath("Knowledge/files")).entryList(QDir::Files).isEmpty());
        // The server still holds its answer, so a second download would succeed; the request count
        // of 1 is what shows that none took place.
        pack.run(); // present now: not downloaded again
        QVERIFY(pack.store.lastImportMessage().startsWith("Interview pack already imported (3 chunks)."));
        QCOMPARE(m_web.requests("GET", "/guides/caching.md").size(), 1);
    }
}

// The tests need an event loop but no windows, so the main function makes a QCoreApplication. The
// moc file is included by hand because the class with Q_OBJECT stands in a source file.
QTEST_GUILESS_MAIN(InterviewPackTest)
#include "tst_interview_pack.moc"
