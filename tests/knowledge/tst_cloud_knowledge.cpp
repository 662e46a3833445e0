#include "AccountFixture.h"

#include "devcloud/KnowledgeBaseRoutes.h"
#include "knowledge/CloudKnowledgeClient.h"
#include "support/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using devcloud::KnowledgeBaseState;
using devcloud::RecordedRequest;
using Kind = CloudKnowledgeError::Kind;

namespace {

const QString syncPath = QStringLiteral("/v1/kb/sync");
const QString statsPath = QStringLiteral("/v1/kb/stats");

KnowledgeDocument document(const QString &name, KnowledgeCategory category, qint64 chunkCount)
{
    return {QUuid::createUuid(),
            name,
            category,
            QDateTime::currentDateTimeUtc(),
            chunkCount,
            QStringLiteral("/home/someone/.local/share/Quillet/Knowledge/files/") + name};
}

KnowledgeChunk chunk(const KnowledgeDocument &owner, std::optional<QString> title, const QString &text)
{
    return {QUuid::createUuid(),     owner.id, owner.name, owner.category, std::move(title), text,
            QList<float>(384, 0.05f)};
}

// The failure's text, or nothing for a success: QVERIFY2 reads its message even when the check holds.
template <typename T> QByteArray failureText(const std::expected<T, CloudKnowledgeError> &result)
{
    return result ? QByteArray() : result.error().description().toUtf8();
}

} // namespace

// The cloud copy of the knowledge library, against the stand-in: what an upload sends, how answers are
// read and which text each failure gives.
class CloudKnowledgeTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void uploadSendsTheWholeLibrary();
    void statsAreReadBack();
    void answers_data();
    void answers();
    void signedOutSendsNothing();
    void tokenStaysOffPlainRemoteAddresses();

private:
    std::unique_ptr<AccountFixture> m_account;
    KnowledgeBaseState *m_knowledgeBase = nullptr;
};

void CloudKnowledgeTest::init()
{
    m_account = std::make_unique<AccountFixture>();
    m_knowledgeBase = m_account->cloud.findChild<KnowledgeBaseState *>();
    QVERIFY(m_knowledgeBase);
    QVERIFY(m_account->signIn());
    m_account->cloud.clearRequests();
}

void CloudKnowledgeTest::cleanup()
{
    m_account.reset();
}

void CloudKnowledgeTest::uploadSendsTheWholeLibrary()
{
    const KnowledgeDocument guide = document("React Q&A", KnowledgeCategory::interviewQA, 2);
    const KnowledgeDocument resume = document("Resume 2026", KnowledgeCategory::resume, 1);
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
    QCOMPARE(sent[0].json().toObject(), expected);
    QVERIFY(
        upper(guide.id).contains(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")));

    // An empty library is still sent, and replaces the cloud copy.
    const auto emptied = QCoro::waitFor(client.syncFromLocal({}, {}));
    QVERIFY(emptied);
    QCOMPARE(m_account->cloud.requests("POST", syncPath).last().json().toObject(),
             (QJsonObject{{"documents", QJsonArray()}, {"chunks", QJsonArray()}, {"embed", true}}));
    QCOMPARE(*emptied, (CloudKnowledgeClient::SyncResponse{true, 0, 0, 0}));
}

void CloudKnowledgeTest::statsAreReadBack()
{
    const KnowledgeDocument notes = document("Notes", KnowledgeCategory::notes, 1);
    CloudKnowledgeClient client(*m_account->auth, m_account->network);
    QVERIFY(QCoro::waitFor(client.syncFromLocal({notes}, {chunk(notes, std::nullopt, "Ask about on-call.")})));
    m_knowledgeBase->retrievalLogs = 7;

    const auto stats = QCoro::waitFor(client.fetchStats());
    QVERIFY2(stats, failureText(stats).constData());
    QCOMPARE(*stats, (CloudKnowledgeClient::Stats{1, 1, 1, 7}));
    const QList<RecordedRequest> sent = m_account->cloud.requests("GET", statsPath);
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent[0].header("authorization").startsWith("Bearer "));
    QVERIFY(sent[0].body.isEmpty());
}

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
    QTest::newRow("stats 204 without body") << true << 204 << QByteArray() << invalid << unreadable << "";
    QTest::newRow("stats not JSON") << true << 200 << QByteArray("documents=2") << invalid << unreadable << "";
    QTest::newRow("stats array") << true << 200 << QByteArray("[2, 9]") << invalid << unreadable << "";
    QTest::newRow("stats failing with empty body") << true << 500 << QByteArray() << server << fallback << "";
    QByteArray huge(R"({"documents": 1, "chunks": 1, "pad": ")");
    huge += QByteArray(3 * 1'048'576, 'x') + "\"}";
    QTest::newRow("stats too large") << true << 200 << huge << invalid
                                     << "The cloud's knowledge library answer was too large to read."
                                     << "";
}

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
    const auto number = [](std::optional<qint64> value) {
        return value ? QString::number(*value) : QStringLiteral("-");
    };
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
    QVERIFY(!dropped.error().description().isEmpty());

    m_account->settings->setCloudBaseURL(QStringLiteral("http://knowledge.example.invalid"));
    m_account->cloud.clearRequests();
    const auto refused = QCoro::waitFor(client.syncFromLocal({}, {}));
    QVERIFY(!refused);
    QCOMPARE(refused.error().kind, Kind::account);
    QCOMPARE(refused.error().description(), "The Quillet Cloud address must use https.");
}

QTEST_GUILESS_MAIN(CloudKnowledgeTest)
#include "tst_cloud_knowledge.moc"
