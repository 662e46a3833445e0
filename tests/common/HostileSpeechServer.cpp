/*
 * Speaks just enough HTTP and WebSocket by hand, over plain TCP sockets, to make a streaming
 * client fail in a chosen way. Each accepted socket feeds serve, which waits for a whole request
 * head and routes it by path: a ticket request is answered and closed, a stream request goes on to
 * answerUpgrade, where the behaviour picks the ending. It all runs from socket signals, so the
 * thread needs an event loop.
 */
#include "HostileSpeechServer.h"

#include <QCryptographicHash>
#include <QHostAddress>

namespace {

QByteArray headerValue(const QByteArray &head, QByteArrayView name)
{
    // Splitting at the line feed leaves a carriage return on each line, which trimming the value
    // removes.
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

void answerHttp(QTcpSocket *socket, QByteArrayView status, const QByteArray &body)
{
    socket->write("HTTP/1.1 " + status.toByteArray() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

// One unmasked server frame with a payload shorter than 126 bytes.
QByteArray frame(quint8 opcode, const QByteArray &payload)
{
    QByteArray bytes;
    // 0x80 marks the final fragment, so opcode 0x1 gives the byte 0x81: a whole text message in
    // one frame.
    bytes.append(char(0x80 | opcode));
    bytes.append(char(payload.size()));
    return bytes + payload;
}

} // namespace

HostileSpeechServer::HostileSpeechServer(Behaviour behaviour)
    : m_behaviour(behaviour)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    m_server.listen(QHostAddress::LocalHost);
}

QString HostileSpeechServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void HostileSpeechServer::serve(QTcpSocket *socket)
{
    // Peeking leaves an incomplete head in the socket, so the next readyRead sees it again from
    // its start.
    const QByteArray seen = socket->peek(socket->bytesAvailable());
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray head = socket->read(end + 4);
    socket->readAll(); // a request body, if any, is not read
    const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
    const QByteArray path = requestLine.value(1);
    if (path.startsWith("/v1/auth/stt-ticket")) {
        ++m_tickets;
        answerHttp(socket, "200 OK", R"({"ticket":"hostile-ticket"})");
    } else if (path.startsWith("/v1/stt/stream")) {
        ++m_upgrades;
        // What the client sends from here on is not HTTP, so serve must no longer parse it.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        answerUpgrade(socket, head);
    } else {
        answerHttp(socket, "404 Not Found", "{}");
    }
}

void HostileSpeechServer::answerUpgrade(QTcpSocket *socket, const QByteArray &head)
{
    if (m_behaviour == Behaviour::silentUpgrade) return;
    // The client checks this digest against the key it sent and refuses the upgrade on a mismatch.
    const QByteArray accept =
        QCryptographicHash::hash(headerValue(head, "Sec-WebSocket-Key") + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                 QCryptographicHash::Sha1)
            .toBase64();
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " +
                  accept + "\r\n\r\n");
    if (m_behaviour == Behaviour::unknownOpcode)
        socket->write(frame(0x3, "?"));
    else
        socket->write(frame(0x1, R"({"error":"unexpected audio"})"));
}
