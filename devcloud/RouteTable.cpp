/*
 * Keeps the HTTP and web-socket routes and picks the handler for a request. Both kinds are stored
 * under normalised paths, and the lookups compare the path exactly as it is given, so callers must
 * pass it in the same form.
 */
#include "devcloud/RouteTable.h"

#include "devcloud/HttpRequestParser.h"

#include <QJsonObject>

namespace devcloud {

bool RouteTable::Route::covers(const QString &requestPath) const
{
    // A prefix is compared as text, not by path segment: "/v1/st" covers "/v1/stt" too.
    return prefix ? requestPath.startsWith(path) : requestPath == path;
}

void RouteTable::insert(Route route)
{
    for (Route &existing : m_routes) {
        // The same path may stand once as an exact route and once as a prefix; these are two
        // routes, and neither replaces the other.
        if (existing.method == route.method && existing.path == route.path && existing.prefix == route.prefix) {
            existing.handler = std::move(route.handler);
            return;
        }
    }
    m_routes.append(std::move(route));
}

void RouteTable::add(const QByteArray &method, const QString &path, HttpHandler handler)
{
    // find() compares methods byte for byte, so they are stored in upper case.
    insert({method.toUpper(), normalizePath(path), false, std::move(handler)});
}

void RouteTable::addPrefix(const QByteArray &method, const QString &prefix, HttpHandler handler)
{
    insert({method.toUpper(), normalizePath(prefix), true, std::move(handler)});
}

void RouteTable::addWebSocket(const QString &path, WebSocketHandler handler)
{
    const QString normalized = normalizePath(path);
    for (auto &[existing, existingHandler] : m_webSocketRoutes) {
        if (existing == normalized) {
            existingHandler = std::move(handler);
            return;
        }
    }
    m_webSocketRoutes.append({normalized, std::move(handler)});
}

HttpHandler RouteTable::find(QByteArrayView method, const QString &path) const
{
    const Route *best = nullptr;
    bool pathKnown = false;
    for (const Route &route : m_routes) {
        if (!route.covers(path)) continue;
        pathKnown = true;
        // Checked before the ranking, so an exact route for another method does not hide a prefix
        // that does take this one.
        if (route.method != method) continue;
        // An exact route, once found, is never replaced. Among prefixes "/v1/stt" beats "/v1". Two
        // of equal length cannot both match, as insert() keeps each method and path once per kind.
        if (!best || (best->prefix && (!route.prefix || route.path.size() > best->path.size()))) best = &route;
    }
    if (best) return best->handler;
    if (pathKnown)
        return [](const RecordedRequest &, ResponseWriter writer) {
            writer.sendJson(405, QJsonObject{{"detail", "Method Not Allowed"}});
        };
    return [](const RecordedRequest &, ResponseWriter writer) {
        writer.sendJson(404, QJsonObject{{"detail", "Not found"}});
    };
}

WebSocketHandler RouteTable::findWebSocket(const QString &path) const
{
    for (const auto &[routePath, handler] : m_webSocketRoutes) {
        if (routePath == path) return handler;
    }
    // An empty function throws when called, so the caller has to test it first.
    return {};
}

} // namespace devcloud
