/*
 * Serves the account side of a development cloud: browser sign-in, token refresh, logout, profile,
 * tickets and usage marks. The handlers share one AccountState. A sign-in starts by storing an
 * attempt with its challenge, gains a code when the sign-in page is opened, and ends when the app
 * proves it holds the matching verifier and receives tokens. A control route changes token
 * lifetime, clock and refresh behaviour while the server runs.
 */
#include "devcloud/AccountRoutes.h"

#include <QTimer>

#include "devcloud/DevCloudServer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace devcloud {

namespace {

QString randomToken(const char *prefix)
{
    // Id128 writes the UUID as 32 hex digits without braces or hyphens, so "at_" gives a token of
    // 35 characters that needs no escaping in a URL or header.
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128);
}

// The S256 challenge of PKCE: SHA-256 of the verifier in URL-safe base64 without padding. The
// 32-byte digest becomes 43 characters. The encoding must match the client's exactly, because the
// challenges are compared as strings.
QString challengeOf(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QJsonObject detail(const QString &text)
{
    return QJsonObject{{"detail", text}};
}

} // namespace

// Each call creates a new pair and leaves earlier access tokens in place. The expiry is fixed
// here, so a later change of accessTokenSeconds affects new tokens only.
QJsonObject AccountState::issueTokens()
{
    const QString access = randomToken("at_");
    const QString refresh = randomToken("rt_");
    accessTokens.insert(access, now().addSecs(accessTokenSeconds));
    refreshTokens.insert(refresh);
    return QJsonObject{{"access_token", access}, {"refresh_token", refresh}, {"expires_in", accessTokenSeconds},
                       {"user_id", userID},      {"email", email},           {"name", name}};
}

bool AccountState::isValidAccessToken(const QByteArray &authorization) const
{
    // The scheme must be spelled exactly like this, and its 7 characters, space included, are cut
    // off before the lookup.
    if (!authorization.startsWith("Bearer ")) return false;
    const auto expiry = accessTokens.constFind(QString::fromUtf8(authorization.mid(7)));
    // A token whose expiry equals the current time is already expired.
    return expiry != accessTokens.constEnd() && *expiry > now();
}

AccountState *installAccountRoutes(DevCloudServer &server)
{
    // The server owns the state as its QObject parent. The handlers and the caller hold plain
    // pointers to it, so none of them may use it after the server is destroyed.
    auto *state = new AccountState;
    state->setParent(&server);

    // Answers 401 for a missing or expired bearer token; true when the handler may go on.
    const auto authorized = [state](const RecordedRequest &request, ResponseWriter &writer) {
        // On failure the 401 has already been sent, so a handler must return at once without
        // writing a second answer.
        if (state->isValidAccessToken(request.header("authorization"))) return true;
        writer.sendJson(401, detail(QStringLiteral("Token expired")));
        return false;
    };

    server.route("POST", QStringLiteral("/v1/auth/mac/start"),
                 [state](const RecordedRequest &request, ResponseWriter writer) {
                     const QJsonObject body = request.json().toObject();
                     const QString attemptState = body.value("state").toString();
                     const QString challenge = body.value("code_challenge").toString();
                     if (attemptState.isEmpty() || challenge.isEmpty()) {
                         writer.sendJson(422, detail(QStringLiteral("state and code_challenge are required")));
                         return;
                     }
                     // The attempt is stored with an empty code, which marks it as not yet
                     // approved for the routes below.
                     state->attempts.insert(attemptState, {challenge, {}});
                     writer.sendJson(200, QJsonObject{{"status", "pending"}});
                 });

    // The sign-in page: approving is immediate here, then the browser is sent back to the app.
    server.route("GET", QStringLiteral("/auth/mac"), [state](const RecordedRequest &request, ResponseWriter writer) {
        const QString attemptState = request.queryItem(QStringLiteral("state"));
        const auto attempt = state->attempts.find(attemptState);
        // The page must be opened with the challenge the app registered, so knowing the state
        // alone does not approve an attempt.
        if (attempt == state->attempts.end() || attempt->challenge != request.queryItem(QStringLiteral("challenge"))) {
            writer.send(400, "Unknown sign-in attempt.", {{"content-type", "text/plain"}});
            return;
        }
        // Written into the stored attempt, where the token and complete routes look for it.
        // Opening the page again replaces the code, and the earlier one stops working.
        attempt->code = randomToken("code_");
        QUrl callback(QStringLiteral("quillet://auth/callback"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("code"), attempt->code);
        query.addQueryItem(QStringLiteral("state"), attemptState);
        callback.setQuery(query);
        // The encoded form is needed because the address goes into a header as well as into the
        // link.
        const QByteArray location = callback.toEncoded();
        writer.send(302, "<html><body>Signed in. <a href=\"" + location + "\">Return to Quillet</a></body></html>",
                    {{"location", location}, {"content-type", "text/html"}});
    });

    server.route("POST", QStringLiteral("/v1/auth/mac/token"),
                 [state](const RecordedRequest &request, ResponseWriter writer) {
                     const QJsonObject body = request.json().toObject();
                     const auto attempt = state->attempts.constFind(body.value("state").toString());
                     // The empty-code test must stay: for an unapproved attempt, a request without
                     // a code would otherwise compare equal, empty against empty. All mismatches
                     // get the same answer, and the attempt remains, so a correct request can
                     // still follow.
                     if (attempt == state->attempts.constEnd() || attempt->code.isEmpty() ||
                         attempt->code != body.value("code").toString() ||
                         attempt->challenge != challengeOf(body.value("code_verifier").toString())) {
                         writer.sendJson(400, detail(QStringLiteral("Invalid sign-in code")));
                         return;
                     }
                     // Removing the attempt makes the code good for one exchange; a repeat gets
                     // the 400 above.
                     state->attempts.remove(body.value("state").toString());
                     writer.sendJson(200, state->issueTokens());
                 });

    // The polling way to finish a sign-in, for an app that does not receive the browser callback.
    // It needs the state and the verifier but no code. An unknown attempt gives 404, one awaiting
    // approval 202, a wrong verifier 400, and a match gives the tokens and uses up the attempt.
    server.route("POST", QStringLiteral("/v1/auth/mac/complete"),
                 [state](const RecordedRequest &request, ResponseWriter writer) {
                     const QJsonObject body = request.json().toObject();
                     const auto attempt = state->attempts.constFind(body.value("state").toString());
                     if (attempt == state->attempts.constEnd()) {
                         writer.sendJson(404, detail(QStringLiteral("Unknown sign-in attempt")));
                     } else if (attempt->code.isEmpty()) {
                         writer.sendJson(202, QJsonObject{{"status", "pending"}});
                     } else if (attempt->challenge != challengeOf(body.value("code_verifier").toString())) {
                         writer.sendJson(400, detail(QStringLiteral("Invalid code verifier")));
                     } else {
                         state->attempts.remove(body.value("state").toString());
                         writer.sendJson(200, state->issueTokens());
                     }
                 });

    server.routePrefix("DELETE", QStringLiteral("/v1/auth/mac/start/"),
                       [state](const RecordedRequest &request, ResponseWriter writer) {
                           // The last path segment is the state: "/v1/auth/mac/start/abc" cancels
                           // "abc". An unknown state also gets 204, so cancelling twice does no
                           // harm.
                           state->attempts.remove(request.path.section(QLatin1Char('/'), -1));
                           writer.send(204);
                       });

    server.route("POST", QStringLiteral("/v1/auth/refresh"),
                 [state](const RecordedRequest &request, ResponseWriter writer) {
                     const QString refresh = request.json().toObject().value("refresh_token").toString();
                     // This comes before the token lookup, so the next refresh is answered as
                     // superseded whatever token it carries. The flag is cleared first and affects
                     // that one request. Here "detail" holds an object with a code, unlike the
                     // plain text of the other errors.
                     if (state->supersedeNextRefresh) {
                         state->supersedeNextRefresh = false;
                         state->refreshTokens.remove(refresh);
                         QJsonObject superseded{{"code", "SESSION_SUPERSEDED"}};
                         if (!state->supersededMessage.isEmpty())
                             superseded.insert("message", state->supersededMessage);
                         writer.sendJson(401, QJsonObject{{"detail", superseded}});
                         return;
                     }
                     // Removal is both the check and the rotation: a refresh token works once, and
                     // the answer carries its successor.
                     if (!state->refreshTokens.remove(refresh)) {
                         writer.sendJson(401, detail(QStringLiteral("Session not found")));
                         return;
                     }
                     // Issued before the delay, so during the wait the old refresh token is
                     // already spent and the new access token's lifetime is already running.
                     const QJsonObject tokens = state->issueTokens();
                     // The writer's context ties the timer to that object; if it is destroyed
                     // first, the delayed answer is never sent.
                     if (state->refreshAnswerDelayMs > 0)
                         QTimer::singleShot(state->refreshAnswerDelayMs, writer.context(),
                                            [writer, tokens] { writer.sendJson(200, tokens); });
                     else
                         writer.sendJson(200, tokens);
                 });

    server.route("POST", QStringLiteral("/v1/auth/logout"),
                 [state](const RecordedRequest &request, ResponseWriter writer) {
                     // An unknown or missing token gets the same answer. Access tokens already
                     // issued stay valid until they expire.
                     state->refreshTokens.remove(request.json().toObject().value("refresh_token").toString());
                     writer.sendJson(200, QJsonObject{{"status", "ok"}});
                 });

    server.route("GET", QStringLiteral("/v1/auth/me"),
                 [state, authorized](const RecordedRequest &request, ResponseWriter writer) {
                     if (!authorized(request, writer)) return;
                     writer.sendJson(
                         200, QJsonObject{{"user_id", state->userID}, {"email", state->email}, {"name", state->name}});
                 });

    server.route("POST", QStringLiteral("/v1/auth/device"),
                 [authorized](const RecordedRequest &request, ResponseWriter writer) {
                     if (!authorized(request, writer)) return;
                     // The device id is echoed from the request and not stored.
                     writer.sendJson(200, QJsonObject{{"device_id", request.json().toObject().value("device_id")}});
                 });

    server.route("POST", QStringLiteral("/v1/auth/stt-ticket"),
                 [state, authorized](const RecordedRequest &request, ResponseWriter writer) {
                     if (!authorized(request, writer)) return;
                     const QString ticket = randomToken("tk_");
                     // Remembered in the shared state, so the ticket can later be recognised as
                     // issued here.
                     state->tickets.insert(ticket);
                     writer.sendJson(200, QJsonObject{{"ticket", ticket}});
                 });

    server.route("POST", QStringLiteral("/v1/usage/session-marks/batch"),
                 [authorized](const RecordedRequest &request, ResponseWriter writer) {
                     if (!authorized(request, writer)) return;
                     const QJsonValue marks = request.json().toObject().value("marks");
                     // A missing member is not an array either and gets 422, while an empty array
                     // is accepted with a count of 0. The marks are counted, not kept.
                     if (!marks.isArray()) {
                         writer.sendJson(422, detail(QStringLiteral("marks must be an array")));
                         return;
                     }
                     writer.sendJson(200, QJsonObject{{"accepted", marks.toArray().size()}});
                 });

    // POST /_devcloud/account {"access_token_seconds", "advance_clock_seconds", "supersede_next_refresh",
    // "superseded_message"}: every member optional.
    server.routeControl(QStringLiteral("account"), [state](const RecordedRequest &request, ResponseWriter writer) {
        const QJsonObject body = request.json().toObject();
        // The presence checks let a request change one setting and leave the others as they were.
        if (body.contains("access_token_seconds"))
            state->accessTokenSeconds = body.value("access_token_seconds").toInteger();
        // Advances add up: 60 and then 30 move the offset by 90 seconds. A missing member reads as
        // 0 and changes nothing.
        state->clockOffsetSeconds += body.value("advance_clock_seconds").toInteger();
        if (body.contains("supersede_next_refresh"))
            state->supersedeNextRefresh = body.value("supersede_next_refresh").toBool();
        if (body.contains("superseded_message")) state->supersededMessage = body.value("superseded_message").toString();
        writer.sendJson(200, QJsonObject{{"status", "ok"}});
    });
    return state;
}

} // namespace devcloud
