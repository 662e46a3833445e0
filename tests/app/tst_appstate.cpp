#include "AccountFixture.h"
#include "AppStateServices.h"

#include "account/UsageSessionReporter.h"
#include "app/AnswerWatchdog.h"
#include "app/AppState.h"
#include "app/StreamingTextBuffer.h"
#include "assist/CloudAssistClient.h"
#include "assist/LiveSearchService.h"
#include "assist/ServerCapabilities.h"
#include "settings/ModeStore.h"
#include "support/VirtualClock.h"

namespace {

// The central state over a signed-in account and the stand-in answer service.
struct AnswerFixture : AccountFixture {
    AppStateServices appServices{*this};
    AppState state{appServices.services};

    void ask(const QString &question)
    {
        state.setInput(question);
        state.submitTypedQuestion();
    }
};

QList<devcloud::RecordedRequest> recordedOf(const AccountFixture &f, const char *method, const QString &path)
{
    return f.cloud.requests(method, path);
}

QStringList roles(const AppState &state)
{
    QStringList list;
    for (const ChatMessage &message : state.messages())
        list << (message.role == ChatMessage::Role::user ? "you: " : "assistant: ") + message.text.left(24);
    return list;
}

} // namespace

#include <QTest>

class AppStateTest : public QObject {
    Q_OBJECT
private slots:
    void watchdogWindows_data();
    void watchdogWindows();
    void staleLoading();
    void deltasFlushTogether();
    void deltasForAMissingEntryStayPending();

    void typedQuestionStreamsAnAnswer();
    void signedOutQuestionIsRefused();
    void failedAnswerShowsAnErrorEntry();
    void stalledAnswerTimesOut();
    void answerLabels();
};

void AppStateTest::watchdogWindows_data()
{
    QTest::addColumn<qint64>("idleMs");
    QTest::addColumn<qint64>("totalMs");
    QTest::addColumn<bool>("firstDelta");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("waiting 89.9 s") << qint64(89'900) << qint64(89'900) << false << false;
    QTest::newRow("waiting 90 s") << qint64(90'000) << qint64(90'000) << false << true;
    QTest::newRow("stalled 29 s after text") << qint64(29'000) << qint64(60'000) << true << false;
    QTest::newRow("stalled 30 s after text") << qint64(30'000) << qint64(60'000) << true << true;
    QTest::newRow("streaming at 150 s") << qint64(1'000) << qint64(150'000) << true << true;
    QTest::newRow("streaming at 149 s") << qint64(1'000) << qint64(149'000) << true << false;
}

void AppStateTest::watchdogWindows()
{
    QFETCH(qint64, idleMs);
    QFETCH(qint64, totalMs);
    QFETCH(bool, firstDelta);
    QFETCH(bool, cancel);
    QCOMPARE(AnswerWatchdog::shouldCancel(idleMs, totalMs, firstDelta), cancel);
}

void AppStateTest::staleLoading()
{
    QVERIFY(!AnswerWatchdog::isStale(180'000));
    QVERIFY(AnswerWatchdog::isStale(181'000));
}

void AppStateTest::deltasFlushTogether()
{
    VirtualClock clock;
    const QUuid id = QUuid::createUuid();
    QStringList updates;
    StreamingTextBuffer buffer(clock, [&](const QUuid &target, const QString &text) {
        if (target != id) return false;
        updates << text;
        return true;
    });
    for (int i = 0; i < 10; ++i) {
        buffer.append(QString::number(i), id);
        clock.advance(5);
    }
    QVERIFY(updates.isEmpty());
    clock.advance(49);
    QVERIFY(updates.isEmpty());
    clock.advance(1); // 100 ms after the first delta
    QCOMPARE(updates, QStringList{"0123456789"});
    buffer.append("x", id);
    buffer.clear();
    clock.advance(1000);
    QCOMPARE(updates.size(), 1);
}

void AppStateTest::deltasForAMissingEntryStayPending()
{
    VirtualClock clock;
    const QUuid known = QUuid::createUuid();
    QString entry;
    StreamingTextBuffer buffer(clock, [&](const QUuid &target, const QString &text) {
        if (target != known) return false;
        entry += text;
        return true;
    });
    buffer.append("lost? ", QUuid::createUuid());
    clock.advance(StreamingTextBuffer::flushDelayMs);
    QCOMPARE(buffer.pending(), "lost? ");
    buffer.append("no.", known);
    clock.advance(StreamingTextBuffer::flushDelayMs);
    QCOMPARE(entry, "lost? no.");
    QVERIFY(buffer.pending().isEmpty());
}

void AppStateTest::typedQuestionStreamsAnAnswer()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    f.cloud.clearRequests();
    f.ask("  What is React?  ");
    QVERIFY(f.state.input().isEmpty());
    QVERIFY(f.state.isLoading());
    // Deltas reach the chat entry in 100 ms flushes of the (virtual) clock.
    for (int i = 0; i < 200 && f.state.isLoading(); ++i) {
        f.clock.advance(StreamingTextBuffer::flushDelayMs);
        QTest::qWait(5);
    }
    QVERIFY(!f.state.isLoading());
    QCOMPARE(f.state.messageCount(), 2);
    QCOMPARE(f.state.messages().first().text, "What is React?");
    const ChatMessage &answer = f.state.messages().last();
    QVERIFY(answer.text.contains("React"));
    QVERIFY(answer.modelLabel->startsWith("Cloud · "));
    QCOMPARE(f.state.status(), "Ready — Quillet Cloud");
    const auto sent = recordedOf(f, "POST", "/v1/assist");
    QCOMPARE(sent.size(), 1);
    const QJsonObject body = sent.first().json().toObject();
    QCOMPARE(body.value("message").toString(), "What is React?");
    QCOMPARE(body.value("client_session_id").toString(), f.state.assistClientSessionID());

    // Asking the same question again replaces its answer instead of adding a second exchange.
    f.ask("What is React?");
    for (int i = 0; i < 200 && f.state.isLoading(); ++i) {
        f.clock.advance(StreamingTextBuffer::flushDelayMs);
        QTest::qWait(5);
    }
    QCOMPARE(f.state.messageCount(), 2);
}

void AppStateTest::signedOutQuestionIsRefused()
{
    AnswerFixture f;
    f.ask("Hello?");
    QCOMPARE(f.state.status(), "Sign in to Quillet Cloud (Settings → Account → Sign in with browser).");
    QCOMPARE(f.state.messageCount(), 0);
    QCOMPARE(f.state.input(), "Hello?"); // kept for after signing in
}

void AppStateTest::failedAnswerShowsAnErrorEntry()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    for (int i = 0; i < 3; ++i) // the client repeats a 502 once; script enough
        f.cloud.script(
            {.method = "POST", .path = "/v1/assist", .status = 500, .body = R"({"detail":"Model overloaded"})"});
    f.ask("Why?");
    QTRY_VERIFY(!f.state.isLoading());
    // A server failure is told in the fixed sentence; only a model provider's own text is passed on.
    const QString sentence = "Something went wrong while getting your answer. Please try again.";
    QCOMPARE(f.state.messageCount(), 2);
    QCOMPARE(f.state.messages().last().text, "Error: " + sentence);
    QCOMPARE(f.state.status(), sentence);
}

void AppStateTest::stalledAnswerTimesOut()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    f.cloud.script({.method = "POST", .path = "/v1/assist", .delayMs = 60'000});
    f.ask("Anyone there?");
    QVERIFY(f.state.isLoading());
    for (int i = 0; i < 45 && f.state.isLoading(); ++i) {
        f.clock.advance(AnswerWatchdog::pollIntervalMs);
        QTest::qWait(1);
    }
    QVERIFY(!f.state.isLoading());
    QCOMPARE(f.state.status(), "Answer timed out — please ask again.");
    QCOMPARE(roles(f.state), QStringList{"you: Anyone there?"}); // the empty placeholder is gone
}

void AppStateTest::answerLabels()
{
    AssistResult result;
    QCOMPARE(AppState::cloudTimingLabel(result), QString());
    QCOMPARE(AppState::promptLayerLabel(result), QString());
    result.cached = true;
    result.retried = true;
    result.validationFlags = QMap<QString, bool>{{"coding_retry", true}, {"coding_fallback", true}};
    result.flyRegion = QStringLiteral("fra");
    QCOMPARE(AppState::cloudTimingLabel(result),
             QString::fromUtf8(" · cached · retried · srv-retry · fallback · fly-fra"));
    result.promptTier = QStringLiteral("t2");
    result.promptStyle = QStringLiteral("definition");
    QCOMPARE(AppState::promptLayerLabel(result), QString::fromUtf8(" · t2/def"));
}

QTEST_GUILESS_MAIN(AppStateTest)
#include "tst_appstate.moc"
