#pragma once

#include "devcloud/HttpHeaders.h"

#include <QJsonValue>
#include <QObject>
#include <memory>

namespace devcloud {

class HttpConnection;

// The answer to one request. Copies share one answer, so a handler may keep a copy (in a timer, say) and
// answer or go on streaming later. Calls after the answer is complete, or once the client has gone, do
// nothing. If every copy is gone before an answer was sent, the client gets a 500; an unfinished stream
// is finished.
class ResponseWriter {
public:
    ResponseWriter() = default; // answers nothing
    explicit ResponseWriter(HttpConnection *connection);

    void send(int status, const QByteArray &body = {}, const HttpHeaders &headers = {}) const;
    // Content-Type application/json unless `headers` says otherwise.
    void sendJson(int status, const QJsonValue &json, const HttpHeaders &headers = {}) const;

    // Server-sent events: text/event-stream, sent chunked so each event reaches the client as it is written.
    void startEvents(int status = 200, const HttpHeaders &headers = {}) const;
    void writeEvent(const QByteArray &data) const; // one "data:" line per line of `data`, then a blank line
    void writeRaw(const QByteArray &bytes) const;  // into the event stream as they stand
    void finish() const;

    // Closes the connection without completing the answer; the client sees a network error.
    void drop(int status = 200, const HttpHeaders &headers = {}) const;
    // Closes the connection before any byte of the answer: a client may take it for a stale keep-alive
    // connection and send the request again.
    void close() const;

    bool isOpen() const;      // the client is connected and the answer is not complete
    bool isStreaming() const; // startEvents() was called and finish() was not
    // Lives as long as the connection: the context to give timers that write to this answer.
    QObject *context() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

// JSON as compact bytes; scalars too (QJsonDocument takes only objects and arrays).
QByteArray compactJson(const QJsonValue &value);

} // namespace devcloud
