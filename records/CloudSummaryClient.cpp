#include "records/CloudSummaryClient.h"

#include "account/AuthService.h"
#include "support/Http.h"
#include "support/JsonCoding.h"
#include "support/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

const QString notesPath = QStringLiteral("v1/summary/notes");
const QString summaryPath = QStringLiteral("v1/summary");

SummaryError decodingError(const QString &what)
{
    return {SummaryError::Kind::decoding,
            QStringLiteral("The summary service's answer could not be read (") + what + QStringLiteral(").")};
}

std::expected<QString, SummaryError> requiredString(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString()) return std::unexpected(decodingError(key));
    return value.toString();
}

std::expected<QStringList, SummaryError> requiredStrings(const QJsonObject &json, const QString &key)
{
    const std::optional<QStringList> list = JsonCoding::stringArray(json.value(key));
    if (!list) return std::unexpected(decodingError(key));
    return *list;
}

QStringList lastEntries(const QStringList &list, int count)
{
    return list.size() > count ? list.mid(list.size() - count) : list;
}

} // namespace

std::expected<SummaryResult, SummaryError> SummaryResult::fromJson(const QJsonObject &json)
{
    SummaryResult result;
    const auto summary = requiredString(json, QStringLiteral("summary"));
    if (!summary) return std::unexpected(summary.error());
    const auto actions = requiredStrings(json, QStringLiteral("action_items"));
    if (!actions) return std::unexpected(actions.error());
    const auto decisions = requiredStrings(json, QStringLiteral("key_decisions"));
    if (!decisions) return std::unexpected(decisions.error());
    const auto topics = requiredStrings(json, QStringLiteral("topics"));
    if (!topics) return std::unexpected(topics.error());
    const auto model = requiredString(json, QStringLiteral("model"));
    if (!model) return std::unexpected(model.error());
    // A whole number only: 12.5 is not a count of milliseconds.
    const QJsonValue latency = json.value(QStringLiteral("latency_ms"));
    if (!latency.isDouble() || double(latency.toInteger()) != latency.toDouble())
        return std::unexpected(decodingError(QStringLiteral("latency_ms")));
    const QJsonValue summaryId = json.value(QStringLiteral("summary_id"));
    if (!JsonCoding::isAbsent(summaryId) && !summaryId.isString())
        return std::unexpected(decodingError(QStringLiteral("summary_id")));

    result.summary = *summary;
    result.actionItems = *actions;
    result.keyDecisions = *decisions;
    result.topics = *topics;
    result.model = *model;
    result.latencyMs = latency.toInteger();
    if (summaryId.isString()) result.summaryId = summaryId.toString();
    return result;
}

CloudSummaryClient::CloudSummaryClient(AuthService &auth)
    : m_auth(auth)
{
}

QJsonObject CloudSummaryClient::liveNotesBody(const QString &transcript, const QStringList &previousNotes,
                                              const std::optional<QString> &context)
{
    QJsonObject body{
        {QStringLiteral("transcript"), Text::graphemeSuffix(transcript, maxTranscriptCharacters)},
        {QStringLiteral("previous_notes"), QJsonArray::fromStringList(lastEntries(previousNotes, maxPreviousNotes))}};
    if (context && !context->isEmpty())
        body.insert(QStringLiteral("context"), Text::graphemePrefix(*context, maxContextCharacters));
    return body;
}

QJsonObject CloudSummaryClient::summaryBody(const QString &transcript, const std::optional<QString> &conversation,
                                            const QStringList &notes)
{
    QJsonObject body{{QStringLiteral("transcript"), transcript}, {QStringLiteral("save"), true}};
    if (conversation && !conversation->isEmpty()) body.insert(QStringLiteral("conversation"), *conversation);
    if (!notes.isEmpty())
        body.insert(QStringLiteral("notes"), QJsonArray::fromStringList(lastEntries(notes, maxSummaryNotes)));
    return body;
}

std::optional<SummaryError> CloudSummaryClient::checkAnswer(const HttpResult &answer)
{
    if (!answer.isHttp())
        return SummaryError{SummaryError::Kind::transport, answer.errorText.isEmpty()
                                                               ? QStringLiteral("The summary service did not answer.")
                                                               : answer.errorText};
    if (answer.isSuccess()) return std::nullopt;
    const QJsonValue detail = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("detail"));
    return SummaryError{SummaryError::Kind::server,
                        detail.isString() ? detail.toString() : QStringLiteral("Summary request failed")};
}

QCoro::Task<std::expected<QStringList, SummaryError>> CloudSummaryClient::liveNotes(QString transcript,
                                                                                    QStringList previousNotes,
                                                                                    std::optional<QString> context,
                                                                                    CancelToken token)
{
    const QJsonObject body = liveNotesBody(transcript, previousNotes, context);
    const auto answer = co_await post(notesPath, body, liveNotesTimeoutMs, token);
    if (!answer) co_return std::unexpected(answer.error());
    const auto notes = requiredStrings(*answer, QStringLiteral("notes"));
    if (!notes) co_return std::unexpected(notes.error());
    co_return *notes;
}

QCoro::Task<std::expected<SummaryResult, SummaryError>>
CloudSummaryClient::generate(QString transcript, std::optional<QString> conversation, QStringList notes,
                             CancelToken token)
{
    const QJsonObject body = summaryBody(transcript, conversation, notes);
    const auto answer = co_await post(summaryPath, body, summaryTimeoutMs, token);
    if (!answer) co_return std::unexpected(answer.error());
    co_return SummaryResult::fromJson(*answer);
}

QCoro::Task<std::expected<QJsonObject, SummaryError>> CloudSummaryClient::post(QString path, QJsonObject body,
                                                                               int timeoutMs, CancelToken token)
{
    // The client may be gone before the answer: keep only the service, and watch it.
    QPointer<AuthService> auth(&m_auth);
    QNetworkRequest http = Http::jsonRequest(Http::join(auth->baseURL(), path), timeoutMs);
    // The bearer token never travels in the clear to another machine.
    if (!Http::allowsCredentials(http.url()))
        co_return std::unexpected(
            SummaryError{SummaryError::Kind::account, QStringLiteral("The Quillet Cloud address must use https.")});
    const auto accessToken = co_await auth->validAccessToken();
    if (!auth)
        co_return std::unexpected(SummaryError{SummaryError::Kind::transport, QStringLiteral("Operation canceled")});
    if (!accessToken)
        co_return std::unexpected(SummaryError{SummaryError::Kind::account, accessToken.error().description()});
    if (token.isCancelled())
        co_return std::unexpected(SummaryError{SummaryError::Kind::transport, QStringLiteral("Operation canceled")});
    http.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact); // named: see GCC 12 and co_await
    const HttpResult answer = co_await Http::send(auth->network(), http, "POST", payload, token);
    if (auto error = checkAnswer(answer)) co_return std::unexpected(*error);
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    if (!document.isObject()) co_return std::unexpected(decodingError(QStringLiteral("not a JSON object")));
    co_return document.object();
}
