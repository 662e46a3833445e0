/*
 * Turns the JSON of a scripted answer into a ScriptedReply and decides which requests that reply
 * fits. fromJson fills the reply field by field and returns an error text when the path is missing
 * or empty or when "events" is no array; the other fields may be left out. Headers are read before
 * the body, because the body adds a Content-Type only when the script gave none.
 */
#include "devcloud/ScriptedReply.h"

#include "devcloud/HttpRequestParser.h"
#include "devcloud/ResponseWriter.h"

#include <QJsonArray>

namespace devcloud {

namespace {

// Strings are sent as they are; objects, arrays, numbers as compact JSON.
QByteArray payload(const QJsonValue &value)
{
    return value.isString() ? value.toString().toUtf8() : compactJson(value);
}

std::optional<int> optionalInt(const QJsonObject &json, const QString &key)
{
    // Null counts as absent, but 0 is a value: "drop_after_events": 0 still makes the reply a
    // stream, one that is dropped before its first event.
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return value.toInt();
}

} // namespace

bool ScriptedReply::matches(QByteArrayView requestMethod, const QString &requestPath) const
{
    if (method.compare(requestMethod, Qt::CaseInsensitive) != 0) return false;
    // Only a star at the end is special. The script's path goes through normalizePath, while
    // requestPath is compared as the caller gives it.
    if (path.endsWith(u'*')) return requestPath.startsWith(normalizePath(QStringView(path).chopped(1)));
    return normalizePath(path) == requestPath;
}

std::expected<ScriptedReply, QString> ScriptedReply::fromJson(const QJsonObject &json)
{
    ScriptedReply reply;
    if (!json.value("path").isString() || json.value("path").toString().isEmpty())
        return std::unexpected(QStringLiteral("\"path\" is required"));
    reply.path = json.value("path").toString();
    reply.method = json.value("method").toString(QStringLiteral("GET")).toUpper().toLatin1();
    reply.status = optionalInt(json, "status");
    reply.delayMs = json.value("delay_ms").toInt();
    reply.drop = json.value("drop").toBool();
    reply.closeBeforeHead = json.value("close_before_head").toBool();

    const QJsonObject headers = json.value("headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        reply.headers.emplace_back(it.key().toLatin1(), it.value().toString().toLatin1());

    if (const QJsonValue body = json.value("body"); !body.isUndefined()) {
        reply.body = payload(body);
        if (!body.isString() && !hasHeader(reply.headers, "content-type"))
            reply.headers.emplace_back("Content-Type", "application/json");
        // With a body alone, answersItself() would stay false and the route's handler would answer
        // instead.
        if (!reply.status) reply.status = 200;
    }

    // An explicit null is refused as well; a missing key passes and leaves the events empty.
    if (json.contains("events") && !json.value("events").isArray())
        return std::unexpected(QStringLiteral("\"events\" must be an array"));
    for (const QJsonValue &event : json.value("events").toArray()) {
        const QJsonObject object = event.toObject();
        reply.events.append(
            {payload(object.value("data")), object.value("delay_ms").toInt(), object.value("raw").toBool()});
    }
    reply.dropAfterEvents = optionalInt(json, "drop_after_events");

    reply.wsCloseCode = optionalInt(json, "ws_close_code");
    reply.wsCloseReason = json.value("ws_close_reason").toString();
    reply.wsCloseAfterFrames = json.value("ws_close_after_frames").toInt();
    return reply;
}

} // namespace devcloud
