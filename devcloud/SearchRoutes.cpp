/*
 * Registers four canned search endpoints on the server, one for POST and three for GET. Each
 * handler reads the query from its request, puts it into a fixed JSON shape and answers at once
 * through the writer. The handlers capture nothing and share no state, so the order of requests
 * does not change the answers. One of them can refuse, when its body brings no key.
 */
#include "devcloud/SearchRoutes.h"

#include "devcloud/DevCloudServer.h"

#include <QJsonArray>

namespace devcloud {

void installSearchRoutes(DevCloudServer &server)
{
    server.route(
        "POST", QStringLiteral("/search/tavily/search"), [](const RecordedRequest &request, ResponseWriter writer) {
            // A body that is no JSON object reads as an empty one, so it ends in the 401 below,
            // just like a missing or non-string key. A non-empty key passes whatever its value.
            const QJsonObject body = request.json().toObject();
            if (body.value("api_key").toString().isEmpty()) {
                writer.sendJson(401, QJsonObject{{"detail", "Invalid API key"}});
                return;
            }
            const QString query = body.value("query").toString();
            QJsonArray results;
            // The number keeps the two results apart: the query "qt" gives the titles "Web result
            // 1 for qt" and "Web result 2 for qt".
            for (int n = 1; n <= 2; ++n)
                results.append(
                    QJsonObject{{"title", QStringLiteral("Web result %1 for %2").arg(n).arg(query)},
                                {"url", QStringLiteral("https://example.com/web/%1").arg(n)},
                                {"content", QStringLiteral("What the web says about %1 (%2).").arg(query).arg(n)}});
            writer.sendJson(200, QJsonObject{{"query", query}, {"results", results}});
        });

    // Registered as a prefix, so the rest of the path plays no part; the answer depends on "q"
    // alone.
    server.routePrefix(
        "GET", QStringLiteral("/search/duckduckgo/"), [](const RecordedRequest &request, ResponseWriter writer) {
            const QString query = request.queryItem("q");
            writer.sendJson(200,
                            QJsonObject{{"Heading", query},
                                        {"AbstractText", QStringLiteral("An instant answer about %1.").arg(query)},
                                        {"AbstractURL", "https://example.com/instant"},
                                        {"RelatedTopics",
                                         QJsonArray{QJsonObject{{"Text", QStringLiteral("Related to %1").arg(query)},
                                                                {"FirstURL", "https://example.com/related"}}}}});
        });

    server.route(
        "GET", QStringLiteral("/search/github/search/code"), [](const RecordedRequest &request, ResponseWriter writer) {
            const QString query = request.queryItem("q");
            // Here the repository is an object nested in the item, while the repository search
            // below puts full_name in the item itself.
            writer.sendJson(
                200,
                QJsonObject{{"items",
                             QJsonArray{QJsonObject{{"name", "example.cpp"},
                                                    {"path", "src/example.cpp"},
                                                    {"html_url", "https://example.com/code/example.cpp"},
                                                    {"repository", QJsonObject{{"full_name", "quillet/" + query}}}}}}});
        });

    server.route(
        "GET", QStringLiteral("/search/github/search/repositories"),
        [](const RecordedRequest &request, ResponseWriter writer) {
            const QString query = request.queryItem("q");
            writer.sendJson(
                200, QJsonObject{{"items", QJsonArray{QJsonObject{{"full_name", "quillet/" + query},
                                                                  {"html_url", "https://example.com/repo"},
                                                                  {"description", "A repository about " + query}}}}});
        });
}

} // namespace devcloud
