#pragma once

#include "devcloud/HttpRequestParser.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <functional>
#include <optional>

namespace devcloud {

// One client connection speaking HTTP/1.1: reads requests one at a time (keep-alive) and writes the answer
// that the server's handler produces, whole or as a chunked stream. Nothing is read ahead of the current
// request, so a web-socket upgrade can be handed over with its bytes still unread.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        // Called with the upgrade request's bytes still in the socket; returns true when it took the socket
        // (releaseSocket()). Otherwise the request goes on as a plain HTTP request.
        std::function<bool(HttpConnection *, const RecordedRequest &)> upgrade;
        std::function<void(HttpConnection *, RecordedRequest)> request;
    };

    HttpConnection(QTcpSocket *socket, quint64 id, Callbacks callbacks, QObject *parent);

    quint64 id() const { return m_id; }
    bool isOpen() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    // Detaches the socket (parent unchanged by this call) and schedules this object's deletion.
    QTcpSocket *releaseSocket();

    // The answer to the current request; the next request is read once it is complete.
    void sendWhole(int status, const HttpHeaders &headers, const QByteArray &body);
    void startChunked(int status, const HttpHeaders &headers);
    void writeChunk(const QByteArray &data);
    void finishChunked();
    // Closes the connection with the answer incomplete: the client sees RemoteHostClosedError.
    void abandon(int status, const HttpHeaders &headers);
    void closeWithoutAnswer();

private:
    void processInput();
    void reject(int status, const QByteArray &reason);
    QByteArray headBytes(int status, const HttpHeaders &headers, const HttpHeaders &framing) const;
    void writeHead(int status, const HttpHeaders &headers, const HttpHeaders &framing);
    void endResponse();
    void onDisconnected();

    QPointer<QTcpSocket> m_socket;
    const quint64 m_id;
    Callbacks m_callbacks;
    std::optional<RequestHead> m_head; // the head of a request whose body is still arriving
    bool m_responding = false;
    bool m_headSent = false;
    bool m_keepAlive = true;
    bool m_closing = false; // an abandoned answer: nothing more is read or written
};

} // namespace devcloud
