/*
 * Answers the assist endpoints on the server, either with one JSON object or with a stream of
 * server-sent events. The handlers share one AssistState, which the server owns, and read it at
 * request time, so a change made by a test applies from the next request. The bearer token is
 * checked against the AccountState found while installing, so account routes must be installed
 * first; without one, requests pass unchecked.
 */
#include "devcloud/AssistRoutes.h"

#include "devcloud/AccountRoutes.h"
#include "devcloud/DevCloudServer.h"
#include "devcloud/StandInAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace devcloud {

namespace {

// The output token count is the number of pieces between single spaces: "a b c" gives 3, and an
// empty answer still gives 1.
QJsonObject finalEvent(const QString &answer, const QStringList &capabilities)
{
    return {{"done", true},
            {"model", "devcloud"},
            {"input_tokens", 12},
            {"output_tokens", int(answer.split(QLatin1Char(' ')).size())},
            {"t_first_token_ms", 5},
            {"t_complete_ms", 20},
            {"cached", false},
            {"text_final", answer},
            {"response_text", answer},
            {"capabilities", QJsonArray::fromStringList(capabilities)}};
}

QJsonObject finalEvent(const StandInReply &reply, const QStringList &capabilities)
{
    QJsonObject event = finalEvent(reply.text, capabilities);
    if (reply.codingPayload) event.insert(QStringLiteral("coding_payload"), *reply.codingPayload);
    return event;
}

// Sends one piece per call and passes the shortened list to the next. With three pieces and an
// interval of 20 ms, pieces leave at about 0, 20 and 40 ms, and the final event with [DONE] at 60
// ms. Destroying the writer's context cancels the pending timer.
void streamPieces(ResponseWriter writer, QList<QJsonObject> pieces, QJsonObject last, int intervalMs)
{
    if (!writer.isOpen()) return;
    if (pieces.isEmpty()) {
        writer.writeEvent(compactJson(last));
        writer.writeEvent("[DONE]");
        writer.finish();
        return;
    }
    writer.writeEvent(compactJson(pieces.takeFirst()));
    QTimer::singleShot(intervalMs, writer.context(), [=] { streamPieces(writer, pieces, last, intervalMs); });
}

} // namespace

AssistState *installAssistRoutes(DevCloudServer &server)
{
    auto *state = new AssistState;
    state->setParent(&server);
    auto *account = server.findChild<AccountState *>();
    // Sends the 401 itself, so a caller must return at once on false and not answer again.
    const auto authorized = [account](const RecordedRequest &request, ResponseWriter &writer) {
        if (!account || account->isValidAccessToken(request.header("authorization"))) return true;
        writer.sendJson(401, QJsonObject{{"detail", "Token expired"}});
        return false;
    };

    server.route(
        "GET", QStringLiteral("/v1/assist/capabilities"),
        [state, authorized](const RecordedRequest &request, ResponseWriter writer) {
            if (!authorized(request, writer)) return;
            writer.sendJson(200, QJsonObject{{"capabilities", QJsonArray::fromStringList(state->capabilities)}});
        });

    server.route("POST", QStringLiteral("/v1/assist"),
                 [state, authorized](const RecordedRequest &request, ResponseWriter writer) {
                     if (!authorized(request, writer)) return;
                     const QJsonObject body = request.json().toObject();
                     const StandInReply reply = standInReply(body);
                     if (!body.value("stream").toBool()) {
                         QJsonObject whole = finalEvent(reply, state->capabilities);
                         // The done flag only has a meaning as the end mark of a stream.
                         whole.remove(QStringLiteral("done"));
                         whole.insert(QStringLiteral("text"), reply.text);
                         writer.sendJson(200, whole);
                         return;
                     }
                     writer.startEvents(200, {{"fly-region", "local"}});
                     streamPieces(writer, reply.events, finalEvent(reply, state->capabilities), state->deltaIntervalMs);
                 });
    return state;
}

} // namespace devcloud
