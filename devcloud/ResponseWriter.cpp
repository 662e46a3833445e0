/*
 * Carries one answer from a handler to its connection. All copies of a writer share one State,
 * whose done and streaming flags decide which calls still have an effect. An answer goes out
 * either whole, through send(), or as a stream: startEvents(), then any number of writes, then
 * finish(). Whatever is left open when the last copy goes is completed by the destructor of State.
 */
#include "devcloud/ResponseWriter.h"

#include "devcloud/DevCloudLogging.h"
#include "devcloud/HttpConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace devcloud {

struct ResponseWriter::State {
    // Turns null when the connection is deleted, so a copy kept in a timer finds out instead of
    // using a dead pointer.
    QPointer<HttpConnection> connection;
    bool streaming = false;
    bool done = false;

    ~State()
    {
        // Nothing to do if the answer was completed or there is no connection left to send it on.
        if (done || !connection) return;
        if (streaming) {
            connection->finishChunked();
            return;
        }
        qCWarning(lcDevCloud) << "a handler left a request unanswered";
        connection->sendWhole(500, {{"Content-Type", "application/json"}}, R"({"detail":"No reply from handler"})");
    }
};

ResponseWriter::ResponseWriter(HttpConnection *connection)
    : d(std::make_shared<State>())
{
    d->connection = connection;
}

void ResponseWriter::send(int status, const QByteArray &body, const HttpHeaders &headers) const
{
    if (!d || d->done || d->streaming || !d->connection) return;
    // Set before calling out, so that anything the connection triggers in turn already finds the
    // answer complete.
    d->done = true;
    d->connection->sendWhole(status, headers, body);
}

void ResponseWriter::sendJson(int status, const QJsonValue &json, const HttpHeaders &headers) const
{
    HttpHeaders all = headers;
    // The caller's own type wins; adding ours without the check would send the header twice.
    if (!hasHeader(all, "content-type")) all.emplace_back("Content-Type", "application/json");
    send(status, compactJson(json), all);
}

void ResponseWriter::startEvents(int status, const HttpHeaders &headers) const
{
    if (!d || d->done || d->streaming || !d->connection) return;
    HttpHeaders all = headers;
    if (!hasHeader(all, "content-type")) all.emplace_back("Content-Type", "text/event-stream");
    if (!hasHeader(all, "cache-control")) all.emplace_back("Cache-Control", "no-cache");
    // From here on send() and a second startEvents() do nothing, since the status line can go out
    // only once; drop() and close() still work.
    d->streaming = true;
    d->connection->startChunked(status, all);
}

void ResponseWriter::writeEvent(const QByteArray &data) const
{
    if (!isStreaming()) return;
    QByteArray event;
    // A bare line break would end the field, so each line gets its own prefix: "a\nb" goes out as
    // "data: a\ndata: b\n\n", where the last, empty line ends the event.
    for (const QByteArray &line : data.split('\n'))
        event += "data: " + line + '\n';
    d->connection->writeChunk(event + '\n');
}

void ResponseWriter::writeRaw(const QByteArray &bytes) const
{
    if (isStreaming()) d->connection->writeChunk(bytes);
}

void ResponseWriter::finish() const
{
    if (!isStreaming()) return;
    d->done = true;
    d->connection->finishChunked();
}

void ResponseWriter::drop(int status, const HttpHeaders &headers) const
{
    // Unlike send(), this does not look at streaming, so a stream can be cut off halfway.
    if (!d || d->done || !d->connection) return;
    d->done = true;
    d->connection->abandon(status, headers);
}

void ResponseWriter::close() const
{
    if (!d || d->done || !d->connection) return;
    d->done = true;
    d->connection->closeWithoutAnswer();
}

bool ResponseWriter::isOpen() const
{
    return d && !d->done && d->connection && d->connection->isOpen();
}

bool ResponseWriter::isStreaming() const
{
    return isOpen() && d->streaming;
}

QObject *ResponseWriter::context() const
{
    // Null for a default-made writer and once the connection has been deleted.
    return d ? d->connection.data() : nullptr;
}

QByteArray compactJson(const QJsonValue &value)
{
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar is written as a list of one and the brackets are cut off: true becomes [true], then
    // true.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace devcloud
