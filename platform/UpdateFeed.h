#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <expected>

// A signed update announcement: {"payload": base64(JSON), "signature": base64(Ed25519 over those bytes)}.
// The payload names the newer version and the page where the user can download it; nothing is ever
// downloaded or run by the app.
struct UpdateFeed {
    QVersionNumber version;
    QUrl downloadPage;
    QString notes;

    // Checks the signature against `publicKey` (32 raw bytes) before reading anything of the payload.
    static std::expected<UpdateFeed, QString> verify(const QByteArray &feed, const QByteArray &publicKey);
};
