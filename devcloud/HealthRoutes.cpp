/*
 * Answers GET /health with a fixed JSON object under status 200; the handler ignores the request
 * and reads no server state, so the provider flags are constants rather than the result of a
 * check.
 */
#include "devcloud/HealthRoutes.h"

#include "devcloud/DevCloudServer.h"

namespace devcloud {

void installHealthRoutes(DevCloudServer &server)
{
    server.route("GET", QStringLiteral("/health"), [](const RecordedRequest &, ResponseWriter writer) {
        writer.sendJson(200, QJsonObject{
                                 {"status", "ok"},
                                 {"llm_configured", true},
                                 {"deepgram_configured", false},
                                 {"stt_configured", true},
                                 {"region", "local"},
                             });
    });
}

} // namespace devcloud
