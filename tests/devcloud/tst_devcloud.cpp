#include "devcloud/DevCloudServer.h"
#include "devcloud/StandardRoutes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <memory>

using namespace devcloud;

namespace {

constexpr int waitMs = 10'000;

QJsonObject jsonObject(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

bool waitFinished(QNetworkReply *reply)
{
    if (reply->isFinished()) return true;
    QSignalSpy finished(reply, &QNetworkReply::finished);
    return finished.wait(waitMs);
}

} // namespace

class DevCloudTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void health();
    void routing_data();
    void routing();
    void recordsRequests();
    void keepAliveReusesConnection();
    void scriptedRepliesComeFirstThenTheHandler();
    void scriptedDelay_data();
    void scriptedDelay();
    void droppedConnectionIsANetworkError();
    void eventStreamArrivesEventByEvent();
    void scriptedEventStream_data();
    void scriptedEventStream();
    void webSocketEcho();
    void scriptedWebSocket_data();
    void scriptedWebSocket();
    void controlInterface();
    void executableServesUntilSigterm();

private:
    QNetworkReply *send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                        const HttpHeaders &headers = {});
    QNetworkReply *sendAndWait(const QByteArray &method, const QString &path, const QByteArray &body = {},
                               const HttpHeaders &headers = {});

    std::unique_ptr<DevCloudServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    ResponseWriter m_heldStream;      // the answer of GET /test/stream, written to by the test itself
    QByteArray m_webSocketHeaderSeen; // X-Session-Token as the server-side QWebSocket::request() shows it
};

void DevCloudTest::init()
{
    m_server = std::make_unique<DevCloudServer>();
    installStandardRoutes(*m_server);

    auto reply = [](QJsonObject json) {
        return [json](const RecordedRequest &request, ResponseWriter writer) {
            QJsonObject answer = json;
            answer.insert("path", request.path);
            writer.sendJson(200, answer);
        };
    };
    m_server->routePrefix("GET", "/test/", reply({{"route", "test"}}));
    m_server->routePrefix("GET", "/test/items/", reply({{"route", "items"}}));
    m_server->route("GET", "test/items/exact", reply({{"route", "exact"}}));
    m_server->routePrefix("DELETE", "/test/items/", reply({{"route", "delete"}}));
    m_server->route("GET", "/test/stream", [this](const RecordedRequest &, ResponseWriter writer) {
        writer.startEvents();
        m_heldStream = writer;
    });
    m_server->routeWebSocket("/test/echo", [this](QWebSocket *socket, const RecordedRequest &) {
        m_webSocketHeaderSeen = socket->request().rawHeader("X-Session-Token");
        connect(socket, &QWebSocket::binaryMessageReceived, socket, &QWebSocket::sendBinaryMessage);
    });
    QVERIFY(m_server->listen(0));
    m_network = std::make_unique<QNetworkAccessManager>();
}

void DevCloudTest::cleanup()
{
    m_heldStream = {};
    m_webSocketHeaderSeen.clear();
    m_network.reset();
    m_server.reset();
}

QNetworkReply *DevCloudTest::send(const QByteArray &method, const QString &path, const QByteArray &body,
                                  const HttpHeaders &headers)
{
    // Joined as the app joins its base URL and a path.
    QNetworkRequest request(QUrl(m_server->baseUrl() + path));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return m_network->sendCustomRequest(request, method, body);
}

QNetworkReply *DevCloudTest::sendAndWait(const QByteArray &method, const QString &path, const QByteArray &body,
                                         const HttpHeaders &headers)
{
    QNetworkReply *reply = send(method, path, body, headers);
    if (!waitFinished(reply)) qWarning() << "no answer to" << method << path;
    return reply;
}

void DevCloudTest::health()
{
    QNetworkReply *reply = sendAndWait("GET", "/health");
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "application/json");
    const QJsonObject expected{{"status", "ok"},
                               {"llm_configured", true},
                               {"deepgram_configured", false},
                               {"stt_configured", true},
                               {"region", "local"}};
    QCOMPARE(jsonObject(reply->readAll()), expected);
}

void DevCloudTest::routing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("exact path beats prefixes") << QByteArray("GET") << "/test/items/exact" << 200
                                               << QByteArray(R"({"path":"/test/items/exact","route":"exact"})");
    QTest::newRow("doubled slash from a base URL ending in /")
        << QByteArray("GET") << "//test/items/exact" << 200
        << QByteArray(R"({"path":"/test/items/exact","route":"exact"})");
    QTest::newRow("longer prefix beats shorter")
        << QByteArray("GET") << "/test/items/abc" << 200 << QByteArray(R"({"path":"/test/items/abc","route":"items"})");
    QTest::newRow("shorter prefix") << QByteArray("GET") << "/test/other" << 200
                                    << QByteArray(R"({"path":"/test/other","route":"test"})");
    QTest::newRow("prefix of another method, decoded")
        << QByteArray("DELETE") << "/test/items/st%20ate" << 200
        << QByteArray(R"({"path":"/test/items/st ate","route":"delete"})");
    QTest::newRow("unknown path") << QByteArray("GET") << "/nowhere" << 404 << QByteArray(R"({"detail":"Not found"})");
    QTest::newRow("known path, other method")
        << QByteArray("POST") << "/test/items/exact" << 405 << QByteArray(R"({"detail":"Method Not Allowed"})");
}

void DevCloudTest::routing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    QNetworkReply *reply = sendAndWait(method, path);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(reply->readAll(), body);
}

void DevCloudTest::recordsRequests()
{
    QSignalSpy received(m_server.get(), &DevCloudServer::requestReceived);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    sendAndWait("POST", "/v1/things?a=1&b=two%20words", R"({"x":1})",
                {{"Authorization", "Bearer secret"}, {"X-Custom", "Yes"}, {"Content-Type", "application/json"}});
    // Big enough to arrive in several reads.
    QByteArray large(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 % 251);
    sendAndWait("PUT", "/v1/blob", large, {{"Content-Type", "application/octet-stream"}});
    const QDateTime after = QDateTime::currentDateTimeUtc();

    QCOMPARE(received.size(), 2);
    const QList<RecordedRequest> record = m_server->requests();
    QCOMPARE(record.size(), 2);

    const RecordedRequest &first = record[0];
    QCOMPARE(first.method, "POST");
    QCOMPARE(first.path, "/v1/things");
    QCOMPARE(first.queryItem("a"), "1");
    QCOMPARE(first.queryItem("b"), "two words");
    QCOMPARE(first.header("authorization"), "Bearer secret");
    QCOMPARE(first.header("X-CUSTOM"), "Yes");
    for (const auto &[name, value] : first.headers)
        QCOMPARE(name, name.toLower());
    QCOMPARE(first.body, R"({"x":1})");
    QCOMPARE(first.json().toObject().value("x").toInt(), 1);
    QVERIFY(!first.webSocket);
    QVERIFY(first.receivedAt >= before && first.receivedAt <= after);
    QCOMPARE(received.first().first().value<RecordedRequest>().path, "/v1/things");

    QCOMPARE(record[1].method, "PUT");
    QVERIFY(record[1].body == large);
    QVERIFY(record[1].receivedAt >= first.receivedAt);
    QCOMPARE(m_server->requests("PUT", "/v1/blob").size(), 1);
}

void DevCloudTest::keepAliveReusesConnection()
{
    for (int i = 0; i < 3; ++i)
        QCOMPARE(sendAndWait("GET", "/health")->error(), QNetworkReply::NoError);
    const QList<RecordedRequest> record = m_server->requests();
    QCOMPARE(record.size(), 3);
    QCOMPARE(record[1].connection, record[0].connection);
    QCOMPARE(record[2].connection, record[0].connection);
}

void DevCloudTest::scriptedRepliesComeFirstThenTheHandler()
{
    m_server->script({.method = "GET",
                      .path = "/health",
                      .status = 503,
                      .headers = {{"Retry-After", "7"}},
                      .body = R"({"detail":"down"})"});
    m_server->script({.method = "GET", .path = "/health", .status = 429});
    m_server->script({.method = "POST", .path = "/health", .status = 201}); // another method: not used below

    QNetworkReply *first = sendAndWait("GET", "/health");
    QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    QCOMPARE(first->rawHeader("Retry-After"), "7");
    QCOMPARE(first->readAll(), R"({"detail":"down"})");
    QCOMPARE(sendAndWait("GET", "/health")->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 429);
    QNetworkReply *third = sendAndWait("GET", "/health");
    QCOMPARE(third->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(jsonObject(third->readAll()).value("status").toString(), "ok");

    QCOMPARE(m_server->pendingScripts(), 1);
    QCOMPARE(m_server->requests("GET", "/health").size(), 3); // scripted answers are recorded too
}

void DevCloudTest::scriptedDelay_data()
{
    QTest::addColumn<std::optional<int>>("status");
    QTest::addColumn<int>("expectedStatus");
    QTest::newRow("then the handler") << std::optional<int>() << 200;
    QTest::newRow("then a scripted status") << std::optional<int>(202) << 202;
}

void DevCloudTest::scriptedDelay()
{
    QFETCH(std::optional<int>, status);
    QFETCH(int, expectedStatus);
    m_server->script({.path = "/health", .status = status, .delayMs = 500});

    QList<QNetworkReply *> finishOrder;
    QNetworkReply *delayed = send("GET", "/health");
    connect(delayed, &QNetworkReply::finished, this, [&] { finishOrder.append(delayed); });
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, waitMs);
    QNetworkReply *prompt = send("GET", "/test/items/exact");
    connect(prompt, &QNetworkReply::finished, this, [&] { finishOrder.append(prompt); });

    QTRY_COMPARE_WITH_TIMEOUT(finishOrder.size(), 2, waitMs);
    QCOMPARE(finishOrder, (QList<QNetworkReply *>{prompt, delayed}));
    QCOMPARE(delayed->error(), QNetworkReply::NoError);
    QCOMPARE(delayed->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), expectedStatus);
}

void DevCloudTest::droppedConnectionIsANetworkError()
{
    m_server->script({.method = "POST", .path = "/v1/notes", .drop = true});
    QNetworkReply *dropped = sendAndWait("POST", "/v1/notes", "{}");
    QCOMPARE(dropped->error(), QNetworkReply::RemoteHostClosedError);
    // Exactly one attempt reached the server: the client did not silently resend.
    QCOMPARE(m_server->requests("POST", "/v1/notes").size(), 1);
    QCOMPARE(sendAndWait("POST", "/v1/notes", "{}")->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
}

void DevCloudTest::eventStreamArrivesEventByEvent()
{
    QNetworkReply *reply = send("GET", "/test/stream");
    QSignalSpy readyRead(reply, &QNetworkReply::readyRead);
    QTRY_VERIFY_WITH_TIMEOUT(m_heldStream.isStreaming(), waitMs);

    const QList<QByteArray> events{"first", "second\nline", "third"};
    const QList<QByteArray> expected{"data: first\n\n", "data: second\ndata: line\n\n", "data: third\n\n"};
    QByteArray received;
    for (qsizetype i = 0; i < events.size(); ++i) {
        m_heldStream.writeEvent(events[i]);
        QTRY_COMPARE_WITH_TIMEOUT(received += reply->readAll(), expected[i], waitMs);
        received.clear();
        QVERIFY(!reply->isFinished());
    }
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "text/event-stream");
    QVERIFY(readyRead.size() >= events.size());

    m_heldStream.finish();
    QVERIFY(waitFinished(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray());
}

void DevCloudTest::scriptedEventStream_data()
{
    QTest::addColumn<std::optional<int>>("dropAfter");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::newRow("finished") << std::optional<int>() << QByteArray("data: a\n\ndata: b\n\ndata: c\n\n")
                              << QNetworkReply::NoError;
    QTest::newRow("dropped after 2") << std::optional<int>(2) << QByteArray("data: a\n\ndata: b\n\n")
                                     << QNetworkReply::RemoteHostClosedError;
    QTest::newRow("dropped before any") << std::optional<int>(0) << QByteArray()
                                        << QNetworkReply::RemoteHostClosedError;
}

void DevCloudTest::scriptedEventStream()
{
    QFETCH(std::optional<int>, dropAfter);
    QFETCH(QByteArray, body);
    QFETCH(QNetworkReply::NetworkError, error);
    m_server->script({.method = "POST",
                      .path = "/v1/answer",
                      .events = {{"a", 0}, {"b", 20}, {"c", 0}},
                      .dropAfterEvents = dropAfter});

    QNetworkReply *reply = send("POST", "/v1/answer", "{}");
    QByteArray received;
    connect(reply, &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });
    QVERIFY(waitFinished(reply));
    received += reply->readAll();
    QCOMPARE(reply->error(), error);
    QCOMPARE(received, body);
    QCOMPARE(m_server->requests().size(), 1);
}

void DevCloudTest::webSocketEcho()
{
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/test/echo?session=abc").arg(m_server->port())));
    request.setRawHeader("X-Session-Token", "s-1");
    QWebSocket client;
    QSignalSpy connected(&client, &QWebSocket::connected);
    QSignalSpy echoed(&client, &QWebSocket::binaryMessageReceived);
    client.open(request);
    QVERIFY(connected.wait(waitMs));

    client.sendBinaryMessage("\x01\x02hello");
    QVERIFY(echoed.wait(waitMs));
    QCOMPARE(echoed.first().first().toByteArray(), "\x01\x02hello");

    QCOMPARE(m_webSocketHeaderSeen, "s-1");
    const QList<RecordedRequest> record = m_server->requests();
    QCOMPARE(record.size(), 1);
    QVERIFY(record[0].webSocket);
    QCOMPARE(record[0].method, "GET");
    QCOMPARE(record[0].path, "/test/echo");
    QCOMPARE(record[0].queryItem("session"), "abc");
    QCOMPARE(record[0].header("x-session-token"), "s-1");

    // A second socket on the same server works too: upgrades are matched to their own requests.
    QWebSocket second;
    QSignalSpy secondConnected(&second, &QWebSocket::connected);
    second.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/test/echo").arg(m_server->port())));
    QVERIFY(secondConnected.wait(waitMs));
    QCOMPARE(m_server->requests().size(), 2);
}

void DevCloudTest::scriptedWebSocket_data()
{
    QTest::addColumn<int>("refuseStatus");
    QTest::addColumn<int>("closeCode");
    QTest::addColumn<int>("closeAfterFrames");
    QTest::addColumn<int>("expectedEchoes");

    QTest::newRow("closed after two frames") << 0 << 4401 << 2 << 2;
    QTest::newRow("closed at once") << 0 << 4000 << 0 << 0;
    QTest::newRow("upgrade refused") << 401 << 0 << 0 << 0;
}

void DevCloudTest::scriptedWebSocket()
{
    QFETCH(int, refuseStatus);
    QFETCH(int, closeCode);
    QFETCH(int, closeAfterFrames);
    QFETCH(int, expectedEchoes);
    ScriptedReply script{.path = "/test/echo"};
    if (refuseStatus) script.status = refuseStatus;
    if (closeCode) {
        script.wsCloseCode = closeCode;
        script.wsCloseReason = QStringLiteral("token expired");
        script.wsCloseAfterFrames = closeAfterFrames;
    }
    m_server->script(script);

    QWebSocket client;
    QSignalSpy connected(&client, &QWebSocket::connected);
    QSignalSpy disconnected(&client, &QWebSocket::disconnected);
    QSignalSpy failed(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error)); // errorOccurred in Qt 6.5
    QSignalSpy echoed(&client, &QWebSocket::binaryMessageReceived);
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/test/echo").arg(m_server->port())));

    if (refuseStatus) {
        QVERIFY(failed.wait(waitMs));
        QCOMPARE(connected.size(), 0);
    } else {
        QVERIFY(connected.wait(waitMs));
        for (int i = 0; i < closeAfterFrames; ++i)
            client.sendBinaryMessage(QByteArray(3, char('a' + i)));
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, waitMs);
        QCOMPARE(int(client.closeCode()), closeCode);
        QCOMPARE(client.closeReason(), "token expired");
    }
    QCOMPARE(echoed.size(), expectedEchoes);
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(m_server->requests().first().webSocket);
    QCOMPARE(m_server->pendingScripts(), 0);
}

void DevCloudTest::controlInterface()
{
    auto control = [this](const QByteArray &method, const QString &command, const QByteArray &body = {}) {
        return sendAndWait(method, "/_devcloud/" + command, body, {{"Content-Type", "application/json"}});
    };
    auto status = [](QNetworkReply *reply) {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };

    QCOMPARE(status(control("POST", "script",
                            R"({"method":"post","path":"/v1/answer","status":429,"headers":{"Retry-After":"3"},)"
                            R"("body":{"detail":"Slow down"}})")),
             200);
    QCOMPARE(
        status(control("POST", "script",
                       R"({"path":"/v1/stream","events":[{"data":{"delta":"Hi"}},{"data":"[DONE]","delay_ms":10}]})")),
        200);
    QCOMPARE(status(control("POST", "script", R"({"status":500})")), 400); // no path

    const QByteArray binary("\xff\xfe\x00\x01", 4);
    QNetworkReply *answer = sendAndWait("POST", "/v1/answer", binary);
    QCOMPARE(status(answer), 429);
    QCOMPARE(answer->rawHeader("Retry-After"), "3");
    QCOMPARE(answer->header(QNetworkRequest::ContentTypeHeader).toString(), "application/json");
    QCOMPARE(answer->readAll(), R"({"detail":"Slow down"})");
    QCOMPARE(sendAndWait("GET", "/v1/stream")->readAll(), "data: {\"delta\":\"Hi\"}\n\ndata: [DONE]\n\n");

    const QJsonArray record = QJsonDocument::fromJson(control("GET", "requests")->readAll()).array();
    QCOMPARE(record.size(), 2); // control requests are not recorded
    const QJsonObject posted = record[0].toObject();
    QCOMPARE(posted.value("method").toString(), "POST");
    QCOMPARE(posted.value("path").toString(), "/v1/answer");
    QCOMPARE(posted.value("body_base64").toBool(), true);
    QCOMPARE(QByteArray::fromBase64(posted.value("body").toString().toLatin1()), binary);
    const QJsonObject streamed = record[1].toObject();
    QCOMPARE(streamed.value("path").toString(), "/v1/stream");
    QCOMPARE(streamed.value("body_base64").toBool(), false);
    QVERIFY(streamed.value("headers").toObject().contains("host"));

    QCOMPARE(status(control("POST", "script", R"({"path":"/health","status":500})")), 200);
    QCOMPARE(status(control("POST", "reset")), 200);
    QCOMPARE(QJsonDocument::fromJson(control("GET", "requests")->readAll()).array(), QJsonArray());
    QCOMPARE(status(sendAndWait("GET", "/health")), 200); // the script went with the reset
}

void DevCloudTest::executableServesUntilSigterm()
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(DEVCLOUD_EXECUTABLE), {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY2(process.waitForStarted(waitMs), qPrintable(process.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), waitMs);

    const QString firstLine = QString::fromUtf8(process.readLine());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral(R"(^listening on (http://127\.0\.0\.1:(\d+))\n$)")).match(firstLine);
    QVERIFY2(match.hasMatch(), qPrintable(firstLine));
    QVERIFY(match.captured(2).toInt() > 0);

    QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(match.captured(1) + "/health")));
    QVERIFY(waitFinished(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(jsonObject(reply->readAll()).value("status").toString(), "ok");

    QSignalSpy finished(&process, &QProcess::finished);
    process.terminate(); // SIGTERM
    QVERIFY(finished.wait(waitMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

QTEST_GUILESS_MAIN(DevCloudTest)
#include "tst_devcloud.moc"
