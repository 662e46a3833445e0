/*
 * Translates between an instance message and its JSON form, and tests a raw URL's scheme; input
 * that fits neither message shape decodes to nothing.
 */
#include "platform/IncomingUrl.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray InstanceMessage::encode() const
{
    QJsonObject object;
    if (url)
        object.insert(QStringLiteral("url"), *url);
    else
        object.insert(QStringLiteral("activate"), true);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<InstanceMessage> InstanceMessage::decode(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    // A URL wins over an activate flag, while a "url" that is not a string is passed over:
    // {"url":5,"activate":true} decodes as a plain activation.
    if (object.value(QStringLiteral("url")).isString())
        return InstanceMessage{object.value(QStringLiteral("url")).toString()};
    if (object.value(QStringLiteral("activate")).toBool()) return InstanceMessage{};
    return std::nullopt;
}

bool isQuilletUrl(const QString &rawUrl)
{
    return rawUrl.startsWith(QStringLiteral("quillet:"), Qt::CaseSensitive);
}
