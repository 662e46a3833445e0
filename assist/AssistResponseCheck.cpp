/*
 * Maps an HTTP status, body and Retry-After header to a typed error. The order of the tests
 * matters: success first, then 429, then the provider marker in the body, and last the general
 * HTTP error, the only one that carries the parsed delay.
 */
#include "assist/AssistResponseCheck.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace AssistResponseCheck {

std::optional<CloudAssistError> errorFor(int status, const QByteArray &body, const QByteArray &retryAfterHeader)
{
    if (status >= 200 && status <= 299) return std::nullopt;
    // Invalid JSON or a top-level array yields an empty object, so a gateway's HTML page with
    // status 502 ends up as "HTTP 502".
    const QJsonObject object = body.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(body).object();
    QString detail = QStringLiteral("HTTP ") + QString::number(status);
    const QJsonValue detailValue = object.value(QLatin1String("detail"));
    if (detailValue.isString())
        detail = detailValue.toString();
    else if (detailValue.isObject() && detailValue.toObject().value(QLatin1String("message")).isString())
        detail = detailValue.toObject().value(QLatin1String("message")).toString();
    if (status == 429) return CloudAssistError::quota(detail);
    const QJsonValue message = object.value(QLatin1String("message"));
    if (object.value(QLatin1String("error")) == QJsonValue(QStringLiteral("provider_unavailable")) &&
        message.isString())
        return CloudAssistError::provider(message.toString());
    return CloudAssistError::http(status, detail, retryAfterSeconds(retryAfterHeader));
}

std::optional<int> retryAfterSeconds(const QByteArray &header)
{
    QByteArray text = header;
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    qsizetype digits = (text.startsWith('+') || text.startsWith('-')) ? 1 : 0;
    if (digits == text.size()) return std::nullopt;
    // The check rejects dates and fractions, and a lone sign was refused above. toInt still has to
    // report overflow: "3000000000" passes the digits but not the conversion. "-5" is accepted as
    // a negative number.
    for (qsizetype i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok) return std::nullopt;
    return seconds;
}

} // namespace AssistResponseCheck
