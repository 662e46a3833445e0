#include "AccountFixture.h"

#include "assist/AssistStreamReader.h"
#include "assist/CloudAssistClient.h"
#include "assist/LiveSearchService.h"
#include "assist/ServerCapabilities.h"
#include "devcloud/AssistRoutes.h"
#include "devcloud/StandInAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

using devcloud::RecordedRequest;
using devcloud::ScriptedEvent;
using devcloud::ScriptedReply;

// Makes the lists usable as test data columns. The macro specialises a Qt template, so it has to
// stand outside any other namespace.
Q_DECLARE_METATYPE(QList<ScriptedReply>)
Q_DECLARE_METATYPE(QList<ScriptedEvent>)

namespace {

const QString assistPath = QStringLiteral("/v1/assist");
const QString interrupted =
    QStringLiteral("Answer interrupted. Partial text is preserved; use Retry answer to try again.");

// Compact output keeps the object on one line, as the data line of an event needs. The "data: "
// prefix is not added here; tests that send raw bytes write it, and the blank line after the
// event, themselves.
QByteArray sse(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// With dropAfter the connection is cut after that many events: 1 cuts it after the first, 0 before
// any. Without it the stream ends normally after its last event.
ScriptedReply stream(QList<ScriptedEvent> events, std::optional<int> dropAfter = std::nullopt)
{
    return {.method = "POST", .path = assistPath, .events = std::move(events), .dropAfterEvents = dropAfter};
}

ScriptedReply status(int code, QByteArray body = {}, devcloud::HttpHeaders headers = {})
{
    return {
        .method = "POST", .path = assistPath, .status = code, .headers = std::move(headers), .body = std::move(body)};
}

// The client against the signed-in stand-in, with everything the callbacks saw in order.
struct ClientFixture {
    // The order of these members matters: they are destroyed in reverse, so the client goes before
    // the capabilities and the account it was built on.
    AccountFixture account;
    std::unique_ptr<ServerCapabilities> capabilities;
    std::unique_ptr<CloudAssistClient> client;
    QStringList calls;
    // Timers pending on the virtual clock once the fixture is ready; run() tells the client's own
    // sleep by comparing with it.
    int baseline = 0;

    ClientFixture()
    {
        // A QVERIFY would merely return from the constructor and let the test go on with an
        // unfinished fixture, so a failed sign-in ends the program.
        if (!account.signIn()) qFatal("sign-in against the stand-in failed");
        capabilities = std::make_unique<ServerCapabilities>(*account.defaults);
        client = std::make_unique<CloudAssistClient>(*account.auth, account.network, account.clock, *capabilities);
        baseline = account.clock.pendingCount();
    }

    // The lambdas write to this fixture's list, so it has to outlive any request that uses them.
    // Text and structured pieces share the list, which makes their order comparable: a piece of
    // code reads "code:print(1)", plain text "delta:Fine".
    CloudAssistClient::Callbacks callbacks()
    {
        return {.onDelta = [this](const QString &text) { calls << "delta:" + text; },
                .onStructuredDelta = [this](const QString &kind, const QString &text) { calls << kind + ":" + text; },
                .onStreamReset = [this] { calls << QStringLiteral("reset"); }};
    }

    static AssistRequest request(const QString &message = QStringLiteral("How do you scale a queue?"))
    {
        AssistRequest request;
        request.message = message;
        request.inputSource = QStringLiteral("typed");
        request.requestID = QStringLiteral("00000000-0000-0000-0000-0000000000AA");
        request.modeID = QStringLiteral("interview");
        request.speedMode = QStringLiteral("flash");
        request.clientSessionID = QStringLiteral("session-1");
        request.useCloudKB = true;
        return request;
    }

    QList<RecordedRequest> posts() const { return account.cloud.requests("POST", assistPath); }

    // Runs the request to its end. While the client waits before a repeat (only its sleep is pending on
    // the virtual clock), time moves on in 100 ms steps; the waits seen are returned in `waits`.
    CloudAssistClient::Outcome run(QCoro::Task<CloudAssistClient::Outcome> task, QList<qint64> *waits = nullptr)
    {
        qint64 waited = 0;
        const bool ended = QTest::qWaitFor(
            [&] {
                // Exactly one timer more than the baseline is taken for the sleep before a repeat.
                // At any other count the clock stands still, so limits that run on the same clock
                // are not driven to their end by accident.
                while (!task.isReady() && account.clock.pendingCount() == baseline + 1) {
                    account.clock.advance(100);
                    waited += 100;
                }
                if (task.isReady()) return true;
                // Reached when the sleep is over and the task has gone on to its next request.
                // Waits are measured in whole steps: a sleep of 300 ms takes three, while one of
                // 250 ms would also be reported as 300. A sleep that ended the task at once would
                // not be listed, as the line before returns first.
                if (waited > 0 && waits) waits->append(waited);
                waited = 0;
                return false;
            },
            20'000);
        // Said at once, since the wait for the task below then lasts until the test's own limit.
        if (!ended) QTest::qFail("the request did not end within 20 s", __FILE__, __LINE__);
        return QCoro::waitFor(task);
    }
};

// Flattens an outcome into one string that a data row can hold. The number after "cloud" is the
// numeric value of the error's kind, so changing the order of that enumeration changes what the
// rows must expect.
QString describe(const CloudAssistClient::Outcome &outcome)
{
    if (outcome) return QStringLiteral("ok:") + outcome->text;
    return std::visit(
        [](const auto &error) -> QString {
            using Error = std::decay_t<decltype(error)>;
            // The branches are chosen by type at compile time. The last one takes whatever is left
            // and reads its description, so a new error type without that member stops the build
            // here.
            if constexpr (std::is_same_v<Error, CloudAssistError>)
                return QStringLiteral("cloud%1:").arg(int(error.kind)) + error.text;
            else if constexpr (std::is_same_v<Error, AssistCancelled>)
                return QStringLiteral("cancelled");
            else if constexpr (std::is_same_v<Error, AssistTransportError>)
                return QStringLiteral("transport");
            else
                return QStringLiteral("other:") + error.description;
        },
        outcome.error());
}

} // namespace

class AnswerClientTest : public QObject {
    Q_OBJECT
private slots:
    void streamsTheStandInAnswer();
    void sendsTheBodyFieldByField();
    void structuredAnswerWithMetrics();
    void attemptsRetriesAndErrors_data();
    void attemptsRetriesAndErrors();
    void fallbackAsksForTheWholeAnswer();
    void singleResponseWithoutDeltaCallback();
    void timeOutsAreTransportErrors_data();
    void timeOutsAreTransportErrors();
    void newerRequestCancelsTheOlder();
    void answerPastTheSizeLimitStops();
    void longStreamLetsTheWindowRunBetweenPieces();
    void lineWithoutEndBreaksTheStream_data();
    void lineWithoutEndBreaksTheStream();
    void networkGoneWhileStreaming();
    void idleStreamTimesOut();
    void slowStreamHitsTheTotalLimit();
    void capabilityNegotiation_data();
    void capabilityNegotiation();
    void capabilitiesKeptAcrossLaunches();

    void liveSearchFromBothServices();
    void liveSearchFallbacks();
    void liveSearchSendsNothingWhenOff();
};

void AnswerClientTest::streamsTheStandInAnswer()
{
    ClientFixture f;
    const auto outcome = f.run(f.client->complete(ClientFixture::request(), f.callbacks()));
    QVERIFY2(outcome, qPrintable(describe(outcome)));
    const QString answer = devcloud::standInAnswer(QStringLiteral("How do you scale a queue?"));
    QCOMPARE(outcome->text, answer);
    QStringList expected;
    for (const QString &piece : devcloud::standInDeltas(answer))
        expected << "delta:" + piece;
    QCOMPARE(f.calls, expected);
    QCOMPARE(outcome->model, QStringLiteral("devcloud"));
    QCOMPARE(outcome->flyRegion, QStringLiteral("local"));
    QCOMPARE(outcome->retried, false);
    QVERIFY(outcome->clientFirstTokenMs.has_value());
    QVERIFY(outcome->clientCompleteMs.has_value());
    QVERIFY(!f.client->hasActiveStream());

    const auto negotiations = f.account.cloud.requests("GET", "/v1/assist/capabilities");
    QCOMPARE(negotiations.size(), 1);
    QVERIFY(negotiations[0].header("authorization").startsWith("Bearer "));
    QCOMPARE(f.posts().size(), 1);
    QCOMPARE(f.posts()[0].header("x-quillet-attempt"), "1");
    QCOMPARE(f.posts()[0].header("accept"), "text/event-stream");
    QVERIFY(f.account.account->isValidAccessToken(f.posts()[0].header("authorization")));

    // Negotiated once per run and base address.
    QVERIFY(f.run(f.client->complete(ClientFixture::request(), f.callbacks())));
    QCOMPARE(f.account.cloud.requests("GET", "/v1/assist/capabilities").size(), 1);
}

void AnswerClientTest::sendsTheBodyFieldByField()
{
    ClientFixture f;
    AssistRequest request = ClientFixture::request();
    // Set but empty: the field is still sent, as an empty string.
    request.transcriptTail = QString();
    // Sent in lower case, as "deep".
    request.profile = QStringLiteral("Deep");
    request.action = QStringLiteral("direct_chat");
    request.evidence = AssistEvidence{};
    request.evidence->company = QStringLiteral("Acme");
    request.evidence->liveSearch = QStringLiteral("LIVE WEB SEARCH");
    QVERIFY(f.run(f.client->complete(request, f.callbacks())));
    const QJsonObject body = f.posts()[0].json().toObject();
    // The whole object is compared, so an extra field fails as surely as a missing one. The action
    // set above is not among the fields, and the evidence holds just the two entries that were
    // filled. The context is empty because the evidence travels in its own field.
    QCOMPARE(body, (QJsonObject{{"message", "How do you scale a queue?"},
                                {"stream", true},
                                {"use_cloud_kb", true},
                                {"uses_screen", false},
                                {"input_source", "typed"},
                                {"request_id", "00000000-0000-0000-0000-0000000000AA"},
                                {"mode_id", "interview"},
                                {"transcript_tail", ""},
                                {"speed_mode", "flash"},
                                {"client_session_id", "session-1"},
                                {"profile", "deep"},
                                {"context", ""},
                                {"evidence", QJsonObject{{"company", "Acme"}, {"live_search", "LIVE WEB SEARCH"}}}}));
}

void AnswerClientTest::structuredAnswerWithMetrics()
{
    ClientFixture f;
    // The second event carries a plain delta beside its prose; it must be passed over, or the text
    // would hold the same part twice. The text of the outcome is the streamed pieces joined:
    // "print(1)" and "Prints one." make "print(1)Prints one.".
    f.account.cloud.script(stream({
        {sse({{"model", "m-1"}, {"code_delta", "print(1)"}})},
        {sse({{"prose_delta", "Prints one."}, {"delta", "ignored"}})},
        {sse({{"done", true},
              {"input_tokens", 10},
              {"output_tokens", 20},
              {"t_first_token_ms", 30},
              {"latency_ms", 40},
              {"coding_payload", QJsonObject{{"language", "Python"}, {"code", "print(1)"}, {"prose", "Prints one."}}},
              {"capabilities", QJsonArray{"final_equals_stream", "extra"}}})},
        {"[DONE]"},
    }));
    const auto outcome = f.run(f.client->complete(ClientFixture::request(), f.callbacks()));
    QVERIFY2(outcome, qPrintable(describe(outcome)));
    QCOMPARE(f.calls, (QStringList{"code:print(1)", "prose:Prints one."}));
    QCOMPARE(outcome->text, QStringLiteral("print(1)Prints one."));
    QCOMPARE(outcome->model, QStringLiteral("m-1"));
    QCOMPARE(outcome->inputTokens, 10);
    QCOMPARE(outcome->completeMs, 40);
    QVERIFY(outcome->finalEqualsStream);
    QVERIFY(outcome->codingPayload.has_value());
    // The payload said "Python"; the client lowers the case.
    QCOMPARE(outcome->codingPayload->language, QStringLiteral("python"));
    // A name first seen in the final event joins those the server advertised earlier.
    QVERIFY(f.capabilities->advertised().contains(QStringLiteral("extra")));
}

// Each row scripts the replies and states four results: the attempt number sent with each post,
// the sleeps in virtual milliseconds, the callbacks in order and the outcome as describe() writes
// it.
void AnswerClientTest::attemptsRetriesAndErrors_data()
{
    QTest::addColumn<QList<ScriptedReply>>("replies");
    QTest::addColumn<QStringList>("attempts");
    QTest::addColumn<QList<qint64>>("waits");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("outcome");

    const ScriptedReply answer = stream({{sse({{"delta", "Fine"}})}, {sse({{"done", true}})}, {"[DONE]"}});
    const QString ok = QStringLiteral("ok:Fine");
    const auto conflict = [](QByteArray after) { return status(409, {}, {{"Retry-After", after}}); };

    // Retry-After is read in seconds, trimmed and capped at three: "10" gives 3000 ms and " 2 "
    // gives 2000 ms.
    QTest::newRow("busy twice, then the answer")
        << QList<ScriptedReply>{conflict("10"), conflict(" 2 "), answer} << QStringList{"1", "2", "3"}
        << QList<qint64>{3000, 2000} << QStringList{"reset", "reset", "delta:Fine"} << ok;
    // Zero and a negative number both become the least wait of 1000 ms. The third refusal ends the
    // request, so its header leads to no wait.
    QTest::newRow("busy three times") << QList<ScriptedReply>{conflict("0"), conflict("-1"), conflict("soon")}
                                      << QStringList{"1", "2", "3"} << QList<qint64>{1000, 1000}
                                      << QStringList{"reset", "reset"} << QStringLiteral("cloud2:HTTP 409");
    // A transient failure is repeated once, after 300 ms; the second one in a row is reported.
    // Without a body the status itself becomes the message.
    QTest::newRow("bad gateway twice") << QList<ScriptedReply>{status(502), status(502)} << QStringList{"1", "2"}
                                       << QList<qint64>{300} << QStringList{"reset"}
                                       << QStringLiteral("cloud2:HTTP 502");
    QTest::newRow("gateway time-out, then the answer")
        << QList<ScriptedReply>{status(504), answer} << QStringList{"1", "2"} << QList<qint64>{300}
        << QStringList{"reset", "delta:Fine"} << ok;
    // The two kinds of repeat are counted apart: 502 takes the single transient one, and the 409
    // after it is still waited out.
    QTest::newRow("busy does not use up the transient repeat")
        << QList<ScriptedReply>{status(502), conflict("1"), answer} << QStringList{"1", "2", "3"}
        << QList<qint64>{300, 1000} << QStringList{"reset", "reset", "delta:Fine"} << ok;
    // This row and the next two are not repeated. They also cover three places for the message: a
    // plain "detail", a "message" beside the error, and a "message" inside "detail".
    QTest::newRow("quota") << QList<ScriptedReply>{status(429, R"({"detail":"Daily limit reached"})")}
                           << QStringList{"1"} << QList<qint64>{} << QStringList{}
                           << QStringLiteral("cloud0:Daily limit reached");
    QTest::newRow("no provider") << QList<ScriptedReply>{status(
                                        503, R"({"error":"provider_unavailable","message":"No model"})")}
                                 << QStringList{"1"} << QList<qint64>{} << QStringList{}
                                 << QStringLiteral("cloud5:No model");
    QTest::newRow("server error") << QList<ScriptedReply>{status(500, R"({"detail":{"message":"Boom"}})")}
                                  << QStringList{"1"} << QList<qint64>{} << QStringList{}
                                  << QStringLiteral("cloud2:Boom");
    // Once text has been handed out nothing is sent again: no reset, one post, and the partial
    // answer stays. A cut connection and an early but orderly end, as in the next row, come out
    // alike.
    QTest::newRow("stream dropped after text")
        << QList<ScriptedReply>{stream({{sse({{"delta", "Half"}})}}, 1)} << QStringList{"1"} << QList<qint64>{}
        << QStringList{"delta:Half"} << "cloud4:" + interrupted;
    QTest::newRow("stream ended after text without final event")
        << QList<ScriptedReply>{stream({{sse({{"delta", "Half"}})}})} << QStringList{"1"} << QList<qint64>{}
        << QStringList{"delta:Half"} << "cloud4:" + interrupted;
    // With neither text nor a final event the stream counts as a transient failure, so it gets the
    // one repeat.
    QTest::newRow("empty stream, then the answer")
        << QList<ScriptedReply>{stream({{": nothing"}}), answer} << QStringList{"1", "2"} << QList<qint64>{300}
        << QStringList{"reset", "delta:Fine"} << ok;
    // An error in the final event is dropped if text came before it, and the request succeeds with
    // "Half". The next row has no text to fall back on and fails, with the client's own message as
    // the event brought none.
    QTest::newRow("provider failure after text keeps the answer")
        << QList<ScriptedReply>{stream({{sse({{"delta", "Half"}})},
                                        {sse({{"done", true}, {"error", "upstream"}, {"message", "Overloaded"}})},
                                        {"[DONE]"}})}
        << QStringList{"1"} << QList<qint64>{} << QStringList{"delta:Half"} << QStringLiteral("ok:Half");
    QTest::newRow("provider failure before text")
        << QList<ScriptedReply>{stream({{sse({{"done", true}, {"error", true}})}, {"[DONE]"}})} << QStringList{"1"}
        << QList<qint64>{} << QStringList{}
        << QStringLiteral("cloud5:No AI provider is currently available. Please try again shortly.");
    // The final text counts as the answer even beside an error. It reaches the caller through the
    // outcome, not through a delta, so the list of calls stays empty.
    QTest::newRow("provider failure with a final text and nothing streamed")
        << QList<ScriptedReply>{stream(
               {{sse({{"done", true}, {"error", "upstream"}, {"text_final", "Whole"}})}, {"[DONE]"}})}
        << QStringList{"1"} << QList<qint64>{} << QStringList{} << QStringLiteral("ok:Whole");
    // The connection closes before any byte of the answer: each attempt must still leave exactly once.
    const ScriptedReply closed{.method = "POST", .path = assistPath, .closeBeforeHead = true};
    QTest::newRow("closed before the head, then the answer")
        << QList<ScriptedReply>{closed, answer} << QStringList{"1", "2"} << QList<qint64>{300}
        << QStringList{"reset", "delta:Fine"} << ok;
    // The third attempt is the fallback that asks for the whole answer at once. It leaves without
    // a sleep, and its reset comes only once a usable answer is there. So three posts go with one
    // wait and one reset here, against two resets in fallbackAsksForTheWholeAnswer.
    QTest::newRow("closed before the head every time")
        << QList<ScriptedReply>{closed, closed, closed} << QStringList{"1", "2", "3"} << QList<qint64>{300}
        << QStringList{"reset"} << QStringLiteral("transport");
    QTest::newRow("a fallback answer that is not JSON")
        << QList<ScriptedReply>{closed, closed, status(200, "<html>busy</html>")} << QStringList{"1", "2", "3"}
        << QList<qint64>{300} << QStringList{"reset"}
        << QStringLiteral("other:illegal value"); // the parser's own error
    // Renewing the token happens inside the attempt: two posts carry the number 1, with no sleep
    // and no reset, and the outcome does not count as retried.
    QTest::newRow("refused token renewed within the attempt")
        << QList<ScriptedReply>{status(401, R"({"detail":"Token expired"})"), answer} << QStringList{"1", "1"}
        << QList<qint64>{} << QStringList{"delta:Fine"} << ok;
}

void AnswerClientTest::attemptsRetriesAndErrors()
{
    QFETCH(QList<ScriptedReply>, replies);
    QFETCH(QStringList, attempts);
    QFETCH(QList<qint64>, waits);
    QFETCH(QStringList, calls);
    QFETCH(QString, outcome);
    ClientFixture f;
    for (const ScriptedReply &reply : replies)
        f.account.cloud.script(reply);
    QList<qint64> seenWaits;
    const auto result = f.run(f.client->complete(ClientFixture::request(), f.callbacks()), &seenWaits);
    QCOMPARE(describe(result), outcome);
    QStringList seenAttempts;
    // Taken from the posts that arrived, so a request sent twice within one attempt shows up as a
    // repeated number.
    for (const RecordedRequest &post : f.posts())
        seenAttempts << QString::fromUtf8(post.header("x-quillet-attempt"));
    QCOMPARE(seenAttempts, attempts);
    QCOMPARE(seenWaits, waits);
    QCOMPARE(f.calls, calls);
    // Whether the outcome counts as retried follows the last attempt number, not the number of
    // posts: "1", "1" is not a retry.
    if (result) QCOMPARE(result->retried, attempts.last() != "1");
}

void AnswerClientTest::fallbackAsksForTheWholeAnswer()
{
    ClientFixture f;
    f.account.cloud.script({.method = "POST", .path = assistPath, .drop = true});
    f.account.cloud.script(stream({}, 0));
    QList<qint64> waits;
    const auto outcome = f.run(f.client->complete(ClientFixture::request(), f.callbacks()), &waits);
    QVERIFY2(outcome, qPrintable(describe(outcome)));
    const QString answer = devcloud::standInAnswer(QStringLiteral("How do you scale a queue?"));
    QCOMPARE(waits, QList<qint64>{300});
    QCOMPARE(f.calls, (QStringList{"reset", "reset", "delta:" + answer}));
    QCOMPARE(f.posts().size(), 3);
    QCOMPARE(f.posts()[2].header("x-quillet-attempt"), "3");
    QCOMPARE(f.posts()[2].json().toObject().value("stream"), QJsonValue(false));
    QCOMPARE(outcome->text, answer);
    QVERIFY(outcome->retried);
    // The whole answer arrives in one piece, so its first text and its end are the same moment.
    QCOMPARE(outcome->clientFirstTokenMs, outcome->clientCompleteMs);
}

void AnswerClientTest::singleResponseWithoutDeltaCallback()
{
    ClientFixture f;
    // With nobody to take pieces, the client asks for the whole answer from the start, as its
    // first attempt and not as a fallback.
    CloudAssistClient::Callbacks none;
    const auto outcome = f.run(f.client->complete(ClientFixture::request(), none));
    QVERIFY2(outcome, qPrintable(describe(outcome)));
    QCOMPARE(f.posts()[0].json().toObject().value("stream"), QJsonValue(false));
    QCOMPARE(f.posts()[0].header("x-quillet-attempt"), "1");
    QCOMPARE(outcome->text, devcloud::standInAnswer(QStringLiteral("How do you scale a queue?")));
    QVERIFY(!outcome->retried);
}

void AnswerClientTest::timeOutsAreTransportErrors_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::newRow("capability check") << QByteArray("GET") << QStringLiteral("/v1/assist/capabilities");
    QTest::newRow("whole answer") << QByteArray("POST") << assistPath;
}

void AnswerClientTest::timeOutsAreTransportErrors()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    ClientFixture f;
    f.client->setTransferTimeouts(150, 150);
    f.account.cloud.script({.method = method, .path = path, .delayMs = 5000});
    const auto outcome = f.run(f.client->complete(ClientFixture::request(), CloudAssistClient::Callbacks()));
    QCOMPARE(describe(outcome), QStringLiteral("transport"));
    // Shown to the user, unlike a cancellation.
    QVERIFY(AssistErrorPolicy::userFacingMessage(outcome.error()).has_value());
}

void AnswerClientTest::newerRequestCancelsTheOlder()
{
    ClientFixture f;
    // The second event is 5 seconds away, which keeps the older stream open while the newer
    // request starts.
    f.account.cloud.script(stream({{sse({{"delta", "Old"}})}, {sse({{"delta", " never"}}), 5000}}));
    auto first = f.client->complete(ClientFixture::request(), f.callbacks());
    // Waiting for the first piece makes sure that the stream is really running; otherwise the
    // cancellation could hit an earlier step.
    QTRY_COMPARE(f.calls, QStringList{"delta:Old"});
    auto second = f.client->complete(ClientFixture::request(QStringLiteral("Newer?")), f.callbacks());
    const auto newer = f.run(std::move(second));
    QVERIFY2(newer, qPrintable(describe(newer)));
    QCOMPARE(describe(f.run(std::move(first))), QStringLiteral("cancelled"));
    QVERIFY(!f.client->hasActiveStream());
    f.client->cancelActiveStream(); // nothing in flight: nothing happens
}

void AnswerClientTest::answerPastTheSizeLimitStops()
{
    ClientFixture f;
    const QString piece(100'000, u'x');
    QList<ScriptedEvent> events;
    // Thirty pieces of 100,000 characters make 3,000,000, which has to stay above the client's
    // limit for this test to mean anything.
    for (int i = 0; i < 30; ++i)
        events.append({sse({{"delta", piece}})});
    events.append({"[DONE]"});
    f.account.cloud.script(stream(events));
    const auto outcome = f.run(f.client->complete(ClientFixture::request(), f.callbacks()));
    QCOMPARE(describe(outcome), "cloud6:" + CloudAssistError::tooLong().text);
    // Every piece up to the limit was handed out, and nothing after it.
    QCOMPARE(f.calls.size(), int(AssistStreamReader::maxTextLength / piece.size()) + 1);
    QVERIFY(!AssistErrorPolicy::isCancellation(outcome.error()));
    QCOMPARE(AssistErrorPolicy::userFacingMessage(outcome.error()), CloudAssistError::tooLong().text);
}

// A fast stream of small events, all of it arrived at once, is handed out a piece at a time with the event
// loop running between the pieces: the window answers while a long answer is read.
void AnswerClientTest::longStreamLetsTheWindowRunBetweenPieces()
{
    ClientFixture f;
    QByteArray rest;
    for (int i = 0; i < 20'000; ++i)
        rest += "data: " + sse({{"delta", "tok "}}) + "\n\n"; // 24 bytes each
    // The second entry is sent as raw bytes, so 20,000 finished events, 480,000 bytes in all, go
    // out as a single write.
    f.account.cloud.script(stream({{sse({{"delta", "First"}})}, {rest, 0, true}, {"[DONE]"}}));
    // Stays at -1 until the timer set in the first callback fires.
    qsizetype handedOutWhenTheLoopRan = -1;
    CloudAssistClient::Callbacks callbacks = f.callbacks();
    callbacks.onDelta = [&](const QString &text) {
        f.calls << text;
        // Only the first piece sets the trap; the later ones are just counted.
        if (f.calls.size() > 1) return;
        QTest::qWait(300); // the rest of the stream arrives meanwhile
        // Queued while the client is still inside the callback, so it fires the next time the
        // client lets the event loop run, and notes how many pieces had been handed out by then. A
        // client that worked through everything in one go would give 20,001.
        QTimer::singleShot(0, [&] { handedOutWhenTheLoopRan = f.calls.size(); });
    };
    const auto outcome = f.run(f.client->complete(ClientFixture::request(), callbacks));
    QVERIFY2(outcome, qPrintable(describe(outcome)));
    QCOMPARE(f.calls.size(), 20'001);
    QTRY_VERIFY(handedOutWhenTheLoopRan > 0);
    QVERIFY2(handedOutWhenTheLoopRan < 5'000,
             qPrintable(QStringLiteral("%1 deltas before the loop ran").arg(handedOutWhenTheLoopRan)));
}

void AnswerClientTest::lineWithoutEndBreaksTheStream_data()
{
    QTest::addColumn<QList<ScriptedEvent>>("before");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("calls");
    const QString broken = QStringLiteral("The answer stream broke its format (a line without end).");
    // The same break gives two outcomes: a format error when nothing was shown, an interrupted
    // answer when some text was.
    QTest::newRow("before any text") << QList<ScriptedEvent>{} << "cloud1:" + broken << QStringList{};
    QTest::newRow("after some text") << QList<ScriptedEvent>{{sse({{"delta", "Started"}})}} << "cloud4:" + interrupted
                                     << QStringList{"delta:Started"};
}

void AnswerClientTest::lineWithoutEndBreaksTheStream()
{
    QFETCH(QList<ScriptedEvent>, before);
    QFETCH(QString, expected);
    QFETCH(QStringList, calls);
    ClientFixture f;
    // An event opened and never ended: 40 MB sent, far past the bound, and the stream would go on.
    QList<ScriptedEvent> events = before;
    // Raw bytes without a line end, so everything that follows belongs to one unfinished line.
    events.append({R"(data: {"delta":")", 0, true});
    for (int i = 0; i < 40; ++i)
        events.append({QByteArray(1024 * 1024, 'x'), 1, true});
    // Holds the connection open for another minute, longer than run() waits. The end of the stream
    // therefore cannot be what ends the request; the bound on the line has to.
    events.append({{}, 60'000, true});
    f.account.cloud.script(stream(events));
    const auto outcome = f.run(f.client->complete(ClientFixture::request(), f.callbacks()));
    QCOMPARE(describe(outcome), expected);
    QCOMPARE(f.calls, calls);
    QCOMPARE(f.posts().size(), 1); // a broken format is not repeated
}

void AnswerClientTest::networkGoneWhileStreaming()
{
    // The manager deletes its replies when it goes (the app quitting): the waiting stream must end then and
    // there, without touching the deleted reply (no event loop runs after a quit to resume it later).
    ClientFixture f;
    // A manager of its own, so that it can be destroyed in the middle of a request while the
    // fixture's, which the account uses, lives on.
    auto network = std::make_unique<QNetworkAccessManager>();
    CloudAssistClient client(*f.account.auth, *network, f.account.clock, *f.capabilities);
    f.account.cloud.script(stream({{sse({{"delta", "Started"}})}, {sse({{"delta", " never"}}), 60000}}));
    auto task = client.complete(ClientFixture::request(), f.callbacks());
    QTRY_COMPARE(f.calls, QStringList{"delta:Started"});
    network.reset();
    // No event loop runs between the two lines, so the task must have ended inside the destruction
    // of the manager.
    QVERIFY(task.isReady());
    QCOMPARE(describe(QCoro::waitFor(task)), QStringLiteral("cancelled"));
}

void AnswerClientTest::idleStreamTimesOut()
{
    ClientFixture f;
    f.account.cloud.script(stream({{sse({{"delta", "Started"}})}, {sse({{"delta", " late"}}), 60000}}));
    auto task = f.client->complete(ClientFixture::request(), f.callbacks());
    // The first piece must have arrived before the clock moves, so that the idle limit is counted
    // from it.
    QTRY_COMPARE(f.calls, QStringList{"delta:Started"});
    // Stops one millisecond short of the limit. The short real wait after it gives a task that
    // ended too early the chance to show it, and the last millisecond must then end the stream.
    f.account.clock.advance(CloudAssistClient::streamIdleTimeoutMs - 1);
    QTest::qWait(20);
    QVERIFY(!task.isReady());
    f.account.clock.advance(1);
    QTRY_VERIFY(task.isReady());
    QCOMPARE(describe(QCoro::waitFor(task)), "cloud4:" + interrupted);
}

void AnswerClientTest::slowStreamHitsTheTotalLimit()
{
    ClientFixture f;
    // Data keeps coming within the idle limit, but the whole answer takes too long.
    f.account.cloud.script(stream({{sse({{"delta", "a"}})},
                                   {sse({{"delta", "b"}}), 600},
                                   {sse({{"delta", "c"}}), 600},
                                   {sse({{"delta", "d"}}), 60000}}));
    auto task = f.client->complete(ClientFixture::request(), f.callbacks());
    QTRY_COMPARE(f.calls, QStringList{"delta:a"});
    f.account.clock.advance(80'000);
    // The next piece has to be in before the clock moves again, because it restarts the idle
    // limit. Two steps of 80,000 ms without it would add up to one long silence.
    QTRY_COMPARE(f.calls, (QStringList{"delta:a", "delta:b"}));
    f.account.clock.advance(80'000);
    QTRY_COMPARE(f.calls, (QStringList{"delta:a", "delta:b", "delta:c"}));
    // Takes off the 160,000 ms already passed and stops one millisecond before the total limit.
    // This step must itself stay below the idle limit, or that one would end the stream first,
    // with the same message.
    f.account.clock.advance(CloudAssistClient::streamTotalTimeoutMs - 160'000 - 1);
    QTest::qWait(20);
    QVERIFY(!task.isReady());
    f.account.clock.advance(1);
    QTRY_VERIFY(task.isReady());
    QCOMPARE(describe(QCoro::waitFor(task)), "cloud4:" + interrupted);
}

void AnswerClientTest::capabilityNegotiation_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("evidenceSent");
    QTest::newRow("advertised") << 200 << QByteArray(R"({"capabilities":["evidence"]})") << QString() << true;
    QTest::newRow("none") << 200 << QByteArray(R"({"capabilities":[]})") << QString() << false;
    // A server without this endpoint counts as one with no capabilities, and the request goes on.
    // A failing server or a malformed answer stops it instead; an object without the list is
    // malformed, an empty list is not.
    QTest::newRow("missing endpoint") << 404 << QByteArray() << QString() << false;
    QTest::newRow("method refused") << 405 << QByteArray() << QString() << false;
    QTest::newRow("failing") << 500 << QByteArray()
                             << QStringLiteral("cloud2:Could not negotiate Assist API capabilities.") << false;
    QTest::newRow("empty object") << 200 << QByteArray("{}")
                                  << QStringLiteral("cloud1:The Assist API returned invalid capabilities.") << false;
    QTest::newRow("array") << 200 << QByteArray("[]")
                           << QStringLiteral("cloud1:The Assist API returned invalid capabilities.") << false;
}

void AnswerClientTest::capabilityNegotiation()
{
    QFETCH(int, code);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    QFETCH(bool, evidenceSent);
    ClientFixture f;
    f.account.cloud.script({.method = "GET", .path = "/v1/assist/capabilities", .status = code, .body = body});
    AssistRequest request = ClientFixture::request();
    request.evidence = AssistEvidence{};
    request.evidence->role = QStringLiteral("Engineer");
    const auto result = f.run(f.client->complete(request, f.callbacks()));
    if (!outcome.isEmpty()) {
        QCOMPARE(describe(result), outcome);
        // A failed negotiation sends no question, and its result is not remembered: the next
        // request has to ask again.
        QVERIFY(f.posts().isEmpty());
        QVERIFY(f.capabilities->needsNegotiation(f.account.auth->baseURL()));
        return;
    }
    QVERIFY2(result, qPrintable(describe(result)));
    const QJsonObject sent = f.posts()[0].json().toObject();
    QCOMPARE(sent.contains("evidence"), evidenceSent);
    // Without the capability the evidence is not lost but moves into the context as text under a
    // heading.
    QCOMPARE(sent.value("context").toString(), evidenceSent ? QString() : QStringLiteral("Target role:\nEngineer"));
}

// A negotiated base address is not asked again, in this run or the next: names a final answer adds are
// used by the following request, and a capability endpoint that fails later holds up no answer.
void AnswerClientTest::capabilitiesKeptAcrossLaunches()
{
    ClientFixture f;
    // The missing endpoint settles the negotiation with no names, so the support for evidence
    // checked below can only come from the final event of the answer.
    f.account.cloud.script({.method = "GET", .path = "/v1/assist/capabilities", .status = 404});
    f.account.cloud.script(stream(
        {{sse({{"delta", "Fine"}})}, {sse({{"done", true}, {"capabilities", QJsonArray{"evidence"}}})}, {"[DONE]"}}));
    QVERIFY(f.run(f.client->complete(ClientFixture::request(), f.callbacks())));
    QVERIFY(f.capabilities->supportsEvidence());
    AssistRequest withEvidence = ClientFixture::request();
    withEvidence.evidence = AssistEvidence{};
    withEvidence.evidence->role = QStringLiteral("Engineer");
    QVERIFY(f.run(f.client->complete(withEvidence, f.callbacks())));
    QVERIFY(f.posts().last().json().toObject().contains("evidence"));

    // These are there to stay unused: a new negotiation would meet one of them and fail the
    // request.
    for (int i = 0; i < 3; ++i)
        f.account.cloud.script({.method = "GET", .path = "/v1/assist/capabilities", .status = 500});
    // A second object on the same stored defaults stands for the next launch of the app; it must
    // find what the first one saved.
    ServerCapabilities relaunched(*f.account.defaults);
    CloudAssistClient client(*f.account.auth, f.account.network, f.account.clock, relaunched);
    const auto outcome = f.run(client.complete(withEvidence, f.callbacks()));
    QVERIFY2(outcome, qPrintable(describe(outcome)));
    // Still the one request made before the relaunch.
    QCOMPARE(f.account.cloud.requests("GET", "/v1/assist/capabilities").size(), 1);
    QVERIFY(f.posts().last().json().toObject().contains("evidence"));
}

namespace {

// Live search against the stand-in's search services, with the user's keys in the fake secret store.
struct SearchFixture {
    AccountFixture account;
    // Built before the constructor below sets the base addresses, so the service has to read them
    // from the settings when it searches.
    LiveSearchService search{*account.settings, account.network};

    SearchFixture()
    {
        const QString base = account.cloud.baseUrl();
        account.settings->setWebSearchBaseURL(base + "/search/tavily");
        account.settings->setInstantAnswerBaseURL(base + "/search/duckduckgo");
        account.settings->setCodeSearchBaseURL(base + "/search/github");
    }

    QString fetch(const QString &query, bool web = true, bool git = true)
    {
        AssistMode mode;
        mode.id = QStringLiteral("coding");
        mode.webSearchEnabled = web;
        mode.gitSearchEnabled = git;
        return QCoro::waitFor(search.fetchContext(query, mode));
    }

    QList<RecordedRequest> searches() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : account.cloud.requests())
            if (request.path.startsWith("/search/")) found.append(request);
        return found;
    }
};

} // namespace

void AnswerClientTest::liveSearchFromBothServices()
{
    SearchFixture f;
    // The value comes first, the name it is stored under second.
    f.account.keychain->save(QStringLiteral("tv-key"), QStringLiteral("tavily_api_key"));
    f.account.keychain->save(QStringLiteral("gh-token"), QStringLiteral("github_token"));
    // The spaces around the word are deliberate: the web search gets the query as it is, the code
    // search gets it trimmed. That is why the expected web text has double spaces and the
    // repository name has none.
    const QString text = f.fetch(QStringLiteral(" kafka "));
    QCOMPARE(text,
             QStringLiteral(
                 "LIVE WEB SEARCH (use for facts; do not invent URLs):\n\n"
                 "[W1] Web result 1 for  kafka \nhttps://example.com/web/1\nWhat the web says about  kafka  (1).\n\n"
                 "[W2] Web result 2 for  kafka \nhttps://example.com/web/2\nWhat the web says about  kafka  (2).\n\n"
                 "LIVE GITHUB SEARCH (reference for code patterns):\n\n"
                 "[G1] quillet/kafka \u2014 src/example.cpp\nhttps://example.com/code/example.cpp\nexample.cpp"));
    const auto web = f.account.cloud.requests("POST", "/search/tavily/search");
    QCOMPARE(web.size(), 1);
    QCOMPARE(web[0].json().toObject(),
             (QJsonObject{{"api_key", "tv-key"}, {"query", " kafka "}, {"max_results", 5}, {"include_answer", false}}));
    const auto code = f.account.cloud.requests("GET", "/search/github/search/code");
    QCOMPARE(code.size(), 1);
    QCOMPARE(code[0].queryItem("q"), QStringLiteral("kafka"));
    QCOMPARE(code[0].queryItem("per_page"), QStringLiteral("5"));
    QCOMPARE(code[0].header("accept"), "application/vnd.github+json");
    QCOMPARE(code[0].header("user-agent"), "Quillet");
    QCOMPARE(code[0].header("authorization"), "Bearer gh-token");
    QCOMPARE(f.searches().size(), 2); // no instant answers, no repository search
}

void AnswerClientTest::liveSearchFallbacks()
{
    SearchFixture f;
    // Characters with a meaning of their own in an address: unescaped, "&" would end the
    // parameter, "#" would cut off the rest and "+" could arrive as a space.
    const QString query = QStringLiteral("C++ & Rust = fast #1");
    // No key: instant answers; the whole query arrives as "q".
    QList<SearchSnippet> web = QCoro::waitFor(f.search.searchWeb(query));
    QCOMPARE(web.size(), 2);
    QCOMPARE(web[0].title, query);
    QCOMPARE(web[1].title, "Related to " + query);
    const auto instant = f.account.cloud.requests("GET", "/search/duckduckgo/");
    QCOMPARE(instant.size(), 1);
    QCOMPARE(instant[0].queryItem("q"), query);
    QCOMPARE(instant[0].queryItem("format"), QStringLiteral("json"));
    QCOMPARE(instant[0].queryItem("no_redirect"), QStringLiteral("1"));
    QCOMPARE(instant[0].queryItem("no_html"), QStringLiteral("1"));

    // A refused key: instant answers again.
    f.account.keychain->save(QStringLiteral("bad"), QStringLiteral("tavily_api_key"));
    // The refusal is hidden from the caller: the same call goes on to the instant answers and
    // still returns two results.
    f.account.cloud.script({.method = "POST", .path = "/search/tavily/search", .status = 401});
    QCOMPARE(QCoro::waitFor(f.search.searchWeb(query)).size(), 2);
    QCOMPARE(f.account.cloud.requests("GET", "/search/duckduckgo/").size(), 2);

    // An empty result list is an answer: no instant answers.
    f.account.cloud.script(
        {.method = "POST", .path = "/search/tavily/search", .status = 200, .body = R"({"results":[]})"});
    QVERIFY(QCoro::waitFor(f.search.searchWeb(query)).isEmpty());
    QCOMPARE(f.account.cloud.requests("GET", "/search/duckduckgo/").size(), 2);

    // Code search refused: the repositories; without a description the snippet says what it is.
    f.account.cloud.script({.method = "GET", .path = "/search/github/search/code", .status = 403});
    f.account.cloud.script({.method = "GET",
                            .path = "/search/github/search/repositories",
                            .status = 200,
                            .body = R"({"items":[{"full_name":"a/b","html_url":"https://example.com/a/b"}]})"});
    const QList<SearchSnippet> git = QCoro::waitFor(f.search.searchGitHub(query));
    QCOMPARE(git.size(), 1);
    QCOMPARE(git[0].title, QStringLiteral("a/b"));
    QCOMPARE(git[0].snippet, QStringLiteral("GitHub repository"));
    const auto repositories = f.account.cloud.requests("GET", "/search/github/search/repositories");
    QCOMPARE(repositories[0].queryItem("q"), query);
    QCOMPARE(repositories[0].queryItem("sort"), QStringLiteral("stars"));
    // No GitHub token was saved in this test, so the header must be absent and not sent with an
    // empty token.
    QVERIFY(repositories[0].header("authorization").isEmpty());
}

void AnswerClientTest::liveSearchSendsNothingWhenOff()
{
    SearchFixture f;
    QCOMPARE(f.fetch(QStringLiteral("anything"), false, false), QString());
    // Code search is on here, so it is the blank query alone that must keep the service from
    // sending anything.
    QCOMPARE(f.fetch(QStringLiteral(" \n "), false, true), QString());
    QVERIFY(f.searches().isEmpty());
}

QTEST_GUILESS_MAIN(AnswerClientTest)
#include "tst_answer_client.moc"
