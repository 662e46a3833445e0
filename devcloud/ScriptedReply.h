#pragma once

#include "devcloud/HttpHeaders.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

namespace devcloud {

struct ScriptedEvent {
    QByteArray data;
    int delayMs = 0;  // before this event
    bool raw = false; // `data` goes out as it stands, with no "data:" and no line end: a stream that breaks the format
};

// A reply given to the next request that matches, in place of the route's handler. Queued per
// (method, path); each is used once. Built in C++ with designated initializers, or from the JSON that
// POST /_devcloud/script takes (fromJson).
struct ScriptedReply {
    QByteArray method = "GET";
    QString path; // exact; a trailing "*" makes it a prefix ("/v1/auth/*")

    // Unset: after delayMs the route's handler answers as usual (a delay alone, or web-socket closing).
    std::optional<int> status;
    HttpHeaders headers;
    QByteArray body;
    int delayMs = 0; // before answering, or before accepting a web-socket upgrade

    bool drop = false;            // close the connection without a complete answer (a stream: after its last event)
    bool closeBeforeHead = false; // close the connection with nothing sent at all

    // Non-empty, or dropAfterEvents set: answer with a server-sent event stream.
    QList<ScriptedEvent> events;
    std::optional<int> dropAfterEvents; // close the stream after this many events instead of finishing it

    // Web sockets: a status refuses the upgrade with that HTTP answer; a close code closes the socket,
    // at once (the handler never sees it) or after the client sent wsCloseAfterFrames binary frames.
    std::optional<int> wsCloseCode;
    QString wsCloseReason;
    int wsCloseAfterFrames = 0;

    bool matches(QByteArrayView requestMethod, const QString &requestPath) const;
    bool isStream() const { return !events.isEmpty() || dropAfterEvents.has_value(); }
    // True when the reply itself answers an HTTP request (the handler is not called).
    bool answersItself() const { return status.has_value() || drop || closeBeforeHead || isStream(); }

    // {method, path, status, headers{}, body (string, or any other JSON sent compact), delay_ms, drop,
    //  close_before_head,
    //  events[{data, delay_ms, raw}], drop_after_events, ws_close_code, ws_close_reason, ws_close_after_frames}
    static std::expected<ScriptedReply, QString> fromJson(const QJsonObject &json);
};

} // namespace devcloud
