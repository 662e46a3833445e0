#include "AccountFixture.h"
#include "OlderLibrary.h"
#include "ProseText.h"
#include "TestEnvironment.h"

#include "devcloud/KnowledgeBaseRoutes.h"
#include "knowledge/CloudKnowledgeClient.h"
#include "knowledge/CloudKnowledgeUploader.h"
#include "knowledge/CloudLibrarySectionState.h"
#include "knowledge/KnowledgeStore.h"
#include "support/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using devcloud::KnowledgeBaseState;
using devcloud::RecordedRequest;
using Kind = CloudKnowledgeError::Kind;

namespace {

// Both paths serve twice, to script an answer and to pick out recorded requests, so they have to
// match the client's own paths exactly or a check would count nothing.
const QString syncPath = QStringLiteral("/v1/kb/sync");
const QString statsPath = QStringLiteral("/v1/kb/stats");

// Each call makes a new id, so two documents of the same name stay distinct. The chunk count is
// taken as given and not checked against any chunks, so the caller has to keep the two in step.
// The file path is there to prove a negative: the upload test compares the whole body, and a path
// in it would fail that comparison.
KnowledgeDocument document(const QString &name, KnowledgeCategory category, qint64 chunkCount)
{
    return {QUuid::createUuid(),
            name,
            category,
            ReferenceDate::from(QDateTime::currentDateTimeUtc()),
            chunkCount,
            QStringLiteral("/home/someone/.local/share/Quillet/Knowledge/files/") + name};
}

// Copies the owner's id, name and category into the chunk, which ties the two together in the
// upload body. The title keeps three cases apart: a text, an empty string that is present, and
// std::nullopt for none at all.
KnowledgeChunk chunk(const KnowledgeDocument &owner, std::optional<QString> title, const QString &text)
{
    // The 384 equal numbers are a filler embedding. They give the chunk something that must not
    // turn up in the sent body.
    return {QUuid::createUuid(),     owner.id, owner.name, owner.category, std::move(title), text,
            QList<float>(384, 0.05f)};
}

// The failure's text, or nothing for a success: QVERIFY2 reads its message even when the check holds.
template <typename T> QByteArray failureText(const std::expected<T, CloudKnowledgeError> &result)
{
    // A success gives an empty array instead of touching error(), which may only be read when the
    // result holds one.
    return result ? QByteArray() : result.error().description().toUtf8();
}

// The library page's cloud section over a library in a temporary folder, with one client for both.
struct SectionFixture {
    // Keeps references into the account, so the account has to live longer than the fixture. The
    // client and the section are set up here, after the store, because members are built in the
    // order of their declaration and the section is handed both of the others.
    explicit SectionFixture(AccountFixture &account)
        : client(*account.auth, account.network)
        , section(client, store, *account.auth, *account.settings)
    {
    }
    // One document of three chunks.
    void addDocument()
    {
        const QString text =
            QStringLiteral("### What is a closure?\nA function with the variables of its scope.\n"
                           "### What is hoisting?\nDeclarations are registered before code runs.\n"
                           "### What is the event loop?\nIt runs one task, then every queued microtask, then renders.");
        // A failing QVERIFY leaves only this function. The calling test is marked as failed but
        // carries on with an empty library.
        QVERIFY(store.importText("JS guide", text, KnowledgeCategory::interviewQA, QUuid::createUuid(), std::nullopt,
                                 QStringLiteral("catalog:js")));
    }
    // Runs the event loop until the section is idle and gives false after 10 seconds. It returns
    // at once when the section is already idle, so it works as a wait only because the section
    // turns busy before the call that starts a request returns.
    bool settled()
    {
        return QTest::qWaitFor([this] { return !section.cloudKBBusy(); }, 10'000);
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // section goes before the client and the store it uses, the store before its clock, and the
    // temporary folder is removed last.
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store{dir.filePath("Knowledge"), clock};
    CloudKnowledgeClient client;
    CloudLibrarySectionState section;
};

} // namespace

// The cloud copy of the knowledge library, against the stand-in: what an upload sends, how answers are
// read and which text each failure gives.
class CloudKnowledgeTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void uploadSendsTheWholeLibrary();
    void largeDocumentIsSentFromItsFile();
    void chunkFileCutShortIsNeverSynced_data();
    void chunkFileCutShortIsNeverSynced();
    void statsAreReadBack();
    void answers_data();
    void answers();
    void signedOutSendsNothing();
    void tokenStaysOffPlainRemoteAddresses();
    void sectionLines_data();
    void sectionLines();
    void sectionRefusesOverlappingRequests();
    void syncNeedsChunksNotTheSwitch();
    void uploadsAfterImportsOnlyWhenAllowed_data();
    void uploadsAfterImportsOnlyWhenAllowed();
    void sectionView();

private:
    std::unique_ptr<AccountFixture> m_account;
    KnowledgeBaseState *m_knowledgeBase = nullptr;
};

// Qt Test calls this before every test function and before every row of a data-driven one, so no
// row sees the requests or cloud contents of another. The record is cleared after signing in,
// which lets tests compare exact request counts without the sign-in traffic.
void CloudKnowledgeTest::init()
{
    m_account = std::make_unique<AccountFixture>();
    m_knowledgeBase = m_account->cloud.findChild<KnowledgeBaseState *>();
    QVERIFY(m_knowledgeBase);
    QVERIFY(m_account->signIn());
    m_account->cloud.clearRequests();
}

// Runs after the test function has returned, when its local fixtures, clients and uploaders are
// already gone. That order is needed because they hold references into the account destroyed here.
void CloudKnowledgeTest::cleanup()
{
    m_account.reset();
}

// Sends two documents with three chunks between them and checks the answer, the headers and the
// full body.
void CloudKnowledgeTest::uploadSendsTheWholeLibrary()
{
    const KnowledgeDocument guide = document("React Q&A", KnowledgeCategory::interviewQA, 2);
    const KnowledgeDocument resume = document("Resume 2026", KnowledgeCategory::resume, 1);
    // One chunk for each title case: a text, a present but empty title, and none. The first two
    // must produce a "title" key and the third must not.
    const QList<KnowledgeChunk> chunks{chunk(guide, QStringLiteral("What is a hook?"), "A function that uses state."),
                                       chunk(guide, QString(), "Untitled but present."),
                                       chunk(resume, std::nullopt, "Staff engineer, payments.")};
    CloudKnowledgeClient client(*m_account->auth, m_account->network);
    const auto answer = QCoro::waitFor(client.syncFromLocal({guide, resume}, chunks));
    QVERIFY2(answer, failureText(answer).constData());
    QCOMPARE(*answer, (CloudKnowledgeClient::SyncResponse{true, 2, 3, 3}));

    const QList<RecordedRequest> sent = m_account->cloud.requests("POST", syncPath);
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent[0].header("authorization").startsWith("Bearer "));
    QCOMPARE(sent[0].header("content-type"), "application/json");
    QVERIFY(!sent[0].body.contains('\n')); // compact
    const auto upper = [](const QUuid &id) { return JsonCoding::uuidText(id); };
    const QJsonObject expected{
        {"documents",
         QJsonArray{
             QJsonObject{
                 {"id", upper(guide.id)}, {"name", "React Q&A"}, {"category", "interviewQA"}, {"chunk_count", 2}},
             QJsonObject{
                 {"id", upper(resume.id)}, {"name", "Resume 2026"}, {"category", "resume"}, {"chunk_count", 1}}}},
        // No embedding, and "title" only where the chunk has one (an empty one is sent as "").
        {"chunks", QJsonArray{QJsonObject{{"id", upper(chunks[0].id)},
                                          {"document_id", upper(guide.id)},
                                          {"document_name", "React Q&A"},
                                          {"category", "interviewQA"},
                                          {"title", "What is a hook?"},
                                          {"text", "A function that uses state."}},
                              QJsonObject{{"id", upper(chunks[1].id)},
                                          {"document_id", upper(guide.id)},
                                          {"document_name", "React Q&A"},
                                          {"category", "interviewQA"},
                                          {"title", ""},
                                          {"text", "Untitled but present."}},
                              QJsonObject{{"id", upper(chunks[2].id)},
                                          {"document_id", upper(resume.id)},
                                          {"document_name", "Resume 2026"},
                                          {"category", "resume"},
                                          {"text", "Staff engineer, payments."}}}},
        {"embed", true}};
    // Comparing whole JSON objects ignores the order of keys but fails on any key too many, so
    // this also proves that neither the embedding nor the document's file path is sent.
    QCOMPARE(sent[0].json().toObject(), expected);
    // The expected body was built with the same uuidText() helper, so it would match in whatever
    // form that helper wrote ids. This pins the form itself: upper-case hexadecimal digits with
    // hyphens and no braces.
    QVERIFY(
        upper(guide.id).contains(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")));

    // An empty library is still sent, and replaces the cloud copy.
    const auto emptied = QCoro::waitFor(client.syncFromLocal({}, {}));
    QVERIFY(emptied);
    QCOMPARE(m_account->cloud.requests("POST", syncPath).last().json().toObject(),
             (QJsonObject{{"documents", QJsonArray()}, {"chunks", QJsonArray()}, {"embed", true}}));
    // The last 0 is a count that is present, which differs from an embedded count the answer
    // leaves out.
    QCOMPARE(*emptied, (CloudKnowledgeClient::SyncResponse{true, 0, 0, 0}));
}

// A library with a large document's chunk file sends the same bytes as one held whole, written beside the
// chunk file and sent from there; nothing of it stays behind.
void CloudKnowledgeTest::largeDocumentIsSentFromItsFile()
{
    // The small document and the large one are both needed: the upload then has to join chunks
    // held in the index with chunks read from a file into one body.
    SectionFixture f(*m_account);
    f.addDocument();
    // 2 << 20 is 2,097,152, enough prose for the store to keep this document's chunks in a file of
    // their own.
    QVERIFY(f.store.importText("Handbook", QString::fromUtf8(proseText(2 << 20)), KnowledgeCategory::notes,
                               QUuid::createUuid(), std::nullopt, std::nullopt));
    const QDir files(f.dir.filePath("Knowledge/files"));
    // Exactly one chunk file shows that the large document got one and the small one did not.
    // Without it the comparison below would say nothing about sending from a file.
    QCOMPARE(files.entryList({"*.chunks.jsonl"}).size(), 1);

    // syncLibrary() is given chunk sources, while syncFromLocal() in the other tests takes the
    // chunks themselves. Both have to lead to the same request.
    const auto answer = QCoro::waitFor(f.client.syncLibrary(f.store.documents(), f.store.chunkSources()));
    QVERIFY2(answer, failureText(answer).constData());
    QCOMPARE(answer->chunks, f.store.chunkCount());
    const QList<RecordedRequest> sent = m_account->cloud.requests("POST", syncPath);
    QCOMPARE(sent.size(), 1);
    // Compares bytes and not parsed JSON, so the order of keys, the order of chunks and the
    // spacing must all agree with the body built in memory from allChunks().
    QCOMPARE(sent[0].body, QJsonDocument(CloudKnowledgeClient::syncBody(f.store.documents(), f.store.allChunks()))
                               .toJson(QJsonDocument::Compact));
    // QDir::Files alone leaves hidden files out, so the two listings are equal only when the
    // folder holds no hidden file after the upload.
    QCOMPARE(files.entryList(QDir::Files | QDir::Hidden), files.entryList(QDir::Files));
}

void CloudKnowledgeTest::chunkFileCutShortIsNeverSynced_data()
{
    QTest::addColumn<bool>("olderEntry"); // an entry without the chunk file's size, as earlier libraries wrote
    QTest::newRow("entry with its size") << false;
    QTest::newRow("older entry") << true;
}

// A large document whose chunk file lost half its lines is never uploaded as that document, nor counted in
// what "Sync now" says was synced: the rest of the library goes, or nothing does and the line says why.
void CloudKnowledgeTest::chunkFileCutShortIsNeverSynced()
{
    QFETCH(bool, olderEntry);
    QTemporaryDir dir;
    const QString library = dir.filePath("Knowledge");
    VirtualClock clock;
    {
        // The first store lives only inside this block. It has to be saved and gone before the
        // chunk file is edited, so that the second store learns of the loss from the disk and not
        // from memory.
        KnowledgeStore store(library, clock);
        QVERIFY(store.importText("JS guide",
                                 QStringLiteral("What a closure is: a function with its scope's variables."),
                                 KnowledgeCategory::interviewQA, QUuid::createUuid(), std::nullopt, std::nullopt));
        QVERIFY(store.importText("Handbook", QString::fromUtf8(proseText(2 << 20)), KnowledgeCategory::notes,
                                 QUuid::createUuid(), std::nullopt, std::nullopt));
        QVERIFY(!store.save());
    }
    const QString files = library + "/files/";
    const QStringList names = QDir(files).entryList({"*.chunks.jsonl"});
    QCOMPARE(names.size(), 1);
    // Cuts between lines, so every line that remains is still complete and no parse error gives
    // the loss away. A file of 10 lines with a closing newline splits into 11 parts, and 11 / 2 =
    // 5 of them are kept.
    QList<QByteArray> lines = readFile(files + names.constFirst()).split('\n');
    writeFile(files + names.constFirst(), lines.mid(0, lines.size() / 2).join('\n') + '\n');
    // In this row the index gives no size to compare the file with, so the loss has to be noticed
    // some other way.
    if (olderEntry) QVERIFY(writeAsOlderLibrary(library + "/index.json"));

    KnowledgeStore store(library, clock);
    CloudKnowledgeClient client(*m_account->auth, m_account->network);
    CloudLibrarySectionState section(client, store, *m_account->auth, *m_account->settings);
    // The document must still be listed after reloading. Its id is taken from the second store
    // because that is the one the upload is made from.
    const auto handbook = std::find_if(store.documents().cbegin(), store.documents().cend(),
                                       [](const KnowledgeDocument &document) { return document.name == "Handbook"; });
    QVERIFY(handbook != store.documents().cend());
    const QString handbookId = JsonCoding::uuidText(handbook->id);
    // The shortened document does not block the button, because the library still has the guide's
    // chunks to send.
    QVERIFY(section.syncEnabled());
    section.syncToCloud();
    QVERIFY(QTest::qWaitFor([&] { return !section.cloudKBBusy(); }, 10'000));
    // There may be no request at all, in which case the loop checks nothing and the status line
    // below decides. If one was sent, documents and chunks are searched separately, since a chunk
    // could slip in even when its document is left out.
    for (const RecordedRequest &sent : m_account->cloud.requests("POST", syncPath)) {
        const QJsonObject body = sent.json().toObject();
        for (const QJsonValue &document : body.value("documents").toArray())
            QVERIFY(document.toObject().value("id").toString() != handbookId);
        for (const QJsonValue &chunk : body.value("chunks").toArray())
            QVERIFY(chunk.toObject().value("document_id").toString() != handbookId);
    }
    // Of the two documents in the library only the guide may be counted, so "Synced 2 document(s)"
    // would fail here.
    QVERIFY2(section.cloudKBLine() == "Synced 1 document(s) to cloud." ||
                 section.cloudKBLine().startsWith("The library could not be prepared for upload: "),
             qPrintable(section.cloudKBLine()));
}

// Uploads one chunk first, so that the counts read back come from a real upload. The Stats fields
// are documents, chunks, embedded chunks and retrieval logs, hence 1, 1, 1, 0.
void CloudKnowledgeTest::statsAreReadBack()
{
    const KnowledgeDocument notes = document("Notes", KnowledgeCategory::notes, 1);
    CloudKnowledgeClient client(*m_account->auth, m_account->network);
    QVERIFY(QCoro::waitFor(client.syncFromLocal({notes}, {chunk(notes, std::nullopt, "Ask about on-call.")})));

    const auto stats = QCoro::waitFor(client.fetchStats());
    QVERIFY2(stats, failureText(stats).constData());
    QCOMPARE(*stats, (CloudKnowledgeClient::Stats{1, 1, 1, 0}));
    const QList<RecordedRequest> sent = m_account->cloud.requests("GET", statsPath);
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent[0].header("authorization").startsWith("Bearer "));
    QVERIFY(sent[0].body.isEmpty());

    // The stand-in's control interface presets what the cloud copy holds, as a development run would.
    QNetworkRequest control(QUrl(m_account->cloud.baseUrl() + "/_devcloud/kb"));
    control.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const HttpResult preset = QCoro::waitFor(Http::send(
        m_account->network, control, "POST", R"({"chunks": [{}, {}, {}], "embedded_chunks": 2, "retrieval_logs": 7})"));
    QCOMPARE(preset.status, 200);
    // The one upload is the sync made above. Presetting the contents does not add to it.
    QCOMPARE(QJsonDocument::fromJson(preset.body).object().value("uploads").toInt(), 1);
    // Each number comes from the preset except the first: it gave three chunks, 2 embedded and 7
    // logs but named no documents, so the 1 from the earlier upload stays.
    QCOMPARE(*QCoro::waitFor(client.fetchStats()), (CloudKnowledgeClient::Stats{1, 3, 2, 7}));
}

// Each row scripts one answer and gives either the expected counts or the expected error. For a
// sync the counts read "ok documents chunks embedded", for stats "documents chunks embedded logs",
// with "-" for a count that is absent.
void CloudKnowledgeTest::answers_data()
{
    QTest::addColumn<bool>("stats");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind"); // -1: decoded
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");

    const int decoded = -1;
    const int server = int(Kind::server);
    const int invalid = int(Kind::invalidAnswer);
    const QString unreadable = QStringLiteral("The cloud sent an unreadable knowledge library answer.");
    const QString fallback = QStringLiteral("Knowledge sync failed");
    // Decodes to ok = 1, 3 documents and 40 chunks, with "-" because the answer has no embedded
    // count. The next row shows that null is read the same way and that an unknown key does no
    // harm.
    QTest::newRow("sync without embedded count")
        << false << 200 << QByteArray(R"({"ok": true, "documents": 3, "chunks": 40})") << decoded << ""
        << "1 3 40 -";
    QTest::newRow("sync, null count, more keys")
        << false << 200 << QByteArray(R"({"ok": false, "documents": 3, "chunks": 40, "embedded_chunks": null, "x": 1})")
        << decoded << ""
        << "0 3 40 -";
    QTest::newRow("sync without ok") << false << 200 << QByteArray(R"({"documents": 3, "chunks": 40})") << invalid
                                     << unreadable << "";
    QTest::newRow("count as text") << false << 200 << QByteArray(R"({"ok": true, "documents": "3", "chunks": 4})")
                                   << invalid << unreadable << "";
    // A count has to be a whole number: 3.5 makes the whole answer unreadable instead of being
    // rounded to 3 or 4.
    QTest::newRow("fractional count") << false << 200 << QByteArray(R"({"ok": true, "documents": 3.5, "chunks": 4})")
                                      << invalid << unreadable << "";
    QTest::newRow("optional count of the wrong type")
        << false << 200 << QByteArray(R"({"ok": true, "documents": 3, "chunks": 4, "embedded_chunks": "all"})")
        << invalid << unreadable << "";
    QTest::newRow("400 with a detail") << false << 400 << QByteArray(R"({"detail": "Library is too large."})") << server
                                       << "Library is too large."
                                       << "";
    QTest::newRow("401 is not retried") << false << 401 << QByteArray(R"({"detail": "Token expired"})") << server
                                        << "Token expired"
                                        << "";
    // Only a "detail" that is plain text reaches the user. A "message" key, a list under "detail"
    // or an HTML page all give the general text instead.
    QTest::newRow("500 with only a message")
        << false << 500 << QByteArray(R"({"message": "boom"})") << server << fallback << "";
    QTest::newRow("422 with a detail list")
        << false << 422 << QByteArray(R"({"detail": [{"msg": "bad"}]})") << server << fallback << "";
    QTest::newRow("503 html page") << false << 503 << QByteArray("<html><body>Unavailable</body></html>") << server
                                   << fallback << "";
    QTest::newRow("stats of an empty copy")
        << true << 200 << QByteArray(R"({"documents": 0, "chunks": 0})") << decoded << ""
        << "0 0 - -";
    QTest::newRow("stats with every count")
        << true << 200 << QByteArray(R"({"documents": 2, "chunks": 9, "embedded_chunks": 9, "retrieval_logs": 14})")
        << decoded << ""
        << "2 9 9 14";
    // 204 is a success status, so the empty body is judged as an answer and found unreadable. The
    // failing row with an empty body further down is a server error instead, because there the
    // status decides before the body does.
    QTest::newRow("stats 204 without body") << true << 204 << QByteArray() << invalid << unreadable << "";
    QTest::newRow("stats not JSON") << true << 200 << QByteArray("documents=2") << invalid << unreadable << "";
    QTest::newRow("stats array") << true << 200 << QByteArray("[2, 9]") << invalid << unreadable << "";
    QTest::newRow("stats failing with empty body") << true << 500 << QByteArray() << server << fallback << "";
    // Well-formed JSON with valid counts and 3 * 1,048,576 = 3,145,728 bytes of padding, so its
    // size is the only reason left to refuse it.
    QByteArray huge(R"({"documents": 1, "chunks": 1, "pad": ")");
    huge += QByteArray(3 * 1'048'576, 'x') + "\"}";
    QTest::newRow("stats too large") << true << 200 << huge << invalid
                                     << "The cloud's knowledge library answer was too large to read."
                                     << "";
}

// Runs one scripted answer through the matching client call and reduces the outcome to a line of
// counts or an error, so one set of checks serves both kinds of request.
void CloudKnowledgeTest::answers()
{
    QFETCH(bool, stats);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, decoded);

    const QByteArray method = stats ? "GET" : "POST";
    const QString path = stats ? statsPath : syncPath;
    m_account->cloud.script({.method = method, .path = path, .status = status, .body = body});
    CloudKnowledgeClient client(*m_account->auth, m_account->network);
    // Takes an optional so that required and optional counts go through the same function. Absent
    // becomes "-" and zero becomes "0", which keeps the two apart in the rows.
    const auto number = [](std::optional<qint64> value) {
        return value ? QString::number(*value) : QStringLiteral("-");
    };
    // The two calls return different result types, so their errors are collected here. An empty
    // error means the answer was decoded.
    std::optional<CloudKnowledgeError> error;
    QString summary;
    if (stats) {
        const auto answer = QCoro::waitFor(client.fetchStats());
        if (answer)
            summary = QStringList{number(answer->documents), number(answer->chunks), number(answer->embeddedChunks),
                                  number(answer->retrievalLogs)}
                          .join(' ');
        else
            error = answer.error();
    } else {
        const auto answer = QCoro::waitFor(client.syncFromLocal({}, {}));
        if (answer)
            summary = QStringList{QString::number(int(answer->ok)), number(answer->documents), number(answer->chunks),
                                  number(answer->embeddedChunks)}
                          .join(' ');
        else
            error = answer.error();
    }
    if (kind < 0) {
        QVERIFY2(!error, qPrintable(error ? error->description() : QString()));
        QCOMPARE(summary, decoded);
    } else {
        QVERIFY(error);
        QCOMPARE(int(error->kind), kind);
        QCOMPARE(error->description(), text);
    }
    QCOMPARE(m_account->cloud.requests(method, path).size(), 1); // never sent twice
}

// The client itself has to refuse, with the same text the account code uses for being signed out.
// The record is cleared after the logout so that nothing the logout sent is counted in the final
// check.
void CloudKnowledgeTest::signedOutSendsNothing()
{
    QCoro::waitFor(m_account->auth->logout());
    m_account->cloud.clearRequests();
    CloudKnowledgeClient client(*m_account->auth, m_account->network);
    const auto upload = QCoro::waitFor(client.syncFromLocal({}, {}));
    QVERIFY(!upload);
    QCOMPARE(upload.error().kind, Kind::account);
    QCOMPARE(upload.error().description(), AuthError::notLoggedIn().description());
    QVERIFY(!QCoro::waitFor(client.fetchStats()));
    QVERIFY(m_account->cloud.requests().isEmpty());
}

void CloudKnowledgeTest::tokenStaysOffPlainRemoteAddresses()
{
    // A dropped connection is a transport failure with the platform's text; an address that is plain http
    // and not this machine never gets the token.
    m_account->cloud.script({.method = "GET", .path = statsPath, .drop = true});
    CloudKnowledgeClient client(*m_account->auth, m_account->network);
    const auto dropped = QCoro::waitFor(client.fetchStats());
    QVERIFY(!dropped);
    QCOMPARE(dropped.error().kind, Kind::transport);
    // The wording belongs to the platform and can differ between systems, so only its presence is
    // checked.
    QVERIFY(!dropped.error().description().isEmpty());

    // The client already exists when the address changes, so this also shows that the setting is
    // read for each request. Names under .invalid are reserved and never resolve: an attempt to
    // connect would end as a transport error, whereas the account error shows that the address was
    // refused first.
    m_account->settings->setCloudBaseURL(QStringLiteral("http://knowledge.example.invalid"));
    m_account->cloud.clearRequests();
    const auto refused = QCoro::waitFor(client.syncFromLocal({}, {}));
    QVERIFY(!refused);
    QCOMPARE(refused.error().kind, Kind::account);
    QCOMPARE(refused.error().description(), "The Quillet Cloud address must use https.");
}

// A status of 0 in either status column means no answer is scripted for that request. Every row
// loads the counts first and, where "upload" is set, then sends the library of one document.
void CloudKnowledgeTest::sectionLines_data()
{
    QTest::addColumn<int>("statsStatus"); // 0: the stand-in's own answer
    QTest::addColumn<QByteArray>("statsBody");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("syncStatus");
    QTest::addColumn<QByteArray>("syncBody");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("refreshFailed");

    // The apostrophe is the typographic U+2019. The comparison is exact, so a plain ASCII one
    // would not match.
    const QString countsFailed = QString::fromUtf8("Couldn\u2019t load cloud library status.");
    QTest::newRow("counts") << 200 << QByteArray(R"({"documents": 3, "chunks": 41})") << false << 0 << QByteArray()
                            << "Cloud: 3 document(s), 41 section(s)." << false;
    QTest::newRow("empty cloud copy") << 200 << QByteArray(R"({"documents": 0, "chunks": 0})") << false << 0
                                      << QByteArray() << "Cloud: 0 document(s), 0 section(s)." << false;
    QTest::newRow("counts failed") << 500 << QByteArray() << false << 0 << QByteArray() << countsFailed << true;
    QTest::newRow("unreadable counts") << 200 << QByteArray("{}") << false << 0 << QByteArray() << countsFailed << true;
    // The library holds 1 document but the answer says 3, and the line shows 3. The number
    // therefore comes from the cloud's answer and not from a local count.
    QTest::newRow("upload: the cloud's count")
        << 0 << QByteArray() << true << 200 << QByteArray(R"({"ok": true, "documents": 3, "chunks": 40})")
        << "Synced 3 document(s) to cloud." << false;
    QTest::newRow("failed counts, then an upload: retry stays")
        << 500 << QByteArray() << true << 0 << QByteArray() << "Synced 1 document(s) to cloud." << true;
    QTest::newRow("upload refused with a detail")
        << 0 << QByteArray() << true << 400 << QByteArray(R"({"detail": "Knowledge base is full."})")
        << "Knowledge base is full." << false;
    QTest::newRow("upload refused without body")
        << 0 << QByteArray() << true << 500 << QByteArray() << "Knowledge sync failed" << false;
}

void CloudKnowledgeTest::sectionLines()
{
    QFETCH(int, statsStatus);
    QFETCH(QByteArray, statsBody);
    QFETCH(bool, upload);
    QFETCH(int, syncStatus);
    QFETCH(QByteArray, syncBody);
    QFETCH(QString, line);
    QFETCH(bool, refreshFailed);

    SectionFixture f(*m_account);
    f.addDocument();
    if (statsStatus)
        m_account->cloud.script({.method = "GET", .path = statsPath, .status = statsStatus, .body = statsBody});
    if (syncStatus)
        m_account->cloud.script({.method = "POST", .path = syncPath, .status = syncStatus, .body = syncBody});
    f.section.appeared();
    // The count request has to finish first, because the section allows no upload while it is
    // busy.
    QVERIFY(f.settled());
    QCOMPARE(m_account->cloud.requests("GET", statsPath).size(), 1);
    if (upload) {
        QVERIFY(f.section.syncEnabled());
        f.section.syncToCloud();
        // No event loop runs between the call and this check, so the section must be busy by the
        // time syncToCloud() returns. That is what stops a second press from starting another
        // upload.
        QVERIFY(f.section.cloudKBBusy());
        QVERIFY(!f.section.syncEnabled());
        QVERIFY(f.settled());
        QCOMPARE(m_account->cloud.requests("POST", syncPath).size(), 1);
        QCOMPARE(m_account->cloud.requests("GET", statsPath).size(), 1); // counts are not reloaded
    }
    QCOMPARE(f.section.cloudKBLine(), line);
    QCOMPARE(f.section.cloudRefreshFailed(), refreshFailed);
}

void CloudKnowledgeTest::sectionRefusesOverlappingRequests()
{
    SectionFixture f(*m_account);
    // Leaving the view cancels the count request, which ends like a failure; coming back while it still
    // runs starts no second one.
    m_account->cloud.script({.method = "GET", .path = statsPath, .delayMs = 3000});
    f.section.appeared();
    QTRY_COMPARE(m_account->cloud.requests("GET", statsPath).size(), 1);
    f.section.disappeared();
    f.section.appeared();
    f.section.refreshCloudStats();
    QVERIFY(f.settled());
    QCOMPARE(f.section.cloudKBLine(), QString::fromUtf8("Couldn\u2019t load cloud library status."));
    QVERIFY(f.section.cloudRefreshFailed());
    // The second appearance and the explicit refresh both came while the cancelled request was
    // still ending, so three calls led to one request.
    QCOMPARE(m_account->cloud.requests("GET", statsPath).size(), 1);

    // Signed out: the section is gone, keeps its line, and asks for nothing.
    QSignalSpy shown(&f.section, &CloudLibrarySectionState::shownChanged);
    // The spy is already listening when the logout happens, since the change is announced during
    // that wait.
    QCoro::waitFor(m_account->auth->logout());
    QVERIFY(!f.section.shown());
    QVERIFY(shown.count() >= 1);
    m_account->cloud.clearRequests();
    f.section.appeared();
    f.section.refreshCloudStats();
    QVERIFY(f.settled());
    QVERIFY(m_account->cloud.requests().isEmpty());
    QVERIFY(f.section.cloudRefreshFailed());
}

// What enables an upload by hand is having chunks. The setting governs only the automatic ones, so
// the test tries each without the other.
void CloudKnowledgeTest::syncNeedsChunksNotTheSwitch()
{
    SectionFixture f(*m_account);
    m_account->settings->setUseCloudKnowledge(true);
    QVERIFY(!f.section.syncEnabled()); // no chunks, whatever the switch says
    f.section.syncToCloud();
    QVERIFY(f.settled());
    QVERIFY(m_account->cloud.requests("POST", syncPath).isEmpty());

    // Importing has to announce the change as well as make it, or a button bound to the property
    // would stay disabled.
    QSignalSpy enabled(&f.section, &CloudLibrarySectionState::syncEnabledChanged);
    f.addDocument();
    QVERIFY(enabled.count() >= 1);
    // Changing the switch through the section has to reach the shared setting, which the uploader
    // reads too.
    f.section.setSyncDocumentsToCloud(false);
    QVERIFY(!m_account->settings->useCloudKnowledge());
    QVERIFY(f.section.syncEnabled()); // a manual upload works with automatic ones off
    f.section.syncToCloud();
    QVERIFY(f.settled());
    QCOMPARE(f.section.cloudKBLine(), "Synced 1 document(s) to cloud.");
    QCOMPARE(m_knowledgeBase->chunks.size(), 3);
}

// One row meets both conditions and each of the others breaks one, so neither the switch nor the
// sign-in is enough alone.
void CloudKnowledgeTest::uploadsAfterImportsOnlyWhenAllowed_data()
{
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("uploads");
    QTest::newRow("allowed") << true << true << 1;
    QTest::newRow("switch off") << false << true << 0;
    QTest::newRow("signed out") << true << false << 0;
}

void CloudKnowledgeTest::uploadsAfterImportsOnlyWhenAllowed()
{
    QFETCH(bool, switchOn);
    QFETCH(bool, signedIn);
    QFETCH(int, uploads);
    SectionFixture f(*m_account);
    // Declared after the fixture, so it is destroyed before the store and client it refers to.
    CloudKnowledgeUploader uploader(f.store, f.client, *m_account->auth, *m_account->settings);
    m_account->settings->setUseCloudKnowledge(switchOn);
    if (!signedIn) QCoro::waitFor(m_account->auth->logout());
    // The switch and the sign-in state are settled before the import, and the logout's own traffic
    // is dropped from the record.
    m_account->cloud.clearRequests();
    f.addDocument();
    QCoro::waitFor(uploader.uploadIfAllowed()); // finishes after its upload, if it makes one
    QCOMPARE(m_account->cloud.requests("POST", syncPath).size(), uploads);
    // One allowed upload brings the document's chunks, 1 * 3 = 3. Otherwise the cloud copy stays
    // empty, 0 * 3 = 0.
    QCOMPARE(m_knowledgeBase->chunks.size(), uploads * 3);
    QCOMPARE(f.store.lastImportMessage(), QString()); // the outcome never reaches the status line

    // An import asking for an upload reaches the same decision.
    f.store.scheduleCloudSync();
    // The total covers both uploads of this test, 2 * 1 = 2. It is polled because
    // scheduleCloudSync() gives nothing to wait on.
    if (uploads) QTRY_COMPARE(m_account->cloud.requests("POST", syncPath).size(), 2 * uploads);
}

// Loads the real QML section and follows it through signing out and in again. The fixture has to
// exist before the component is created, because the section looks up the shared state instead of
// being handed one.
void CloudKnowledgeTest::sectionView()
{
    SectionFixture f(*m_account);
    f.addDocument();
    // Declared before the component and the root object, so it is destroyed after both. QML
    // objects must not outlive their engine.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillet.Knowledge\nItem { width: 400; height: 200\n"
                      "    CloudLibrarySection { objectName: \"section\"; width: 400 } }",
                      QUrl(QStringLiteral("qrc:/tests/CloudSection.qml")));
    // A host places the section as it is: it takes the app's section state, the first one made.
    QCOMPARE(CloudLibrarySectionState::shared(), &f.section);
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *section = root->findChild<QQuickItem *>("section");
    QVERIFY(section);

    // Signed in: the section loads the counts as it comes into view and shows them.
    QVERIFY(section->property("active").toBool());
    // The local library has one document, but nothing has been uploaded for this account, so the
    // cloud's counts are zero.
    QTRY_COMPARE(f.section.cloudKBLine(), "Cloud: 0 document(s), 0 section(s).");
    auto *line = root->findChild<QQuickItem *>("cloudStatusLine");
    QVERIFY(line);
    QTRY_COMPARE(line->property("text").toString(), "Cloud: 0 document(s), 0 section(s).");
    // The button is enabled because the local library has chunks, even though the cloud copy is
    // empty. The retry button stays hidden because the counts loaded.
    QVERIFY(root->findChild<QQuickItem *>("cloudSyncNowButton")->isEnabled());
    QVERIFY(!root->findChild<QQuickItem *>("cloudRetryStatusButton")->isVisible());

    // Signing out removes it; signing in again brings it back and loads the counts once more.
    QCoro::waitFor(m_account->auth->logout());
    QTRY_VERIFY(!section->property("active").toBool());
    // Being inactive is not enough: the loaded content must be gone too, so nothing of the section
    // is left on the page.
    QVERIFY(!section->property("item").value<QObject *>());
    // Starts the record afresh, so the single count request below can only come from the section's
    // return.
    m_account->cloud.clearRequests();
    QVERIFY(m_account->signIn());
    QTRY_VERIFY(section->property("active").toBool());
    QTRY_COMPARE(m_account->cloud.requests("GET", statsPath).size(), 1);
}

// QTEST_MAIN supplies main() and the application object that the event loops in these tests need.
// The .moc include after it is required because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(CloudKnowledgeTest)
#include "tst_cloud_knowledge.moc"
