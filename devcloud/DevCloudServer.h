#pragma once

#include "devcloud/RecordedRequest.h"
#include "devcloud/ResponseWriter.h"
#include "devcloud/RouteTable.h"
#include "devcloud/ScriptedReply.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

namespace devcloud {

class HttpConnection;

// The local stand-in of the cloud service: HTTP/1.1 and web sockets on one port of 127.0.0.1. It records
// every request, answers from its routes, and lets tests script replies and faults in their place.
// Requests under /_devcloud/ are the control interface (see ControlRoutes): never recorded or scripted.
class DevCloudServer : public QObject {
    Q_OBJECT
public:
    explicit DevCloudServer(QObject *parent = nullptr);
    ~DevCloudServer() override;

    bool listen(quint16 port = 0); // 0: any free port
    quint16 port() const;
    // As if the process died: stops listening and drops every connection without a close frame.
    // listen() on the same port starts again; routes, state and the record stay.
    void shutDown();
    QString baseUrl() const; // "http://127.0.0.1:<port>", no trailing slash

    // Paths are normalised like request paths ("health" is "/health"). A prefix should end with "/".
    void route(const QByteArray &method, const QString &path, HttpHandler handler);
    void routePrefix(const QByteArray &method, const QString &prefix, HttpHandler handler);
    void routeWebSocket(const QString &path, WebSocketHandler handler);
    // A further command of the control interface: POST /_devcloud/<command>.
    void routeControl(const QString &command, HttpHandler handler)
    {
        m_controlHandlers.insert(command, std::move(handler));
    }
    HttpHandler controlHandler(const QString &command) const { return m_controlHandlers.value(command); }

    // Queued per (method, path); the next matching request gets the first one queued.
    void script(ScriptedReply reply);
    void clearScripts();
    qsizetype pendingScripts() const { return m_scripts.size(); }

    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requests(QByteArrayView method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }
    void reset(); // scripts and record

signals:
    void requestReceived(const devcloud::RecordedRequest &request);

private:
    struct PendingUpgrade {
        QPointer<QTcpSocket> socket;
        RecordedRequest request;
        WebSocketHandler handler;
        std::optional<ScriptedReply> script;
    };

    void acceptConnections();
    void dispatch(HttpConnection *connection, RecordedRequest request);
    bool takeUpgrade(HttpConnection *connection, const RecordedRequest &request);
    void acceptWebSockets();
    void record(const RecordedRequest &request);
    std::optional<ScriptedReply> takeScript(QByteArrayView method, const QString &path);
    const ScriptedReply *peekScript(QByteArrayView method, const QString &path) const;

    QTcpServer *m_tcpServer;
    QWebSocketServer *m_webSocketServer;
    RouteTable m_routes;
    QHash<QString, HttpHandler> m_controlHandlers;
    QList<ScriptedReply> m_scripts;
    QList<RecordedRequest> m_requests;
    QHash<quint16, PendingUpgrade> m_pendingUpgrades; // by the client's port, until the handshake is done
    quint64 m_connectionCount = 0;
};

} // namespace devcloud
