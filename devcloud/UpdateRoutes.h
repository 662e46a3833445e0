#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace devcloud {

class DevCloudServer;

// The stand-in's software-update feed: what it announces. By default the version being built, so an app
// checking against the stand-in is up to date; tests announce a newer one.
class UpdateFeedState : public QObject {
    Q_OBJECT
public:
    QString version; // the version being built, unless a test says otherwise
    QString downloadUrl = QStringLiteral("https://quillet.app/download");
    QString notes;
};

// GET /updates/feed.json: the announcement signed with the stand-in's own Ed25519 key.
UpdateFeedState *installUpdateRoutes(DevCloudServer &server);

// The public half (32 raw bytes) of the key that signs the stand-in's feed. Only test builds trust it; the
// shipped app checks the release key.
QByteArray updateFeedPublicKey();

} // namespace devcloud
