/*
 * Reads error answers from the account endpoints in three separate ways: as text to show, as a
 * short code for the log, and as the message for a superseded session. Each function parses the
 * body itself and copes with bodies that are not JSON or lack the expected fields.
 */
#include "account/CloudAccountApi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace CloudAccountApi {

QString errorText(int status, const QByteArray &body)
{
    // Stays empty when nothing readable is found, which leads to the status fallback at the end.
    // JSON without a usable "detail" is therefore not shown raw.
    QString text;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder(body);
        if (!decoder.hasError()) text = decoded;
    } else if (document.isObject()) {
        const QJsonValue detail = document.object().value("detail");
        if (detail.isString()) {
            text = detail.toString();
        } else if (detail.isArray()) {
            QStringList messages;
            // Items without a "msg" string are skipped: messages "a" and "b" around such an item
            // give "a; b".
            for (const QJsonValue &item : detail.toArray())
                if (item.toObject().value("msg").isString()) messages << item.toObject().value("msg").toString();
            text = messages.join(QStringLiteral("; "));
        }
    }
    // An empty or blank text would show the user nothing at all.
    if (text.trimmed().isEmpty()) text = QStringLiteral("HTTP %1").arg(status);
    return text;
}

QString rejectionCode(int status, const QByteArray &body)
{
    // Just a 401 is examined further; a 503, for example, gives "http_503" without parsing the
    // body.
    if (status != 401) return QStringLiteral("http_%1").arg(status);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) return QStringLiteral("unknown_401");
    const QJsonValue detail = document.object().value("detail");
    if (detail.isObject() && detail.toObject().value("code").isString())
        return detail.toObject().value("code").toString() == QLatin1String("SESSION_SUPERSEDED")
                   ? QStringLiteral("superseded")
                   : QStringLiteral("code_other");
    if (detail.isString()) {
        const QString lowered = detail.toString().toLower();
        // The order matters: "user not found" also contains "not found", so the narrower test must
        // come first.
        if (lowered.contains(QLatin1String("user not found"))) return QStringLiteral("user_not_found");
        if (lowered.contains(QLatin1String("expired"))) return QStringLiteral("expired");
        if (lowered.contains(QLatin1String("not found"))) return QStringLiteral("session_not_found");
    }
    return QStringLiteral("unknown_401");
}

std::optional<QString> supersededMessage(const QByteArray &body)
{
    // Missing or mistyped levels turn into empty objects, so a body that is not JSON fails the
    // code test below without a separate check. The status is not looked at here.
    const QJsonObject detail = QJsonDocument::fromJson(body).object().value("detail").toObject();
    if (detail.value("code").toString() != QLatin1String("SESSION_SUPERSEDED")) return std::nullopt;
    const QJsonValue message = detail.value("message");
    return message.isString()
               ? message.toString()
               : QStringLiteral("You've been signed out because your account was used on another device.");
}

} // namespace CloudAccountApi
