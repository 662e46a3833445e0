/*
 * Keeps one knowledge library in memory and serves it over three routes that share a single
 * KnowledgeBaseState. An upload is checked in full and then replaces the library, the stats route
 * reports its counts, and the control route lets a caller overwrite single values. The upload and
 * stats routes first pass the token check; the control route does not.
 */
#include "devcloud/KnowledgeBaseRoutes.h"

#include "devcloud/AccountRoutes.h"
#include "devcloud/DevCloudServer.h"

namespace devcloud {

namespace {

QJsonObject detail(const QString &text)
{
    return QJsonObject{{"detail", text}};
}

// Why an uploaded library is refused, or nothing when its shape is sound.
std::optional<QString> uploadFault(const QJsonValue &body)
{
    // The checks stop at the first fault, so the answer names one problem even if there are
    // several.
    if (!body.isObject()) return QStringLiteral("Send the library as a JSON object.");
    const QJsonObject upload = body.toObject();
    if (!upload.value("documents").isArray() || !upload.value("chunks").isArray())
        return QStringLiteral("\"documents\" and \"chunks\" must be arrays.");
    if (!upload.value("embed").isBool()) return QStringLiteral("\"embed\" must be a boolean.");
    for (const QJsonValue &document : upload.value("documents").toArray()) {
        // An entry that is not an object converts to an empty one and so fails the "id" check
        // below.
        const QJsonObject d = document.toObject();
        if (!d.value("id").isString() || !d.value("name").isString() || !d.value("category").isString() ||
            !d.value("chunk_count").isDouble())
            return QStringLiteral("Each document needs \"id\", \"name\", \"category\" and \"chunk_count\".");
    }
    for (const QJsonValue &chunk : upload.value("chunks").toArray()) {
        const QJsonObject c = chunk.toObject();
        // "title" may be absent, but when present it must be a string; a null title is refused.
        if (!c.value("id").isString() || !c.value("document_id").isString() || !c.value("document_name").isString() ||
            !c.value("category").isString() || !c.value("text").isString() ||
            (c.contains("title") && !c.value("title").isString()))
            return QStringLiteral("Each chunk needs \"id\", \"document_id\", \"document_name\", \"category\" and "
                                  "\"text\"; \"title\" is a string when sent.");
    }
    return std::nullopt;
}

// The control route's answer; it leaves out the embedded and retrieval counts, which the stats
// route reports.
QJsonObject stored(const KnowledgeBaseState &state)
{
    return QJsonObject{{"documents", state.documents}, {"chunks", state.chunks}, {"uploads", state.uploads}};
}

} // namespace

KnowledgeBaseState *installKnowledgeBaseRoutes(DevCloudServer &server)
{
    auto *state = new KnowledgeBaseState;
    // The server owns the state, so the pointer captured by the handlers and returned to the
    // caller is valid as long as the server keeps it.
    state->setParent(&server);
    // Looked up once, at installation: an AccountState that joins the server's children later is
    // not noticed, and without one the handlers below skip the token check.
    auto *account = server.findChild<AccountState *>();
    // On failure this has already sent the 401, so the caller must return without writing another
    // answer.
    const auto authorized = [account](const RecordedRequest &request, ResponseWriter &writer) {
        if (!account || account->isValidAccessToken(request.header("authorization"))) return true;
        writer.sendJson(401, detail(QStringLiteral("Token expired")));
        return false;
    };

    server.route("POST", QStringLiteral("/v1/kb/sync"),
                 [state, authorized](const RecordedRequest &request, ResponseWriter writer) {
                     if (!authorized(request, writer)) return;
                     const QJsonValue body = request.json();
                     // Validation precedes every assignment, so a refused upload leaves the
                     // library and the upload count as they were.
                     if (const auto fault = uploadFault(body)) {
                         writer.sendJson(422, detail(*fault));
                         return;
                     }
                     const QJsonObject upload = body.toObject();
                     state->documents = upload.value("documents").toArray();
                     state->chunks = upload.value("chunks").toArray();
                     // Counts all chunks or none: three chunks with "embed" true give 3, with
                     // false 0, whatever an earlier upload had embedded.
                     state->embeddedChunks = upload.value("embed").toBool() ? state->chunks.size() : 0;
                     ++state->uploads;
                     writer.sendJson(200, QJsonObject{{"ok", true},
                                                      {"documents", state->documents.size()},
                                                      {"chunks", state->chunks.size()},
                                                      {"embedded_chunks", state->embeddedChunks}});
                 });

    server.route("GET", QStringLiteral("/v1/kb/stats"),
                 [state, authorized](const RecordedRequest &request, ResponseWriter writer) {
                     if (!authorized(request, writer)) return;
                     writer.sendJson(200, QJsonObject{{"documents", state->documents.size()},
                                                      {"chunks", state->chunks.size()},
                                                      {"embedded_chunks", state->embeddedChunks},
                                                      {"retrieval_logs", state->retrievalLogs}});
                 });

    server.routeControl(QStringLiteral("kb"), [state](const RecordedRequest &request, ResponseWriter writer) {
        const QJsonObject body = request.json().toObject();
        // Each field is applied on its own, and one that is absent or of another type leaves its
        // value alone. Presetting chunks does not adjust embeddedChunks, and the upload count does
        // not change, so a body without these fields simply reads the library.
        if (body.value("documents").isArray()) state->documents = body.value("documents").toArray();
        if (body.value("chunks").isArray()) state->chunks = body.value("chunks").toArray();
        if (body.value("embedded_chunks").isDouble()) state->embeddedChunks = body.value("embedded_chunks").toInteger();
        if (body.value("retrieval_logs").isDouble()) state->retrievalLogs = body.value("retrieval_logs").toInteger();
        writer.sendJson(200, stored(*state));
    });
    return state;
}

} // namespace devcloud
