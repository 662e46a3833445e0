#include "SpeechRecordings.h"
#include "WavFileCapture.h"

#include "devcloud/AccountRoutes.h"
#include "devcloud/DevCloudServer.h"
#include "devcloud/RecognizerStream.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/SpeechRecognizer.h"
#include "devcloud/StandInAnswer.h"
#include "devcloud/StandardRoutes.h"
#include "devcloud/UpdateRoutes.h"
#include "rendering/CodingPayload.h"
#include "support/VirtualClock.h"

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

// An upper bound and not a pause: the waits return as soon as their condition holds. Waits for
// speech decoding use 60 seconds instead, as that is real computing work.
constexpr int waitMs = 10'000;

// Anything that is not a JSON object, broken JSON included, comes back as an empty object, so a
// comparison with expected fields fails instead of crashing.
QJsonObject jsonObject(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// The recording's samples as the app sends them: 16 kHz mono 16-bit, cut into 1024-byte frames.
QList<QByteArray> speechFrames(const QString &id, double share = 1.0)
{
    // A missing recording gives an empty list, which the callers take as the sign to skip. The
    // samples are not converted here, so the recording itself must already be 16 kHz mono.
    const std::optional<PCMBuffer> wav = readWav(SpeechRecordings::path(id));
    if (!wav) return {};
    // Clearing the lowest bit keeps the cut between two 16-bit samples: a share that comes to 301
    // bytes is taken as 300.
    const QByteArray pcm = wav->data.left(qsizetype(double(wav->data.size()) * share) & ~qsizetype(1));
    QList<QByteArray> frames;
    // The last frame holds whatever is left and can be shorter than 1024 bytes, so joining the
    // frames gives back exactly the samples taken.
    for (qsizetype at = 0; at < pcm.size(); at += 1024)
        frames << pcm.mid(at, 1024);
    return frames;
}

// A client of the stand-in's speech-to-text stream that keeps every text message it receives.
struct SttClient {
    QWebSocket socket;
    QList<QJsonObject> messages;

    bool open(DevCloudServer &server)
    {
        // Puts the ticket straight into the server's account state, so the stream can be opened
        // without going through an account request first. It has to be there before the socket
        // opens, because the URL below carries it.
        server.findChild<AccountState *>()->tickets.insert(QStringLiteral("t-1"));
        // Connected before open(), so that no early message is missed. The lambda holds this
        // object's address, so the client must stay where it was created.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { messages << QJsonDocument::fromJson(text.toUtf8()).object(); });
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/stt/stream?ticket=t-1").arg(server.port())));
        return connected.wait(waitMs);
    }
    // The texts of the messages of one type, in the order they arrived. Messages of other types
    // are passed over, so partials and finals can be checked apart.
    QStringList texts(const QString &type) const
    {
        QStringList found;
        for (const QJsonObject &message : messages) {
            if (message.value("type").toString() == type) found << message.value("text").toString();
        }
        return found;
    }
    // Looks at the last message alone, so it also says that nothing has followed the end of the
    // stream; a "final" arriving after "finished" would turn it false again.
    bool hasFinished() const { return !messages.isEmpty() && messages.last().value("type").toString() == u"finished"; }
};

// The short recording is decoded whole where the text matters; the long one is either cut off
// mid-speech or repeated to make minutes of audio.
const QString shortRecording = QStringLiteral("sense_and_sensibility_01_austen_64kb-0880");
const QString longRecording = QStringLiteral("sense_and_sensibility_01_austen_64kb-0870");

// A reply that has already finished will not signal again, so it is checked first; a spy alone
// would then wait out the full limit. True means finished, not successful: failed replies emit
// finished as well.
bool waitFinished(QNetworkReply *reply)
{
    if (reply->isFinished()) return true;
    QSignalSpy finished(reply, &QNetworkReply::finished);
    return finished.wait(waitMs);
}

} // namespace

// Qt Test runs the private slots in the order declared here and takes the rows of a test from the
// slot of the same name ending in _data. init() and cleanup() run around each row, so rows share
// no server state.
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
    void longScriptedStreamPlaysWhole();
    void webSocketEcho();
    void scriptedWebSocket_data();
    void scriptedWebSocket();
    void controlInterface();
    void executableServesUntilSigterm();

    void recognisedStream();
    void recognisedUtteranceEndsAfterAPause();
    void recogniserBacklogIsCountedAndLeftWithItsConnection();
    void recognizerReadsAnyPieceSize_data();
    void recognizerReadsAnyPieceSize();
    void standInReply_data();
    void standInReply();
    void wordErrorRate_data();
    void wordErrorRate();

private:
    QNetworkReply *send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                        const HttpHeaders &headers = {});
    QNetworkReply *sendAndWait(const QByteArray &method, const QString &path, const QByteArray &body = {},
                               const HttpHeaders &headers = {});

    // Both are rebuilt by init() and dropped by cleanup(), the client before the server.
    std::unique_ptr<DevCloudServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    ResponseWriter m_heldStream;      // the answer of GET /test/stream, written to by the test itself
    QByteArray m_webSocketHeaderSeen; // X-Session-Token as the server-side QWebSocket::request() shows it
};

void DevCloudTest::init()
{
    m_server = std::make_unique<DevCloudServer>();
    installStandardRoutes(*m_server);

    // Makes a handler that answers with the given object plus the path as the server understood
    // it. The answer thus shows which route was chosen and how the path was decoded. QJsonObject
    // keeps its keys sorted, so "path" comes before "route" in the bytes that routing() compares.
    auto reply = [](QJsonObject json) {
        return [json](const RecordedRequest &request, ResponseWriter writer) {
            QJsonObject answer = json;
            answer.insert("path", request.path);
            writer.sendJson(200, answer);
        };
    };
    // The broad prefix is registered before the narrower one and the exact path after both, so a
    // lookup that took the first match would fail the rows of routing().
    m_server->routePrefix("GET", "/test/", reply({{"route", "test"}}));
    m_server->routePrefix("GET", "/test/items/", reply({{"route", "items"}}));
    // Registered without a leading slash, yet routing() expects requests for /test/items/exact to
    // reach it.
    m_server->route("GET", "test/items/exact", reply({{"route", "exact"}}));
    m_server->routePrefix("DELETE", "/test/items/", reply({{"route", "delete"}}));
    // The handler starts the stream and returns without finishing it. Keeping the writer lets
    // eventStreamArrivesEventByEvent() decide when each event goes out and when the stream ends.
    m_server->route("GET", "/test/stream", [this](const RecordedRequest &, ResponseWriter writer) {
        writer.startEvents();
        m_heldStream = writer;
    });
    m_server->routeWebSocket("/test/echo", [this](QWebSocket *socket, const RecordedRequest &) {
        m_webSocketHeaderSeen = socket->request().rawHeader("X-Session-Token");
        // The socket is both sender and receiver, so the echo needs no other object and the
        // connection disappears with the socket.
        connect(socket, &QWebSocket::binaryMessageReceived, socket, &QWebSocket::sendBinaryMessage);
    });
    // Port 0 lets the system pick a free port, so runs side by side do not collide. Tests must
    // therefore take the address from port() or baseUrl().
    QVERIFY(m_server->listen(0));
    m_network = std::make_unique<QNetworkAccessManager>();
}

// Lets go of the held writer before the server whose stream it writes to. The tests do not delete
// their replies; these are children of the network manager and go with it here.
void DevCloudTest::cleanup()
{
    m_heldStream = {};
    m_webSocketHeaderSeen.clear();
    m_network.reset();
    m_server.reset();
}

// sendCustomRequest() takes the verb as bytes, so one helper serves GET, POST, PUT and DELETE
// alike. It returns at once; nothing is exchanged until the event loop runs.
QNetworkReply *DevCloudTest::send(const QByteArray &method, const QString &path, const QByteArray &body,
                                  const HttpHeaders &headers)
{
    // Joined as the app joins its base URL and a path.
    QNetworkRequest request(QUrl(m_server->baseUrl() + path));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return m_network->sendCustomRequest(request, method, body);
}

// On a timeout this only warns and still returns the unfinished reply. The status attribute is
// then unset and reads as 0, so the caller's own check is what fails the test.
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
    // The whole object is compared, so a field that is added, lost or renamed fails here just as a
    // changed value does.
    const QJsonObject expected{{"status", "ok"},
                               {"llm_configured", true},
                               {"deepgram_configured", false},
                               {"stt_configured", true},
                               {"region", "local"}};
    QCOMPARE(jsonObject(reply->readAll()), expected);
}

// The bodies are compared byte for byte. Their "route" value names the handler that init()
// registered, and their "path" shows the path after slashes were merged and escapes decoded.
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
    // The space sent as %20 must come back as a plain space, and the DELETE prefix must win
    // although a GET handler has the same prefix.
    QTest::newRow("prefix of another method, decoded")
        << QByteArray("DELETE") << "/test/items/st%20ate" << 200
        << QByteArray(R"({"path":"/test/items/st ate","route":"delete"})");
    QTest::newRow("unknown path") << QByteArray("GET") << "/nowhere" << 404 << QByteArray(R"({"detail":"Not found"})");
    // The path has GET handlers but none for POST, which makes it 405; a path that no handler
    // covers, as in the row above, is 404.
    QTest::newRow("known path, other method")
        << QByteArray("POST") << "/test/items/exact" << 405 << QByteArray(R"({"detail":"Method Not Allowed"})");
}

void DevCloudTest::routing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // The body is read for 404 and 405 too: Qt reports those as errors on the reply but still
    // delivers what the server sent.
    QNetworkReply *reply = sendAndWait(method, path);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(reply->readAll(), body);
}

// Sends one small request and one large one, then checks that the server's record holds them as
// sent: query items decoded, header names in lower case and found in any case, bodies whole, times
// between the two clock readings.
void DevCloudTest::recordsRequests()
{
    QSignalSpy received(m_server.get(), &DevCloudServer::requestReceived);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    sendAndWait("POST", "/v1/things?a=1&b=two%20words", R"({"x":1})",
                {{"Authorization", "Bearer secret"}, {"X-Custom", "Yes"}, {"Content-Type", "application/json"}});
    // Big enough to arrive in several reads.
    QByteArray large(3 * 1024 * 1024, '\0');
    // A pattern that repeats after 251 bytes, an odd length that does not divide the usual block
    // sizes: a lost or swapped block of 4096 bytes would shift it and show up. It runs 0, 7, 14
    // and so on, and at index 36 wraps from 252 to 1.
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
    // The signal carries the record itself, so a listener need not look the request up in
    // requests().
    QCOMPARE(received.first().first().value<RecordedRequest>().path, "/v1/things");

    QCOMPARE(record[1].method, "PUT");
    QVERIFY(record[1].body == large);
    QVERIFY(record[1].receivedAt >= first.receivedAt);
    QCOMPARE(m_server->requests("PUT", "/v1/blob").size(), 1);
}

// Each request is finished before the next is sent. Overlapping ones could be spread over several
// connections by the network manager, and the ids would then differ for a good reason.
void DevCloudTest::keepAliveReusesConnection()
{
    for (int i = 0; i < 3; ++i)
        QCOMPARE(sendAndWait("GET", "/health")->error(), QNetworkReply::NoError);
    const QList<RecordedRequest> record = m_server->requests();
    QCOMPARE(record.size(), 3);
    QCOMPARE(record[1].connection, record[0].connection);
    QCOMPARE(record[2].connection, record[0].connection);
}

// Scripted replies are used up once each, in the order they were queued, and only for their own
// method and path. The first two GETs get 503 and 429, the third finds no script left for it and
// reaches the real handler.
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

    // The one left is the POST script, which no GET may use up.
    QCOMPARE(m_server->pendingScripts(), 1);
    QCOMPARE(m_server->requests("GET", "/health").size(), 3); // scripted answers are recorded too
}

// Without a status the script only holds the request back and the normal handler then answers with
// 200; with a status the script gives the answer itself, here 202.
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
    // The second request goes out only once the server has the delayed one. Otherwise it might
    // simply arrive first, and the order of the answers would say nothing about the delay.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, waitMs);
    QNetworkReply *prompt = send("GET", "/test/items/exact");
    connect(prompt, &QNetworkReply::finished, this, [&] { finishOrder.append(prompt); });

    QTRY_COMPARE_WITH_TIMEOUT(finishOrder.size(), 2, waitMs);
    // The request sent second must finish first: a delay holds back its own answer and not the
    // whole server.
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
    // The script was good for one request. The same POST now goes through normal routing, where
    // this path has no handler, and gets 404.
    QCOMPARE(sendAndWait("POST", "/v1/notes", "{}")->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
}

void DevCloudTest::eventStreamArrivesEventByEvent()
{
    QNetworkReply *reply = send("GET", "/test/stream");
    QSignalSpy readyRead(reply, &QNetworkReply::readyRead);
    QTRY_VERIFY_WITH_TIMEOUT(m_heldStream.isStreaming(), waitMs);

    const QList<QByteArray> events{"first", "second\nline", "third"};
    // In an event stream each line of the data gets its own "data: " prefix and a blank line ends
    // the event, so the event with a line break becomes two data lines.
    const QList<QByteArray> expected{"data: first\n\n", "data: second\ndata: line\n\n", "data: third\n\n"};
    QByteArray received;
    for (qsizetype i = 0; i < events.size(); ++i) {
        m_heldStream.writeEvent(events[i]);
        // The expression is evaluated at every look and appends what has arrived since, so an
        // event that comes in several reads still adds up. Comparing with this one event also
        // shows that nothing else was sent along.
        QTRY_COMPARE_WITH_TIMEOUT(received += reply->readAll(), expected[i], waitMs);
        received.clear();
        // The reply is still open after its event was read, so the event was delivered on its own
        // and not held until the stream ended.
        QVERIFY(!reply->isFinished());
    }
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "text/event-stream");
    // There may be more signals than events, as one event can arrive in several pieces, but not
    // fewer, since the events were read one at a time.
    QVERIFY(readyRead.size() >= events.size());

    m_heldStream.finish();
    QVERIFY(waitFinished(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray());
}

// The number says how many events go out before the connection is cut: with 2 the client keeps a
// and b and never sees c, with 0 it gets no data at all. Unset, the stream ends properly and the
// reply has no error.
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
    // Collects what is still unread when the reply finishes. In the dropped rows the events sent
    // before the cut must be there despite the error.
    received += reply->readAll();
    QCOMPARE(reply->error(), error);
    QCOMPARE(received, body);
    QCOMPARE(m_server->requests().size(), 1);
}

// A long answer in small pieces, scripted through the control interface as a client would: every event
// arrives, in order, whether it is due at once or after a delay.
void DevCloudTest::longScriptedStreamPlaysWhole()
{
    constexpr int count = 30'000;
    QJsonArray events;
    QByteArray expected;
    for (int i = 0; i < count; ++i) {
        const QByteArray data = QByteArray::number(i);
        // Event 29,000 is the single one with a delay, so the stream plays 29,000 events due at
        // once, waits for a timer, then plays the last 999. Both ways of going on to the next
        // event are used.
        events.append(QJsonObject{{"data", QString::fromLatin1(data)}, {"delay_ms", i == count - 1'000 ? 1 : 0}});
        expected += "data: " + data + "\n\n";
    }
    const QJsonObject script{{"method", "POST"}, {"path", "/v1/answer"}, {"events", events}};
    QCOMPARE(sendAndWait("POST", "/_devcloud/script", QJsonDocument(script).toJson(QJsonDocument::Compact),
                         {{"Content-Type", "application/json"}})
                 ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                 .toInt(),
             200);

    QNetworkReply *reply = send("POST", "/v1/answer", "{}");
    QByteArray received;
    connect(reply, &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });
    QVERIFY(waitFinished(reply));
    received += reply->readAll();
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    // Sizes are compared first, so a lost event shows as a number. Each event is its digits plus 8
    // bytes, "data: " and two newlines, which makes 378,890 bytes in all; the comparison below
    // then covers content and order.
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
}

void DevCloudTest::webSocketEcho()
{
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/test/echo?session=abc").arg(m_server->port())));
    request.setRawHeader("X-Session-Token", "s-1");
    QWebSocket client;
    // The spies exist before the socket opens and before the message is sent, so neither signal
    // can be missed.
    QSignalSpy connected(&client, &QWebSocket::connected);
    QSignalSpy echoed(&client, &QWebSocket::binaryMessageReceived);
    client.open(request);
    QVERIFY(connected.wait(waitMs));

    // The second escape ends at the h because h is not a hex digit; a text starting with a letter
    // from a to f would be swallowed into the escape.
    client.sendBinaryMessage("\x01\x02hello");
    QVERIFY(echoed.wait(waitMs));
    QCOMPARE(echoed.first().first().toByteArray(), "\x01\x02hello");

    // The header sent with the upgrade is checked twice: as the handler's own socket shows it, and
    // below as the recorded request keeps it.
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

// A 0 in the first two columns means that the field is left unset in the script. The close codes
// lie in the range 4000 to 4999 that the WebSocket protocol leaves to applications.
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
    // No method is given, yet the script applies to the upgrade, which pendingScripts() confirms
    // at the end.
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

    // A refused upgrade fails during the handshake, so the client reports an error and must never
    // have been connected.
    if (refuseStatus) {
        QVERIFY(failed.wait(waitMs));
        QCOMPARE(connected.size(), 0);
    } else {
        QVERIFY(connected.wait(waitMs));
        for (int i = 0; i < closeAfterFrames; ++i)
            client.sendBinaryMessage(QByteArray(3, char('a' + i)));
        // The close code and reason are read after the disconnect. By then the echoes sent ahead
        // of the close have arrived as well, which is why they are counted at the end.
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, waitMs);
        QCOMPARE(int(client.closeCode()), closeCode);
        QCOMPARE(client.closeReason(), "token expired");
    }
    QCOMPARE(echoed.size(), expectedEchoes);
    // The upgrade is recorded as a request even when it was refused.
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(m_server->requests().first().webSocket);
    QCOMPARE(m_server->pendingScripts(), 0);
}

// Drives the server over HTTP alone, as a test in another process has to: it queues scripts, reads
// the record back and resets. Control requests go through sendAndWait() like the others but must
// not show up in the record.
void DevCloudTest::controlInterface()
{
    auto control = [this](const QByteArray &method, const QString &command, const QByteArray &body = {}) {
        return sendAndWait(method, "/_devcloud/" + command, body, {{"Content-Type", "application/json"}});
    };
    auto status = [](QNetworkReply *reply) {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };

    // The method is written in lower case and must still match the POST below. A body given as a
    // JSON object goes out as compact JSON with the matching content type.
    QCOMPARE(status(control("POST", "script",
                            R"({"method":"post","path":"/v1/answer","status":429,"headers":{"Retry-After":"3"},)"
                            R"("body":{"detail":"Slow down"}})")),
             200);
    // An event whose data is an object is sent as compact JSON, while a string is sent as it
    // stands, without quotes; the expected stream further down shows both.
    QCOMPARE(
        status(control("POST", "script",
                       R"({"path":"/v1/stream","events":[{"data":{"delta":"Hi"}},{"data":"[DONE]","delay_ms":10}]})")),
        200);
    QCOMPARE(status(control("POST", "script", R"({"status":500})")), 400); // no path

    // The length is given because the bytes contain a zero, where a plain string constructor would
    // stop after two. They are not valid UTF-8 either, so the record has to carry them as base64
    // and say so.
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

    // This script is never used. It must vanish with the reset, or the last request would get 500
    // instead of 200.
    QCOMPARE(status(control("POST", "script", R"({"path":"/health","status":500})")), 200);
    QCOMPARE(status(control("POST", "reset")), 200);
    QCOMPARE(QJsonDocument::fromJson(control("GET", "requests")->readAll()).array(), QJsonArray());
    QCOMPARE(status(sendAndWait("GET", "/health")), 200); // the script went with the reset
}

void DevCloudTest::executableServesUntilSigterm()
{
    QProcess process;
    // Keeps the child's error output apart, so that log messages cannot slip between the lines
    // read from its standard output.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(DEVCLOUD_EXECUTABLE), {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY2(process.waitForStarted(waitMs), qPrintable(process.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), waitMs);

    const QString firstLine = QString::fromUtf8(process.readLine());
    // Port 0 was asked for, so this line is the one place to learn the real port. The first group
    // is the whole base URL, used for the request below, and the second the port number.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral(R"(^listening on (http://127\.0\.0\.1:(\d+))\n$)")).match(firstLine);
    QVERIFY2(match.hasMatch(), qPrintable(firstLine));
    QVERIFY(match.captured(2).toInt() > 0);
    // Then the key its update feed is signed with, for a development app to trust.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), waitMs);
    const QString keyLine = QString::fromUtf8(process.readLine()).trimmed();
    QVERIFY2(keyLine.startsWith("update feed key "), qPrintable(keyLine));
    // The prefix is 16 characters long, including its last space, and the rest is the key in
    // base64. It must equal the key computed in this process, so the two agree without exchanging
    // anything.
    QCOMPARE(QByteArray::fromBase64(keyLine.mid(16).toLatin1()), devcloud::updateFeedPublicKey());

    QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(match.captured(1) + "/health")));
    QVERIFY(waitFinished(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(jsonObject(reply->readAll()).value("status").toString(), "ok");

    // An unhandled SIGTERM would be reported as a crash exit, so a normal exit with code 0 shows
    // that the program catches the signal and leaves by itself.
    QSignalSpy finished(&process, &QProcess::finished);
    process.terminate(); // SIGTERM
    QVERIFY(finished.wait(waitMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void DevCloudTest::recognisedStream()
{
    const QList<QByteArray> frames = speechFrames(shortRecording);
    if (frames.isEmpty()) QSKIP("needs pocketsphinx-testdata (scripts/setup-deps.sh installs it)");
    // Recognition is switched on through the control interface before the client connects; the
    // other stream tests set the same state directly on the server's object.
    QCOMPARE(sendAndWait("POST", "/_devcloud/stt", R"({"recognise":true})", {{"Content-Type", "application/json"}})
                 ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                 .toInt(),
             200);

    SttClient client;
    QVERIFY(client.open(*m_server));
    // The whole recording is sent at once, without the pace of real speech, and the finish message
    // follows it on the same socket. The decoder works through it afterwards, hence the longer
    // limit.
    for (const QByteArray &frame : frames)
        client.socket.sendBinaryMessage(frame);
    client.socket.sendTextMessage(QStringLiteral(R"({"type":"finish"})"));
    QTRY_VERIFY_WITH_TIMEOUT(client.hasFinished(), 60'000);

    // Partials while the utterance runs, then the same finals as a direct decode of the recording.
    const QStringList finals = client.texts("final");
    // The frames must decode to the same text whether they pass through the stream or go to the
    // decoder in one piece, so the stream may neither lose nor repeat audio.
    QCOMPARE(finals, SpeechRecognizer::decodeAll(frames.join()));
    QVERIFY(!client.texts("partial").isEmpty());
    QCOMPARE(client.messages.first().value("type").toString(), "partial");
    // The decoder is not expected to be perfect: up to one wrong word in two is accepted, so with
    // eight reference words four errors pass and five fail.
    const double wer =
        SpeechRecordings::wordErrorRate(SpeechRecordings::references().value(shortRecording), finals.join(' '));
    QVERIFY2(wer <= 0.5, qPrintable(QStringLiteral("heard \"%1\", word error rate %2").arg(finals.join(' ')).arg(wer)));
    for (const QJsonObject &message : client.messages) {
        if (message.value("type").toString() == u"final") QVERIFY(!message.value("segment_id").toString().isEmpty());
    }

    // The frames are kept as they came.
    const auto *stt = m_server->findChild<STTStreamState *>();
    QCOMPARE(stt->allFrames(), frames);
    QVERIFY(stt->connections.first().finished);
}

// Follows the rule for ending an utterance without a finish message: quiet alone does not end it
// while the decoder still hears speech, but a long enough gap does. Time is virtual, so the pauses
// cost nothing, while frames and decoding still take real time and have to be waited for.
void DevCloudTest::recognisedUtteranceEndsAfterAPause()
{
    // The first two seconds of a sentence that goes on: the decoder still hears speech at the cut.
    const QList<QByteArray> frames = speechFrames(longRecording, 0.3);
    if (frames.isEmpty()) QSKIP("needs pocketsphinx-testdata (scripts/setup-deps.sh installs it)");
    VirtualClock clock;
    auto *stt = m_server->findChild<STTStreamState *>();
    // Set before the client connects, so that its stream starts out with recognition, the virtual
    // clock and the 700 ms pause.
    stt->recognise = true;
    stt->clock = &clock;
    stt->utteranceIdleMs = 700;
    SttClient client;
    QVERIFY(client.open(*m_server));
    // Frames stop for `ms` of quiet, each pause interval once the stand-in has armed it again.
    const auto quiet = [&](qint64 ms) {
        // Works in steps of the 700 ms set above, and the two must agree. It waits for one pending
        // timer before each step, since an advance made while none is armed would be lost.
        // quiet(2100) is three steps, and other lengths round up.
        for (qint64 passed = 0; passed < ms; passed += 700) {
            QTRY_COMPARE_WITH_TIMEOUT(clock.pendingCount(), 1, 60'000);
            clock.advance(700);
        }
    };
    const auto send = [&](const QList<QByteArray> &part) {
        for (const QByteArray &frame : part)
            client.socket.sendBinaryMessage(frame);
    };

    // Delivery stalls mid-word (a loaded client): the frames after the stall continue the same utterance.
    send(frames.mid(0, frames.size() / 2));
    // All frames sent so far must have arrived before the clock moves, or the quiet would begin
    // while some were still on their way.
    QTRY_COMPARE_WITH_TIMEOUT(stt->allFrames().size(), frames.size() / 2, waitMs);
    quiet(2100);
    send(frames.mid(frames.size() / 2));
    QTRY_COMPARE_WITH_TIMEOUT(stt->allFrames().size(), frames.size(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!client.texts("partial").isEmpty(), 60'000);

    // Frames that stop mid-speech for good end the utterance at the gap limit, not at the first pause.
    quiet(RecognizerStream::speechGapLimitMs - 700);
    QTRY_COMPARE_WITH_TIMEOUT(clock.pendingCount(), 1, 60'000);
    QVERIFY(client.texts("final").isEmpty());
    clock.advance(700);
    QTRY_COMPARE_WITH_TIMEOUT(client.texts("final").size(), 1, 60'000);
    // Both halves end up in one final, equal to decoding the frames in one go, so the stall in the
    // middle did not split the utterance.
    QCOMPARE(client.texts("final").first(), SpeechRecognizer::decodeAll(frames.join()).join(' '));
    // The utterance is over but the stream is not: no finish message was sent.
    QVERIFY(!client.hasFinished());
}

void DevCloudTest::recogniserBacklogIsCountedAndLeftWithItsConnection()
{
    // Minutes of speech sent at once: far more than the decoder gets through while it arrives.
    const QList<QByteArray> recording = speechFrames(longRecording);
    // The check also protects the loop below, which would never end if it kept adding an empty
    // list.
    if (recording.isEmpty()) QSKIP("needs pocketsphinx-testdata (scripts/setup-deps.sh installs it)");
    QList<QByteArray> frames;
    // At 16 kHz with two bytes per sample a millisecond is 32 bytes, so this gathers at least 240
    // seconds of audio: 7,680,000 bytes, or 7500 frames of 1024.
    while (frames.size() * 1024 < 32 * 240'000)
        frames += recording;
    auto *stt = m_server->findChild<STTStreamState *>();
    stt->recognise = true;

    SttClient client;
    QVERIFY(client.open(*m_server));
    for (const QByteArray &frame : frames)
        client.socket.sendBinaryMessage(frame);
    // Every frame is kept on arrival although the decoder is far behind, so receiving does not
    // wait for decoding.
    QTRY_COMPARE_WITH_TIMEOUT(stt->allFrames().size(), frames.size(), waitMs);
    // Some audio must still be waiting, and no more than was sent: a full frame lasts 1024 / 32 =
    // 32 ms, so 7500 frames allow at most 240,000 ms.
    const qint64 behindMs = stt->recogniserBacklogMs();
    QVERIFY2(behindMs > 0 && behindMs <= qint64(frames.size()) * 1024 / 32, qPrintable(QString::number(behindMs)));

    // A connection that goes takes its undecoded audio with it, and a new one starts with none.
    client.socket.close();
    QTRY_COMPARE_WITH_TIMEOUT(stt->recogniserBacklogMs(), 0, waitMs);
    SttClient next;
    QVERIFY(next.open(*m_server));
    const QList<QByteArray> shortFrames = speechFrames(shortRecording);
    for (const QByteArray &frame : shortFrames)
        next.socket.sendBinaryMessage(frame);
    next.socket.sendTextMessage(QStringLiteral(R"({"type":"finish"})"));
    QTRY_VERIFY_WITH_TIMEOUT(next.hasFinished(), 60'000);
    QCOMPARE(stt->recogniserBacklogMs(), 0);
    // The same text as a direct decode shows that nothing of the first connection's speech leaked
    // into this one.
    QCOMPARE(next.texts("final"), SpeechRecognizer::decodeAll(shortFrames.join()));
}

void DevCloudTest::recognizerReadsAnyPieceSize_data()
{
    QTest::addColumn<int>("pieceBytes");
    QTest::newRow("app frames") << 1024;
    // An odd number of bytes cuts a 16-bit sample in two at every other piece, so the recognizer
    // has to keep the spare byte for the next call. The long pieces are odd as well.
    QTest::newRow("odd pieces split samples") << 333;
    QTest::newRow("long pieces") << 16'001;
}

void DevCloudTest::recognizerReadsAnyPieceSize()
{
    QFETCH(int, pieceBytes);
    const QByteArray pcm = speechFrames(shortRecording).join();
    if (pcm.isEmpty()) QSKIP("needs pocketsphinx-testdata (scripts/setup-deps.sh installs it)");
    const QByteArray original = pcm;
    SpeechRecognizer recognizer;
    QVERIFY(recognizer.isValid());
    QStringList finals;
    // The last piece is cut to what is left, because sliced() requires its range to lie within the
    // data. Finals can come out of any call, so they are gathered on the way.
    for (qsizetype at = 0; at < pcm.size(); at += pieceBytes)
        finals +=
            recognizer.feed(QByteArrayView(pcm).sliced(at, std::min<qsizetype>(pieceBytes, pcm.size() - at))).finals;
    // Speech that is still open when the audio ends has produced no final yet; endUtterance()
    // returns it, or nothing if there was none.
    if (auto last = recognizer.endUtterance()) finals << *last;
    QCOMPARE(finals, SpeechRecognizer::decodeAll(pcm));
    QVERIFY(!finals.isEmpty());
    QCOMPARE(pcm, original);
}

// An empty language expects an answer without code. "structured" says how code is sent: false
// means plain text deltas, true means separate code and prose deltas with a payload; among these
// rows it goes with a code fix or a screen to solve.
void DevCloudTest::standInReply_data()
{
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<QString>("language"); // empty: a spoken answer without code
    QTest::addColumn<bool>("structured");

    QTest::newRow("spoken question") << QJsonObject{{"message", "What is your greatest strength?"}} << QString()
                                     << false;
    QTest::newRow("coding pattern, language named")
        << QJsonObject{{"message", "Write a function that reverses a string in Rust"}} << "rust" << false;
    // No language is named, and Python is expected as the default.
    QTest::newRow("coding pattern, no language")
        << QJsonObject{{"message", "How would you find the longest palindrome?"}} << "python" << false;
    QTest::newRow("coding mode, C++") << QJsonObject{{"message", "How do you avoid copies in C++?"},
                                                     {"mode_id", "coding"}}
                                      << "cpp" << false;
    // "JavaScript" begins with "Java", so a search that tried the shorter name first would get
    // this row wrong; the next row has Java itself.
    QTest::newRow("coding mode, JavaScript")
        << QJsonObject{{"message", "What is a closure in JavaScript?"}, {"mode_id", "coding"}} << "javascript" << false;
    QTest::newRow("code fix asked") << QJsonObject{{"message", "Implement binary search in Java"},
                                                   {"revision", "fix_code"},
                                                   {"previous_answer", "int search() {}"}}
                                    << "java" << true;
    QTest::newRow("screen selection to solve")
        << QJsonObject{{"message", "Solve what is on the screen."},
                       {"uses_screen", true},
                       {"screen_text", "Given an array of integers, return the two sum indices. Use TypeScript."}}
        << "typescript" << true;
    // A reply built with chained QString::arg() calls would put a later argument in place of this
    // %1 and garble the question.
    QTest::newRow("question text looks like a placeholder")
        << QJsonObject{{"message", "Write a function %1 that sorts an array in Go"}} << "go" << false;
}

void DevCloudTest::standInReply()
{
    QFETCH(QJsonObject, request);
    QFETCH(QString, language);
    QFETCH(bool, structured);
    const StandInReply reply = devcloud::standInReply(request);
    QCOMPARE(reply.text, devcloud::standInReply(request).text); // built from the request alone

    // What the app reads from the stream: the plain deltas, or the code and prose deltas.
    QString streamed;
    // An event holds either a plain delta or code and prose deltas. Fields it lacks read as empty
    // strings, so one line can join them all, code before prose.
    for (const QJsonObject &event : reply.events) {
        QCOMPARE(event.contains("delta"), !structured);
        streamed += event.value(structured ? "code_delta" : "delta").toString() + event.value("prose_delta").toString();
    }
    QCOMPARE(streamed, reply.text);
    QCOMPARE(reply.codingPayload.has_value(), structured);

    const std::optional<CodingPayload> fromText = CodingPayload::fromMarkdown(reply.text);
    if (language.isEmpty()) {
        QVERIFY(!fromText);
        // The message is compared without its last character, so the closing question mark need
        // not be repeated in the answer.
        QVERIFY(reply.text.contains(request.value("message").toString().chopped(1)));
        return;
    }
    QVERIFY2(fromText, qPrintable(reply.text));
    QCOMPARE(fromText->language, language);
    QVERIFY(!fromText->prose.isEmpty());
    // The code carries the question it answers, word for word (a "%1" in it stays as it was said).
    QString subject = request.value(request.contains("screen_text") ? "screen_text" : "message").toString();
    // Drops the last character here too. That is the full stop or question mark where there is
    // one; otherwise a letter is lost, and the rest must still be found in the code.
    subject.chop(1);
    QVERIFY2(fromText->code.contains(subject), qPrintable(fromText->code));
    if (structured) {
        const std::optional<CodingPayload> payload = CodingPayload::fromJson(*reply.codingPayload);
        QVERIFY(payload);
        QCOMPARE(payload->language, language);
        // The payload and the Markdown text must carry the same code. The prose may differ between
        // them and only has to be there.
        QCOMPARE(payload->code, fromText->code);
        QVERIFY(!payload->prose.isEmpty());
    }
}

// The rate is the number of word edits divided by the words in the reference. One changed word in
// four gives 0.25; dropping "rather" and adding "and" is two edits on three words; hearing nothing
// loses both words, which gives 1.
void DevCloudTest::wordErrorRate_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("hypothesis");
    QTest::addColumn<double>("rate");
    QTest::newRow("same words, other case") << "he was not an ill man"
                                            << "He was NOT an ill man" << 0.0;
    QTest::newRow("one substitution in four") << "he might even have"
                                              << "he might ever have" << 0.25;
    QTest::newRow("a deletion and an insertion") << "rather cold hearted"
                                                 << "cold hearted and" << 2.0 / 3.0;
    QTest::newRow("nothing heard") << "young man"
                                   << "" << 1.0;
}

void DevCloudTest::wordErrorRate()
{
    QFETCH(QString, reference);
    QFETCH(QString, hypothesis);
    QFETCH(double, rate);
    // QCOMPARE allows doubles a tiny relative difference, so a rate such as 2/3 need not match to
    // the last bit.
    QCOMPARE(SpeechRecordings::wordErrorRate(reference, hypothesis), rate);
}

// Creates a QCoreApplication, which gives the sockets and timers an event loop without needing a
// display. The moc output is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(DevCloudTest)
#include "tst_devcloud.moc"
