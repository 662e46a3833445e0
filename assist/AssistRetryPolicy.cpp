/*
 * Chooses the next step after a failed attempt and prepares the body for the single-response
 * fallback. shouldRetry keeps no state, so the caller must count transient and conflict repeats
 * separately and pass both in.
 */
#include "assist/AssistRetryPolicy.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace AssistRetryPolicy {

Action shouldRetry(const AssistFailure &failure, int attempt, int conflicts)
{
    using Kind = Action::Kind;
    // With attempt 0 this waits 300 ms; from 1 on it switches to the non-streamed request.
    const Action transient =
        attempt == 0 ? Action{Kind::retryAfterMilliseconds, 300} : Action{Kind::fallBackToNonStream};
    if (AssistErrorPolicy::isCancellation(failure)) return {Kind::giveUp};
    if (std::holds_alternative<AssistTransportError>(failure)) return transient;
    const auto *cloud = std::get_if<CloudAssistError>(&failure);
    if (!cloud) return {Kind::giveUp};
    switch (cloud->kind) {
    case CloudAssistError::Kind::http:
        if (cloud->status == 409) {
            if (conflicts > 1) return {Kind::giveUp};
            // A missing delay counts as 1, 0 or a negative one is raised to 1, and 30 is lowered
            // to 3.
            return {Kind::retryAfterSeconds, std::clamp(cloud->retryAfter.value_or(1), 1, 3)};
        }
        // Unlike a broken connection, a second gateway error gives up and does not fall back.
        if ((cloud->status == 502 || cloud->status == 504) && attempt == 0) return {Kind::retryAfterMilliseconds, 300};
        return {Kind::giveUp};
    case CloudAssistError::Kind::connection:
        return transient;
    default:
        return {Kind::giveUp};
    }
}

std::expected<QByteArray, QString> retargetPayloadForNonStream(const QByteArray &body)
{
    // Empty input would be a parse error, so it is returned before parsing.
    if (body.isEmpty()) return body;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return std::unexpected(error.errorString());
    if (!document.isObject()) return body;
    QJsonObject object = document.object();
    object.insert(QStringLiteral("stream"), false);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace AssistRetryPolicy
