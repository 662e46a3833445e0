#pragma once

#include "devcloud/RecordedRequest.h"

#include <expected>

namespace devcloud {

// What the head of a request (request line and header fields, without the blank line) says.
struct RequestHead {
    RecordedRequest request; // everything but body, receivedAt and connection
    qint64 contentLength = 0;
    bool keepAlive = true;
    bool chunked = false;
};

struct HeadError {
    int status; // the HTTP status to answer with
    QByteArray reason;
};

std::expected<RequestHead, HeadError> parseRequestHead(QByteArrayView head);

// "/a//b", "a/b" and "//a/b" all name "/a/b": the app joins its base URL and a relative path with "/",
// so a base URL with a trailing slash doubles it. Percent-encoding is decoded.
QString normalizePath(QStringView path);

} // namespace devcloud
