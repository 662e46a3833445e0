#pragma once

#include "devcloud/HttpHeaders.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrlQuery>

namespace devcloud {

// One request as the server received it. Web-socket upgrades are recorded too (webSocket = true).
struct RecordedRequest {
    QByteArray method; // upper case, as sent
    QString path;      // decoded, always starting with a single "/"
    QUrlQuery query;
    HttpHeaders headers; // names lower-cased
    QByteArray body;
    QDateTime receivedAt; // UTC
    bool webSocket = false;
    quint64 connection = 0; // requests sharing a keep-alive connection share this number

    QByteArray header(QByteArrayView name) const { return headerValue(headers, name); }
    QString queryItem(const QString &key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
    QJsonValue json() const; // the body parsed as JSON; undefined when it is not JSON

    // The form GET /_devcloud/requests serves: the body as text when it is valid UTF-8, else base64.
    QJsonObject toJson() const;
};

} // namespace devcloud
