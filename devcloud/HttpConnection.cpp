/*
 * Runs one HTTP/1.1 connection as a small state machine on the socket's signals. Incoming bytes go
 * to processInput, which parses a head, waits for the body and hands the finished request to a
 * callback; the handler then answers through sendWhole, through startChunked, writeChunk and
 * finishChunked, or by closing early. The flags m_responding, m_headSent and m_closing decide
 * which of these calls still have an effect, so a call out of order is ignored. The end of an
 * answer either closes the socket or queues processInput for the next request.
 */
#include "devcloud/HttpConnection.h"

#include "devcloud/DevCloudLogging.h"

#include <QHash>
#include <QTimer>

namespace devcloud {

namespace {

// Bytes that may gather without a blank line before the request is refused with 431.
constexpr qsizetype maxHeadSize = 64 * 1024;
constexpr int closeGapMs = 20;

// A status missing from the table still gets a well-formed status line, with the phrase "Status".
QByteArray reasonPhrase(int status)
{
    static const QHash<int, QByteArray> phrases{{101, "Switching Protocols"},
                                                {200, "OK"},
                                                {201, "Created"},
                                                {202, "Accepted"},
                                                {204, "No Content"},
                                                {302, "Found"},
                                                {304, "Not Modified"},
                                                {400, "Bad Request"},
                                                {401, "Unauthorized"},
                                                {403, "Forbidden"},
                                                {404, "Not Found"},
                                                {405, "Method Not Allowed"},
                                                {408, "Request Timeout"},
                                                {409, "Conflict"},
                                                {413, "Content Too Large"},
                                                {422, "Unprocessable Content"},
                                                {429, "Too Many Requests"},
                                                {431, "Request Header Fields Too Large"},
                                                {500, "Internal Server Error"},
                                                {501, "Not Implemented"},
                                                {502, "Bad Gateway"},
                                                {503, "Service Unavailable"},
                                                {504, "Gateway Timeout"}};
    return phrases.value(status, "Status");
}

// These fields are written by the connection itself; a handler's own copy, say from a replayed
// answer, could contradict the body actually sent.
bool isFramingHeader(const QByteArray &name)
{
    return name.compare("content-length", Qt::CaseInsensitive) == 0 ||
           name.compare("transfer-encoding", Qt::CaseInsensitive) == 0 ||
           name.compare("connection", Qt::CaseInsensitive) == 0;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, quint64 id, Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_id(id)
    , m_callbacks(std::move(callbacks))
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::processInput);
    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::onDisconnected);
    // Bytes that arrived before the connect above may raise no further readyRead, so they are
    // processed from here, queued so that no callback runs inside the constructor.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::processInput, Qt::QueuedConnection);
}

// The socket is still a child of this object, so the new owner must give it another parent before
// the scheduled deletion runs, or it is destroyed along with the connection. Its signals are cut
// first so that later data or a disconnect no longer reaches this object.
QTcpSocket *HttpConnection::releaseSocket()
{
    QTcpSocket *socket = m_socket;
    if (socket) socket->disconnect(this);
    m_socket = nullptr;
    deleteLater();
    return socket;
}

void HttpConnection::processInput()
{
    // Conditions are tested anew each round because a callback may answer at once, close or lose
    // the socket. While an answer is pending, further requests stay in the socket's buffer.
    while (m_socket && !m_closing && !m_responding) {
        if (!m_head) {
            // Peek: an upgrade request must stay unread for the web-socket server.
            const QByteArray available = m_socket->peek(m_socket->bytesAvailable());
            // The offset of the blank line: "GET / HTTP/1.1" followed by it gives 14, and 18 bytes
            // are skipped once the head is consumed.
            const qsizetype end = available.indexOf("\r\n\r\n");
            if (end < 0) {
                if (available.size() > maxHeadSize) reject(431, "request head too large");
                return;
            }
            auto head = parseRequestHead(QByteArrayView(available).first(end));
            if (!head) {
                m_socket->skip(end + 4);
                reject(head.error().status, head.error().reason);
                return;
            }
            head->request.connection = m_id;
            if (head->request.webSocket && m_callbacks.upgrade(this, head->request))
                return; // the socket belongs to the web-socket server now
            m_socket->skip(end + 4);
            if (head->chunked) {
                reject(501, "chunked request bodies are not supported");
                return;
            }
            if (head->request.webSocket)
                head->keepAlive = false; // answered as plain HTTP: a refusal, the client expects no more
            m_head = std::move(*head);
        }
        // The parsed head stays in m_head, so the next readyRead resumes here without parsing it
        // again. A length of 0 passes at once.
        if (m_socket->bytesAvailable() < m_head->contentLength) return;

        RecordedRequest request = std::move(m_head->request);
        request.body = m_socket->read(m_head->contentLength);
        request.receivedAt = QDateTime::currentDateTimeUtc();
        m_keepAlive = m_head->keepAlive;
        m_head.reset();
        // The state must be set before the callback, since a handler may answer inside it and
        // sendWhole does nothing unless a response is due.
        m_responding = true;
        m_headSent = false;
        m_callbacks.request(this, std::move(request));
    }
}

// Makes a response due even though no request reached the handler, because sendWhole would
// otherwise return. The reason enters the JSON unescaped, so it must contain no quotes or
// backslashes.
void HttpConnection::reject(int status, const QByteArray &reason)
{
    qCInfo(lcDevCloud) << "rejecting a request:" << reason;
    m_responding = true;
    m_headSent = false;
    m_keepAlive = false;
    sendWhole(status, {{"Content-Type", "application/json"}}, R"({"detail":")" + reason + R"("})");
}

QByteArray HttpConnection::headBytes(int status, const HttpHeaders &headers, const HttpHeaders &framing) const
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers) {
        if (!isFramingHeader(name)) head += name + ": " + value + "\r\n";
    }
    // The framing fields come after the handler's and are not filtered, so the length or encoding
    // chosen by the caller is the one the client sees.
    for (const auto &[name, value] : framing)
        head += name + ": " + value + "\r\n";
    head += m_keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}

void HttpConnection::writeHead(int status, const HttpHeaders &headers, const HttpHeaders &framing)
{
    m_socket->write(headBytes(status, headers, framing));
    m_headSent = true;
}

void HttpConnection::sendWhole(int status, const HttpHeaders &headers, const QByteArray &body)
{
    if (!m_socket || !m_responding || m_headSent) return;
    writeHead(status, headers, {{"Content-Length", QByteArray::number(body.size())}});
    m_socket->write(body);
    endResponse();
}

void HttpConnection::startChunked(int status, const HttpHeaders &headers)
{
    if (!m_socket || !m_responding || m_headSent) return;
    // No flush here or per chunk: what a handler writes in one go leaves in one burst (see abandon()).
    writeHead(status, headers, {{"Transfer-Encoding", "chunked"}});
}

void HttpConnection::writeChunk(const QByteArray &data)
{
    // An empty chunk would end the stream.
    if (!m_socket || !m_responding || !m_headSent || data.isEmpty()) return;
    // The size line is hexadecimal: 26 bytes are announced as "1a".
    m_socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
}

void HttpConnection::finishChunked()
{
    if (!m_socket || !m_responding || !m_headSent) return;
    m_socket->write("0\r\n\r\n");
    endResponse();
}

void HttpConnection::abandon(int status, const HttpHeaders &headers)
{
    if (!m_socket || !m_responding) return;
    // From here the other answer methods return early, and m_closing keeps processInput from
    // reading another request during the delay.
    m_responding = false;
    m_closing = true;
    // Closing with nothing sent would make QNetworkAccessManager resend the request (a varying number of
    // times), so the close comes inside an answer: after a head that promises a body, or inside the size
    // line of a chunk that never comes. QNetworkAccessManager (6.4) now and then takes such a close for the
    // normal end of the answer when it comes close behind other traffic on the connection, so it comes a
    // moment later, in one burst with those last bytes.
    QByteArray tail = "1\r\n";
    if (!m_headSent) {
        m_keepAlive = false;
        tail = headBytes(status, headers, {{"Content-Length", "1"}});
    }
    QTcpSocket *socket = m_socket;
    // The socket is the timer's context and the only object the lambda uses: if it is destroyed
    // within the delay, the lambda does not run.
    QTimer::singleShot(closeGapMs, socket, [socket, tail] {
        socket->write(tail);
        socket->disconnectFromHost();
    });
}

void HttpConnection::closeWithoutAnswer()
{
    // Works only before the head is sent; once an answer has begun, abandon() is the way to break
    // it off.
    if (!m_socket || !m_responding || m_headSent) return;
    m_responding = false;
    m_closing = true;
    m_keepAlive = false;
    m_socket->disconnectFromHost();
}

void HttpConnection::endResponse()
{
    m_responding = false;
    if (!m_keepAlive) {
        m_closing = true;
        // Bytes still waiting to be written are sent before the socket closes, so the answer is
        // not cut short.
        m_socket->disconnectFromHost();
        return;
    }
    // The next request may already be buffered, with no new readyRead to announce it. Queuing also
    // keeps its handler from running inside the current one's call.
    QMetaObject::invokeMethod(this, &HttpConnection::processInput, Qt::QueuedConnection);
}

// Runs inside a signal of the socket, hence the deferred deletions. Clearing m_socket turns late
// answer calls into no-ops until this object is gone.
void HttpConnection::onDisconnected()
{
    if (m_socket) m_socket->deleteLater();
    m_socket = nullptr;
    m_responding = false;
    deleteLater();
}

} // namespace devcloud
