/*
 * Answers control requests by taking the rest of the path after the prefix as a command name. The
 * built-in commands act directly on the server's scripts and record; other names go to handlers
 * registered with the server, by POST only. A built-in name with the wrong method falls down the
 * same chain and normally ends in the 404.
 */
#include "devcloud/ControlRoutes.h"

#include "devcloud/DevCloudServer.h"

#include <QJsonArray>

namespace devcloud {

namespace ControlRoutes {

namespace {

const QString prefix = QStringLiteral("/_devcloud/");

QJsonObject detail(const QString &text)
{
    return QJsonObject{{"detail", text}};
}

} // namespace

bool handles(const QString &path)
{
    return path.startsWith(prefix);
}

void answer(DevCloudServer &server, const RecordedRequest &request, ResponseWriter writer)
{
    // Relies on handles() having accepted the path: "/_devcloud/script" leaves "script".
    const QString command = request.path.mid(prefix.size());
    if (command == u"script" && request.method == "POST") {
        const QJsonValue json = request.json();
        if (!json.isObject()) {
            writer.sendJson(400, detail(QStringLiteral("expected a JSON object")));
            return;
        }
        auto reply = ScriptedReply::fromJson(json.toObject());
        if (!reply) {
            writer.sendJson(400, detail(reply.error()));
            return;
        }
        server.script(std::move(*reply));
        // The count already includes the reply just queued.
        writer.sendJson(200, QJsonObject{{"pending", double(server.pendingScripts())}});
    } else if (command == u"requests" && request.method == "GET") {
        QJsonArray record;
        for (const RecordedRequest &recorded : server.requests())
            record.append(recorded.toJson());
        writer.sendJson(200, record);
    } else if (command == u"reset" && request.method == "POST") {
        server.reset();
        writer.sendJson(200, QJsonObject{{"status", "ok"}});
    } else if (const HttpHandler handler = server.controlHandler(command); handler && request.method == "POST") {
        handler(request, writer);
    } else {
        writer.sendJson(404, detail(QStringLiteral("Not found")));
    }
}

} // namespace ControlRoutes

} // namespace devcloud
