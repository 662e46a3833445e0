#include "AccountFixture.h"

#include "records/CloudSummaryClient.h"
#include "support/Http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <QCoroTask>

using devcloud::ScriptedReply;

// Test tables keep their cells as QVariant, so both types are made known to the meta-type system
// before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(ScriptedReply)
Q_DECLARE_METATYPE(SummaryError::Kind)

namespace {

// The same constants serve for scripting a reply and for looking up recorded requests, so the two
// cannot drift apart.
const QString notesPath = QStringLiteral("/v1/summary/notes");
const QString summaryPath = QStringLiteral("/v1/summary");

// Counting starts at 1 and the oldest note comes first: numbered(3) is "note 1", "note 2", "note
// 3", and zero gives an empty list. The limit tests rely on that order to see which end was cut.
QStringList numbered(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("note %1").arg(i);
    return list;
}

// The client against the signed-in stand-in.
struct SummaryFixture {
    // The account must stay declared before the client: members are built in order, and the
    // client's initialiser dereferences account.auth. On destruction the client then goes first.
    AccountFixture account;
    CloudSummaryClient client{*account.auth};

    SummaryFixture()
    {
        // A constructor cannot fail a test through QVERIFY, which would merely return from the
        // constructor and let the test run on signed out, so a failed sign-in aborts the whole
        // run.
        if (!account.signIn()) qFatal("sign-in against the stand-in failed");
        // Without this, requests recorded during sign-in would still be there when a test reads
        // the record.
        account.cloud.clearRequests();
    }
    QList<devcloud::RecordedRequest> posts(const QString &path) const { return account.cloud.requests("POST", path); }
};

} // namespace

// Qt Test runs the private slots in the order declared; a slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once for each row.
class SummaryClientTest : public QObject {
    Q_OBJECT
private slots:
    void liveNotesBody_data();
    void liveNotesBody();
    void summaryBody();
    void summaryDecoding_data();
    void summaryDecoding();
    void liveNotesAgainstTheService();
    void summaryAgainstTheService();
    void failures_data();
    void failures();
    void tokenNeverLeavesInTheClear();
};

// Each row gives three inputs and what the body must hold for them. An undefined sentContext means
// that the member must be missing altogether.
void SummaryClientTest::liveNotesBody_data()
{
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QStringList>("previousNotes");
    QTest::addColumn<std::optional<QString>>("context");
    QTest::addColumn<QString>("sentTranscript");
    QTest::addColumn<QStringList>("sentNotes");
    QTest::addColumn<QJsonValue>("sentContext");
    // 11,999 times x and one y make 12,000 characters. With an a in front there are 12,001, and
    // the expected text has lost the a and kept the y, so the cut is made at the beginning.
    const QString x12000 = QString(11'999, u'x') + u'y';
    QTest::newRow("12 001 characters lose the first") << u'a' + x12000 << QStringList() << std::optional<QString>()
                                                      << x12000 << QStringList() << QJsonValue(QJsonValue::Undefined);
    // Both limits are met exactly here, 12,000 characters and 40 notes, so nothing is cut. The
    // context is present but empty, and must be left out just like one that was not given.
    QTest::newRow("12 000 characters whole") << x12000 << numbered(40) << std::optional<QString>(QString()) << x12000
                                             << numbered(40) << QJsonValue(QJsonValue::Undefined);
    // Dropping the first of 41 notes leaves "note 2" to "note 41", so the newest 40 are sent.
    QTest::newRow("41 notes lose the oldest") << "t" << numbered(41) << std::optional<QString>("Interview") << "t"
                                              << numbered(41).mid(1) << QJsonValue("Interview");
    // Characters, not code units: a flag is one character of four code units.
    QString longContext;
    // 250 flags are 1,000 code units and the 200 expected ones are 800. A cut at 200 code units
    // would leave only 50 flags.
    for (int i = 0; i < 250; ++i)
        longContext += QString::fromUtf8("\U0001F1EB\U0001F1F7");
    QString first200;
    for (int i = 0; i < 200; ++i)
        first200 += QString::fromUtf8("\U0001F1EB\U0001F1F7");
    QTest::newRow("context of 250 characters")
        << "t" << QStringList() << std::optional<QString>(longContext) << "t" << QStringList() << QJsonValue(first200);
}

void SummaryClientTest::liveNotesBody()
{
    QFETCH(QString, transcript);
    QFETCH(QStringList, previousNotes);
    QFETCH(std::optional<QString>, context);
    QFETCH(QString, sentTranscript);
    QFETCH(QStringList, sentNotes);
    QFETCH(QJsonValue, sentContext);
    const QJsonObject body = CloudSummaryClient::liveNotesBody(transcript, previousNotes, context);
    QCOMPARE(body.value("transcript").toString(), sentTranscript);
    QVERIFY(body.value("previous_notes").isArray()); // an empty list is sent as []
    QCOMPARE(body.value("previous_notes").toVariant().toStringList(), sentNotes);
    // Asking a QJsonObject for a missing member yields an undefined value, so this comparison also
    // checks absence; a context sent as null would fail it.
    QCOMPARE(body.value("context"), sentContext);
    // The size catches members the lines above do not ask for: transcript and previous_notes, plus
    // context if there is one.
    QCOMPARE(body.size(), sentContext.isUndefined() ? 2 : 3);
}

void SummaryClientTest::summaryBody()
{
    QJsonObject body = CloudSummaryClient::summaryBody("t", QString(), {});
    QCOMPARE(body, (QJsonObject{{"transcript", "t"}, {"save", true}})); // no empty conversation, no empty notes
    // One note over the limit of 300: "note 1" goes and "note 2" becomes the first. An absent
    // conversation is left out as an empty one is.
    body = CloudSummaryClient::summaryBody("t", std::nullopt, numbered(301));
    QCOMPARE(body.value("notes").toArray().size(), 300);
    QCOMPARE(body.value("notes").toArray().first().toString(), "note 2");
    QVERIFY(!body.contains("conversation"));
    body = CloudSummaryClient::summaryBody(QString(50'000, u'w'), QString("You: hi"), {"a"});
    QCOMPARE(body.value("transcript").toString().size(), 50'000); // the caller cuts; sent whole
    QCOMPARE(body.value("conversation").toString(), "You: hi");
}

void SummaryClientTest::summaryDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<std::optional<QString>>("summaryId");
    // These members are valid and shared by the first four rows, which add their own latency and
    // id. They lack the closing brace so that a row can append to them.
    const QByteArray fields = R"("summary":"S","action_items":["a"],"key_decisions":[],"topics":["t"],"model":"m")";
    QTest::newRow("no summary_id") << "{" + fields + R"(,"latency_ms":12,"extra":1})" << true
                                   << std::optional<QString>();
    QTest::newRow("null summary_id") << "{" + fields + R"(,"latency_ms":12,"summary_id":null})" << true
                                     << std::optional<QString>();
    QTest::newRow("summary_id") << "{" + fields + R"(,"latency_ms":12,"summary_id":"s-1"})" << true
                                << std::optional<QString>("s-1");
    // 12.5 is refused, not rounded to 12.
    QTest::newRow("fractional latency") << "{" + fields + R"(,"latency_ms":12.5})" << false << std::optional<QString>();
    QTest::newRow("missing model") << QByteArray(R"({"summary":"S","action_items":[],"key_decisions":[],)"
                                                 R"("topics":[],"latency_ms":1})")
                                   << false << std::optional<QString>();
    QTest::newRow("null list") << QByteArray(R"({"summary":"S","action_items":null,"key_decisions":[],)"
                                             R"("topics":[],"model":"m","latency_ms":1})")
                               << false << std::optional<QString>();
    // One element of the wrong type rejects the whole result; it is not skipped.
    QTest::newRow("number in a list") << QByteArray(R"({"summary":"S","action_items":[1],"key_decisions":[],)"
                                                    R"("topics":[],"model":"m","latency_ms":1})")
                                      << false << std::optional<QString>();
}

void SummaryClientTest::summaryDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    QFETCH(std::optional<QString>, summaryId);
    const auto result = SummaryResult::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(result.has_value(), decodes);
    // A failed result holds no value to read, so the row ends here once the kind of error is
    // checked.
    if (!result) {
        QCOMPARE(result.error().kind, SummaryError::Kind::decoding);
        return;
    }
    QCOMPARE(result->summaryId, summaryId);
    // The fixed values below suit each row that decodes, because those rows share the same members
    // and a latency of 12.
    QCOMPARE(result->latencyMs, 12);
    QCOMPARE(result->actionItems, QStringList{"a"});
    QCOMPARE(result->topics, QStringList{"t"});
}

void SummaryClientTest::liveNotesAgainstTheService()
{
    SummaryFixture f;
    // waitFor runs an event loop until the coroutine is done, which lets the network reply arrive
    // while the test still reads from top to bottom.
    const auto notes = QCoro::waitFor(
        f.client.liveNotes("We will send the deck\nWe decided on Friday\nBudget talk", {"earlier"}, "Interview"));
    // error() may be read only on a failure, so the message falls back to an empty string when
    // there is a result.
    QVERIFY2(notes.has_value(), qPrintable(notes ? QString() : notes.error().description()));
    QCOMPARE(*notes, (QStringList{"Action: We will send the deck", "Decision: We decided on Friday", "Budget talk"}));
    const auto posts = f.posts(notesPath);
    // The count is checked before first() is used, as first() on an empty list is not allowed.
    QCOMPARE(posts.size(), 1);
    QVERIFY(posts.first().header("authorization").startsWith("Bearer "));
    QCOMPARE(posts.first().header("content-type"), "application/json");
    QCOMPARE(posts.first().json().toObject().value("previous_notes").toArray(), QJsonArray{"earlier"});
    QCOMPARE(posts.first().json().toObject().value("context").toString(), "Interview");
}

void SummaryClientTest::summaryAgainstTheService()
{
    SummaryFixture f;
    // Two transcript lines give the 2 in the expected summary. The notes come back sorted by their
    // prefix, whatever its case, and without it: "Action: send it" becomes the action item "send
    // it", "decision: go" the decision "go".
    const auto summary =
        QCoro::waitFor(f.client.generate("a\nb", QString("You: hi"), {"Action: send it", "decision: go"}));
    QVERIFY2(summary.has_value(), qPrintable(summary ? QString() : summary.error().description()));
    QCOMPARE(summary->summary, "The meeting covered 2 transcript lines.");
    QCOMPARE(summary->actionItems, QStringList{"send it"});
    QCOMPARE(summary->keyDecisions, QStringList{"go"});
    QCOMPARE(summary->summaryId, "summary-1");
    const QJsonObject sent = f.posts(summaryPath).first().json().toObject();
    // generate takes no such argument, so the client itself adds the member.
    QCOMPARE(sent.value("save"), QJsonValue(true));
    QCOMPARE(sent.value("conversation").toString(), "You: hi");
}

void SummaryClientTest::failures_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<SummaryError::Kind>("kind");
    QTest::addColumn<QString>("description");
    // Builds a reply for the notes path alone; only the status and the body differ between the
    // rows that use it.
    const auto status = [](int code, QByteArray body) {
        return ScriptedReply{.method = "POST", .path = notesPath, .status = code, .body = std::move(body)};
    };
    QTest::newRow("500 with a detail") << status(500, R"({"detail":"Summary model overloaded"})")
                                       << SummaryError::Kind::server << "Summary model overloaded";
    // Only a detail that is text becomes the description. A list, like a body that is not JSON in
    // the next row, falls back to the general sentence.
    QTest::newRow("422 with a list") << status(422, R"({"detail":[{"loc":["transcript"]}]})")
                                     << SummaryError::Kind::server << "Summary request failed";
    QTest::newRow("502 with HTML") << status(502, "<html>Bad gateway</html>") << SummaryError::Kind::server
                                   << "Summary request failed";
    QTest::newRow("401 is not retried") << status(401, R"({"detail":"Token expired"})") << SummaryError::Kind::server
                                        << "Token expired";
    // A good status with a missing member is a decoding error, and the description names that
    // member in brackets.
    QTest::newRow("200 without notes") << status(200, "{}") << SummaryError::Kind::decoding
                                       << "The summary service's answer could not be read (notes).";
    // The empty description means that the exact wording is not compared for this row; the test
    // then asks only that there is some text.
    QTest::newRow("dropped connection") << ScriptedReply{.method = "POST", .path = notesPath, .drop = true}
                                        << SummaryError::Kind::transport << QString();
}

void SummaryClientTest::failures()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(SummaryError::Kind, kind);
    QFETCH(QString, description);
    SummaryFixture f;
    f.account.cloud.script(reply);
    const auto notes = QCoro::waitFor(f.client.liveNotes("line", {}, std::nullopt));
    QVERIFY(!notes);
    QCOMPARE(notes.error().kind, kind);
    if (!description.isEmpty()) QCOMPARE(notes.error().description(), description);
    QVERIFY(!notes.error().description().isEmpty());
    QCOMPARE(f.posts(notesPath).size(), 1); // sent once: nothing is repeated here
}

void SummaryClientTest::tokenNeverLeavesInTheClear()
{
    SummaryFixture f;
    // The address changes after sign-in, so the client already has an account to send with, and
    // the address alone must stop it.
    f.account.settings->setCloudBaseURL("http://cloud.example.org");
    QVERIFY(!Http::allowsCredentials(f.account.auth->baseURL()));
    const auto notes = QCoro::waitFor(f.client.liveNotes("line", {}, std::nullopt));
    QVERIFY(!notes);
    // Comparing the exact sentence tells this refusal from a network error, which would also give
    // no notes.
    QCOMPARE(notes.error().description(), "The Quillet Cloud address must use https.");
    const auto summary = QCoro::waitFor(f.client.generate("line", std::nullopt, {}));
    QVERIFY(!summary);
    QCOMPARE(summary.error().kind, SummaryError::Kind::account);
}

QTEST_GUILESS_MAIN(SummaryClientTest)
#include "tst_summary_client.moc"
