/*
 * Runs HTTP and web sockets on one listening port. Each accepted socket goes to an HttpConnection,
 * which calls back either to have an upgrade taken over or to have a plain request dispatched.
 * Both ways record the request and take at most one matching script from a shared queue before the
 * route's handler runs. An upgrade waits in m_pendingUpgrades, keyed by the client's port, until
 * the web socket server finishes the handshake and acceptWebSockets joins the new socket with its
 * request, handler and script.
 */
#include "devcloud/DevCloudServer.h"

#include "devcloud/ControlRoutes.h"
#include "devcloud/DevCloudLogging.h"
#include "devcloud/HttpConnection.h"
#include "devcloud/ScriptPlayer.h"

#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace devcloud {

DevCloudServer::DevCloudServer(QObject *parent)
    : QObject(parent)
    , m_tcpServer(new QTcpServer(this))
    , m_webSocketServer(new QWebSocketServer(QStringLiteral("quillet-devcloud"), QWebSocketServer::NonSecureMode, this))
{
    // Only the TCP server listens. The web socket server gets its sockets from takeUpgrade and
    // signals here once a handshake has succeeded.
    connect(m_tcpServer, &QTcpServer::newConnection, this, &DevCloudServer::acceptConnections);
    connect(m_webSocketServer, &QWebSocketServer::newConnection, this, &DevCloudServer::acceptWebSockets);
}

DevCloudServer::~DevCloudServer() = default;

bool DevCloudServer::listen(quint16 port)
{
    if (!m_tcpServer->listen(QHostAddress::LocalHost, port)) {
        qCWarning(lcDevCloud) << "cannot listen on port" << port << m_tcpServer->errorString();
        return false;
    }
    return true;
}

void DevCloudServer::shutDown()
{
    m_tcpServer->close();
    m_pendingUpgrades.clear();
    // Aborting one socket may delete others (a connection closes its own socket): hold them weakly.
    QList<QPointer<QAbstractSocket>> sockets;
    // The search is recursive, so it also reaches sockets parented to the web socket server during
    // an upgrade.
    for (QAbstractSocket *socket : findChildren<QAbstractSocket *>())
        sockets.append(socket);
    QList<QPointer<QWebSocket>> webSockets;
    for (QWebSocket *socket : findChildren<QWebSocket *>())
        webSockets.append(socket);
    for (const QPointer<QWebSocket> &socket : webSockets)
        if (socket) socket->abort();
    for (const QPointer<QAbstractSocket> &socket : sockets)
        if (socket) socket->abort();
}

quint16 DevCloudServer::port() const
{
    return m_tcpServer->serverPort();
}

QString DevCloudServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void DevCloudServer::route(const QByteArray &method, const QString &path, HttpHandler handler)
{
    m_routes.add(method, path, std::move(handler));
}

void DevCloudServer::routePrefix(const QByteArray &method, const QString &prefix, HttpHandler handler)
{
    m_routes.addPrefix(method, prefix, std::move(handler));
}

void DevCloudServer::routeWebSocket(const QString &path, WebSocketHandler handler)
{
    m_routes.addWebSocket(path, std::move(handler));
}

void DevCloudServer::script(ScriptedReply reply)
{
    // Lookups for upgrades ask for "GET" in capitals, so a script queued as "get" is stored in
    // that form.
    reply.method = reply.method.toUpper();
    m_scripts.append(std::move(reply));
}

void DevCloudServer::clearScripts()
{
    m_scripts.clear();
}

QList<RecordedRequest> DevCloudServer::requests(QByteArrayView method, const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests) {
        // Both comparisons are exact: the method's case matters, and the path is not normalised
        // here.
        if (request.method == method && request.path == path) matching.append(request);
    }
    return matching;
}

void DevCloudServer::reset()
{
    clearScripts();
    clearRequests();
}

void DevCloudServer::acceptConnections()
{
    // Several clients may be waiting by the time this runs, so the queue is drained.
    while (QTcpSocket *socket = m_tcpServer->nextPendingConnection()) {
        HttpConnection::Callbacks callbacks{
            [this](HttpConnection *connection, const RecordedRequest &request) {
                return takeUpgrade(connection, request);
            },
            [this](HttpConnection *connection, RecordedRequest request) { dispatch(connection, std::move(request)); },
        };
        new HttpConnection(socket, ++m_connectionCount, std::move(callbacks), this);
    }
}

void DevCloudServer::dispatch(HttpConnection *connection, RecordedRequest request)
{
    ResponseWriter writer(connection);
    // Control requests leave before the record and the script queue are touched, so reading the
    // record does not change it.
    if (ControlRoutes::handles(request.path)) {
        ControlRoutes::answer(*this, request, writer);
        return;
    }
    record(request);
    // The script is taken on arrival, not when the answer goes out. Two overlapping requests for
    // the same path therefore get two different scripts even if the first is delayed.
    const std::optional<ScriptedReply> script = takeScript(request.method, request.path);
    qCDebug(lcDevCloud).noquote() << request.method << (script ? request.path + " (scripted)" : request.path);

    // Everything is captured by value because a delayed answer runs after dispatch has returned. A
    // script that does not answer itself only adds its delay: with delayMs at 500, the route's own
    // handler runs half a second later.
    auto answer = [script, request, writer, handler = m_routes.find(request.method, request.path)] {
        if (script && script->answersItself())
            playScriptedReply(*script, writer);
        else
            handler(request, writer);
    };
    // The connection is the timer's context, so a connection destroyed during the delay also
    // cancels the answer.
    if (script && script->delayMs > 0)
        QTimer::singleShot(script->delayMs, connection, std::move(answer));
    else
        answer();
}

// Returning false leaves the socket with the connection and nothing recorded or consumed, so the
// request can still be dispatched as plain HTTP. That is why the script is only peeked at until a
// handler is found.
bool DevCloudServer::takeUpgrade(HttpConnection *connection, const RecordedRequest &request)
{
    // A refusal, a drop or an unknown path is answered as a plain HTTP request.
    const ScriptedReply *scripted = peekScript("GET", request.path);
    if (scripted && scripted->answersItself()) return false;
    WebSocketHandler handler = m_routes.findWebSocket(request.path);
    if (!handler) return false;

    RecordedRequest upgrade = request;
    upgrade.receivedAt = QDateTime::currentDateTimeUtc();
    record(upgrade);
    std::optional<ScriptedReply> script = takeScript("GET", request.path);
    qCDebug(lcDevCloud).noquote() << "web socket" << (script ? request.path + " (scripted)" : request.path);

    const int delayMs = script ? script->delayMs : 0;
    QTcpSocket *socket = connection->releaseSocket();
    socket->setParent(m_webSocketServer); // it deletes the socket once disconnected
    // The QWebSocket handed out later does not expose this TCP socket, but it reports the same
    // peer port. Clients all connect from the local host, so the port is enough to find the entry
    // again.
    m_pendingUpgrades.insert(socket->peerPort(), {socket, upgrade, std::move(handler), std::move(script)});

    QPointer<QWebSocketServer> webSocketServer = m_webSocketServer;
    // Even with a delay of 0 the handshake waits for the event loop, so this call returns to the
    // connection first. The socket is the timer's context: if it is deleted earlier, the handshake
    // never starts.
    QTimer::singleShot(delayMs, socket, [webSocketServer, socket] {
        if (!webSocketServer || socket->state() != QAbstractSocket::ConnectedState)
            socket->deleteLater(); // the client gave up while the upgrade was held back
        else
            webSocketServer->handleConnection(socket);
    });
    return true;
}

void DevCloudServer::acceptWebSockets()
{
    while (QWebSocket *socket = m_webSocketServer->nextPendingConnection()) {
        // The web socket server does not own what it hands out: one still open when the stand-in goes would
        // never be freed.
        socket->setParent(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // Entries of sockets that never completed the handshake are stale: drop them along the way.
        for (auto it = m_pendingUpgrades.begin(); it != m_pendingUpgrades.end();)
            it = it->socket ? std::next(it) : m_pendingUpgrades.erase(it);
        const auto pending = m_pendingUpgrades.find(socket->peerPort());
        if (pending == m_pendingUpgrades.end()) {
            socket->close(QWebSocketProtocol::CloseCodeAbnormalDisconnection);
            continue;
        }
        // Moved out before the erase, which destroys the entry; the script reference below points
        // into this local copy.
        PendingUpgrade upgrade = std::move(*pending);
        m_pendingUpgrades.erase(pending);

        const std::optional<ScriptedReply> &script = upgrade.script;
        if (script && script->wsCloseCode) {
            // Application codes (4000-4999) are outside the enum's named values: keep the int until the call.
            const int code = *script->wsCloseCode;
            const QString reason = script->wsCloseReason;
            // With no frames to wait for, the socket closes right after the handshake and the
            // route's handler never sees it.
            if (script->wsCloseAfterFrames <= 0) {
                socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
                continue;
            }
            upgrade.handler(socket, upgrade.request);
            // Counted per message (clients send each chunk as one frame), and connected after the handler:
            // the handler answers the last one before the close.
            auto remaining = std::make_shared<int>(script->wsCloseAfterFrames);
            connect(socket, &QWebSocket::binaryMessageReceived, socket, [socket, remaining, code, reason] {
                // With a count of 2, the second binary message brings the counter to 0 and closes
                // the socket. Text messages are not counted.
                if (--*remaining == 0) socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
            });
            continue;
        }
        upgrade.handler(socket, upgrade.request);
    }
}

void DevCloudServer::record(const RecordedRequest &request)
{
    // Appended before the signal, so a slot already finds the request in requests().
    m_requests.append(request);
    emit requestReceived(request);
}

const ScriptedReply *DevCloudServer::peekScript(QByteArrayView method, const QString &path) const
{
    // The returned pointer leads into the queue and holds only until the queue changes, so it must
    // not be used after takeScript.
    for (const ScriptedReply &script : m_scripts) {
        if (script.matches(method, path)) return &script;
    }
    return nullptr;
}

std::optional<ScriptedReply> DevCloudServer::takeScript(QByteArrayView method, const QString &path)
{
    // Takes the oldest match and keeps the others in order: with scripts queued for /a and then
    // /b, a request for /b leaves the one for /a in place.
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        if (m_scripts[i].matches(method, path)) return m_scripts.takeAt(i);
    }
    return std::nullopt;
}

} // namespace devcloud
