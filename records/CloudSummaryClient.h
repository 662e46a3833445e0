#pragma once

#include "support/CancelToken.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <expected>
#include <optional>

class AuthService;
struct HttpResult;

// A summary service failure; its description is what the user sees.
struct SummaryError {
    // server: the service refused (its "detail", or a fixed text); account: no usable token; transport:
    // no answer came (no connection, time-out, cancelled); decoding: the answer did not have its shape.
    enum class Kind { server, account, transport, decoding } kind = Kind::server;
    QString text;

    QString description() const { return text; }
    bool operator==(const SummaryError &) const = default;
};

// The answer of the whole-meeting summary call.
struct SummaryResult {
    QString summary;
    QStringList actionItems;
    QStringList keyDecisions;
    QStringList topics;
    QString model;
    qint64 latencyMs = 0;
    std::optional<QString> summaryId;

    // Strict: every member but "summary_id" is required with its JSON type; unknown members are ignored.
    static std::expected<SummaryResult, SummaryError> fromJson(const QJsonObject &json);
};

// The client of the cloud summary service: the rolling notes of a live meeting and the summary of a whole
// one, both with the signed-in account's token. Keeps nothing between calls and never retries; a refused
// token (401) is reported like any other status. Main thread only.
class CloudSummaryClient {
public:
    static constexpr int liveNotesTimeoutMs = 45'000;
    static constexpr int summaryTimeoutMs = 120'000;
    static constexpr int maxTranscriptCharacters = 12'000; // notes requests: the newest part of the batch
    static constexpr int maxPreviousNotes = 40;
    static constexpr int maxContextCharacters = 200;
    static constexpr int maxSummaryNotes = 300;

    explicit CloudSummaryClient(AuthService &auth);

    // The new notes the service wrote for `transcript` (new lines joined by line feeds), in its order.
    QCoro::Task<std::expected<QStringList, SummaryError>>
    liveNotes(QString transcript, QStringList previousNotes, std::optional<QString> context, CancelToken token = {});
    // The caller cuts `transcript` and `conversation`; they are sent whole.
    QCoro::Task<std::expected<SummaryResult, SummaryError>>
    generate(QString transcript, std::optional<QString> conversation, QStringList notes, CancelToken token = {});

    // The request bodies, as sent.
    static QJsonObject liveNotesBody(const QString &transcript, const QStringList &previousNotes,
                                     const std::optional<QString> &context);
    static QJsonObject summaryBody(const QString &transcript, const std::optional<QString> &conversation,
                                   const QStringList &notes);
    // A finished exchange that is not a 2xx HTTP answer, as its error; none for a 2xx answer.
    static std::optional<SummaryError> checkAnswer(const HttpResult &answer);

private:
    QCoro::Task<std::expected<QJsonObject, SummaryError>> post(QString path, QJsonObject body, int timeoutMs,
                                                               CancelToken token);

    AuthService &m_auth;
};
