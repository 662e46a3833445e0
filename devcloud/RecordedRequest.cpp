/*
 * Reads and writes the JSON side of a recorded request: the body as a value for handlers to use,
 * and the whole record as one object in which headers, query and body become plain JSON.
 */
#include "devcloud/RecordedRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace devcloud {

QJsonValue RecordedRequest::json() const
{
    // Wrapping lets scalars through, which QJsonDocument alone would reject.
    QJsonParseError error;
    // A body of 5 becomes [5] and yields 5. An empty body becomes [] and "1,2" becomes a list of
    // two, so the size check below turns both into undefined.
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return document.array().first();
}

QJsonObject RecordedRequest::toJson() const
{
    QJsonObject headerObject;
    for (const auto &[name, value] : headers) {
        const QString key = QString::fromLatin1(name);
        const QString text = QString::fromLatin1(value);
        // An object holds one value per key, so repeated headers are joined: "a" then "b" gives
        // "a, b".
        headerObject.insert(key, headerObject.contains(key) ? headerObject.value(key).toString() + ", " + text : text);
    }
    QJsonObject queryObject;
    // A repeated key keeps its last value here; raw_query still carries them all.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        queryObject.insert(key, value);

    // Stateless makes a character cut off at the end of the body an error instead of holding it
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    // Decoding happens when the result is turned into a QString, so the error flag can be read
    // only after that.
    const bool isText = !decoder.hasError();

    return QJsonObject{
        {"method", QString::fromLatin1(method)},
        {"path", path},
        {"query", queryObject},
        {"raw_query", query.query(QUrl::FullyEncoded)},
        {"headers", headerObject},
        {"body", isText ? text : QString::fromLatin1(body.toBase64())},
        {"body_base64", !isText},
        {"received_at", receivedAt.toString(Qt::ISODateWithMs)},
        {"websocket", webSocket},
        {"connection", double(connection)},
    };
}

} // namespace devcloud
