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
const QByteArray acknowledgement = "ok\n";
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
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
        return forward(message) ? Role::forwarded : Role::failed;
    }
    if (forward(message)) return Role::forwarded;
    return listen() ? Role::primary : Role::failed;
}

bool SingleInstance::forward(const QByteArray &message) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(forwardTimeoutMs)) return false;
    socket.write(message + '\n');
    if (!socket.waitForBytesWritten(forwardTimeoutMs)) return false;
    while (socket.bytesAvailable() < acknowledgement.size()) {
        if (!socket.waitForReadyRead(forwardTimeoutMs)) return false;
    }
    return socket.readAll().startsWith(acknowledgement);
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
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            const QByteArray message = socket->readLine().chopped(1);
            socket->write(acknowledgement);
            socket->disconnectFromServer();
            emit messageReceived(message);
        });
    }
}
