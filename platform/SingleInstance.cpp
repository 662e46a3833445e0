#include "platform/SingleInstance.h"

#include "platform/AppPaths.h"
#include "support/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {
constexpr int forwardTimeoutMs = 3000;
// The running copy reads the message and answers from its event loop, which a loaded machine or a busy
// moment (a window being drawn, a store being written) can hold up for seconds: the message is taken
// even so, and a copy that left too soon would report it refused.
constexpr int acknowledgementTimeoutMs = 20000;
const QByteArray acknowledgement = "ok\n";
} // namespace

SingleInstance::SingleInstance(QString socketPath, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
    , m_clock(clock)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    return AppPaths::runtimeDir() + QStringLiteral("/quillet.sock");
}

SingleInstance::Role SingleInstance::claim(const QByteArray &message)
{
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    // The lock makes "is one running? else listen" atomic between copies started together.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    if (!lock.tryLock(forwardTimeoutMs)) {
        qCWarning(lcApp) << "single-instance lock unavailable";
        return forward(message) == Delivery::delivered ? Role::forwarded : Role::failed;
    }
    switch (forward(message)) {
    case Delivery::delivered:
        return Role::forwarded;
    case Delivery::refused: // a copy is running: its socket is not ours to take over
        return Role::refused;
    case Delivery::nobodyListening:
        break;
    }
    return listen() ? Role::primary : Role::failed;
}

SingleInstance::Delivery SingleInstance::forward(const QByteArray &message) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(forwardTimeoutMs)) return Delivery::nobodyListening;
    if (message.size() + 1 > maxMessageBytes) {
        qCWarning(lcApp) << "message too long for the running copy";
        return Delivery::refused;
    }
    socket.write(message + '\n');
    if (!socket.waitForBytesWritten(forwardTimeoutMs)) return Delivery::refused;
    while (socket.bytesAvailable() < acknowledgement.size()) {
        if (!socket.waitForReadyRead(acknowledgementTimeoutMs)) return Delivery::refused;
    }
    return socket.readAll().startsWith(acknowledgement) ? Delivery::delivered : Delivery::refused;
}

bool SingleInstance::listen()
{
    // Nothing answered, so a socket file left here belongs to a copy that crashed.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcApp) << "single-instance socket unavailable:" << m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Every open connection costs the event loop a watched descriptor on each turn: the number is
        // bounded, and one that holds its slot without sending its line is closed.
        if (m_open.size() >= maxConnections) takeLineOrDrop(m_open.first(), "connections at their limit");
        m_open.append(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_open.removeOne(socket); });
        // The read buffer holds the line until its end arrives: bounded, so a peer cannot grow it.
        socket->setReadBufferSize(maxMessageBytes);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLine(socket); });
        m_clock.schedule(lineDeadlineMs, socket, [this, socket] { takeLineOrDrop(socket, "no message in time"); });
    }
}

void SingleInstance::readLine(QLocalSocket *socket)
{
    if (!m_open.contains(socket)) return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= maxMessageBytes) {
            qCWarning(lcApp) << "single-instance message longer than" << maxMessageBytes << "bytes: dropped";
            drop(socket);
        }
        return;
    }
    m_open.removeOne(socket);
    const QByteArray message = socket->readLine().chopped(1);
    socket->write(acknowledgement);
    socket->disconnectFromServer();
    emit messageReceived(message);
}

void SingleInstance::takeLineOrDrop(QLocalSocket *socket, const char *why)
{
    if (!m_open.contains(socket)) return;
    // A line already sent but not yet read (the event loop was busy, or a flood came in behind it) is
    // taken rather than dropped.
    socket->waitForReadyRead(0);
    if (!m_open.contains(socket)) return;
    // A flood would write a line per connection: the 1st, 2nd, 4th, 8th… are told.
    ++m_closedUnread;
    if ((m_closedUnread & (m_closedUnread - 1)) == 0)
        qCWarning(lcApp) << "single-instance connection closed:" << why << "(" << m_closedUnread << "so far)";
    drop(socket);
}

void SingleInstance::drop(QLocalSocket *socket)
{
    m_open.removeOne(socket);
    socket->abort();
    socket->deleteLater();
}
