#pragma once

#include <QObject>
#include <QStringList>

namespace devcloud {

class DevCloudServer;

// The stand-in answer service: what it advertises and how it answers. Tests script faults (409, 429,
// 502, 504, dropped streams, failing final events) with DevCloudServer::script in its place.
class AssistState : public QObject {
    Q_OBJECT
public:
    QStringList capabilities{QStringLiteral("evidence"), QStringLiteral("documents_full"), QStringLiteral("revision"),
                             QStringLiteral("quick_action")};
    int deltaIntervalMs = 20; // between streamed pieces
};

// GET /v1/assist/capabilities and POST /v1/assist (streamed or whole), behind the account's bearer token.
AssistState *installAssistRoutes(DevCloudServer &server);

} // namespace devcloud
