#pragma once

#include "devcloud/RecordedRequest.h"
#include "devcloud/ResponseWriter.h"

#include <QList>
#include <functional>

class QWebSocket;

namespace devcloud {

using HttpHandler = std::function<void(const RecordedRequest &request, ResponseWriter writer)>;
// The socket is owned by the server and deleted after it disconnects.
using WebSocketHandler = std::function<void(QWebSocket *socket, const RecordedRequest &upgrade)>;

// Which handler answers a request: an exact path wins over a prefix, a longer prefix over a shorter one.
// Adding a route that exists replaces its handler.
class RouteTable {
public:
    void add(const QByteArray &method, const QString &path, HttpHandler handler);
    void addPrefix(const QByteArray &method, const QString &prefix, HttpHandler handler);
    void addWebSocket(const QString &path, WebSocketHandler handler);

    // Never empty: unknown paths get a 404 and known paths with another method a 405, as the service does.
    HttpHandler find(QByteArrayView method, const QString &path) const;
    WebSocketHandler findWebSocket(const QString &path) const; // empty when there is none

private:
    struct Route {
        QByteArray method;
        QString path;
        bool prefix;
        HttpHandler handler;
        bool covers(const QString &requestPath) const;
    };
    void insert(Route route);

    QList<Route> m_routes;
    QList<std::pair<QString, WebSocketHandler>> m_webSocketRoutes;
};

} // namespace devcloud
