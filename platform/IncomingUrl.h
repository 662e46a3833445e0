#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a second copy of the app hands to the running one: a URL to open, or a plain request to come
// forward. Encoded as one line of JSON on the single-instance socket.
struct InstanceMessage {
    std::optional<QString> url;

    QByteArray encode() const;
    static std::optional<InstanceMessage> decode(const QByteArray &line);
};

// Only URLs of the app's own scheme are handled, and the scheme is compared exactly: "Quillet:" is not
// ours. QUrl lower-cases schemes, so this looks at the raw text.
bool isQuilletUrl(const QString &rawUrl);
