/*
 * Accepts an uploaded document as a multipart form and answers with its text and size. A request
 * passes the token, size and form checks before extraction, and the first failure decides the
 * status. A control command changes the shared DocumentState, which later requests read to replace
 * the real text or size or to move the size limit. Account routes must be installed first for the
 * token check to apply.
 */
#include "devcloud/DocumentRoutes.h"

#include "devcloud/AccountRoutes.h"
#include "devcloud/DevCloudServer.h"
#include "devcloud/DocumentTextExtraction.h"
#include "devcloud/MultipartForm.h"

namespace devcloud {

namespace {

QJsonObject detail(const QString &text)
{
    return QJsonObject{{"detail", text}};
}

// The form's envelope (boundaries, part header) around the file's bytes is well under this.
constexpr qint64 formEnvelopeBytes = 4096;

} // namespace

DocumentState *installDocumentRoutes(DevCloudServer &server)
{
    auto *state = new DocumentState;
    state->setParent(&server);
    auto *account = server.findChild<AccountState *>();

    server.route(
        "POST", QStringLiteral("/v1/meeting-documents/extract"),
        [state, account](const RecordedRequest &request, ResponseWriter writer) {
            if (account && !account->isValidAccessToken(request.header("authorization"))) {
                writer.sendJson(401, detail(QStringLiteral("Token expired")));
                return;
            }
            const QString tooLarge = QStringLiteral("Document is larger than %1 bytes.").arg(state->maxFileBytes);
            // A first limit on the whole body, before any parsing. By default it is 10485760 +
            // 4096 = 10489856 bytes.
            if (request.body.size() > state->maxFileBytes + formEnvelopeBytes) {
                writer.sendJson(413, detail(tooLarge));
                return;
            }
            const auto parts = parseMultipartForm(request.header("content-type"), request.body);
            if (!parts) {
                writer.sendJson(400, detail(parts.error()));
                return;
            }
            if (parts->size() != 1 || parts->first().name != "file" || parts->first().fileName.isEmpty()) {
                writer.sendJson(400, detail(QStringLiteral("Send one file part named \"file\".")));
                return;
            }
            const FormPart &file = parts->first();
            // The exact limit, on the file alone: a file of 10485761 bytes can pass the first
            // check but is refused here.
            if (file.data.size() > state->maxFileBytes) {
                writer.sendJson(413, detail(tooLarge));
                return;
            }
            const QString fileName = QString::fromUtf8(file.fileName);
            const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
            // "notes.old.pdf" gives "pdf"; a name without a dot gives an empty extension, which
            // the extractor refuses.
            const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
            // A text set by a test skips extraction, so the file's type and content no longer
            // matter, but the checks above still apply.
            std::expected<QString, QString> text =
                state->text ? *state->text : extractDocumentText(file.data, extension);
            if (!text) {
                writer.sendJson(422, detail(text.error()));
                return;
            }
            // Counted only on the way to a 200, so refused documents do not show in the control
            // answer.
            ++state->extracted;
            writer.sendJson(
                200, QJsonObject{{"text", *text}, {"byte_count", double(state->byteCount.value_or(file.data.size()))}});
        });

    server.routeControl(QStringLiteral("documents"), [state](const RecordedRequest &request, ResponseWriter writer) {
        const QJsonObject body = request.json().toObject();
        // An absent key leaves the setting alone, a string sets it, and another type such as null
        // clears it.
        if (body.contains("text"))
            state->text = body.value("text").isString() ? std::optional(body.value("text").toString()) : std::nullopt;
        if (body.contains("byte_count"))
            state->byteCount = body.value("byte_count").isDouble() ? std::optional(body.value("byte_count").toInteger())
                                                                   : std::nullopt;
        if (body.contains("max_file_bytes")) state->maxFileBytes = body.value("max_file_bytes").toInteger();
        writer.sendJson(200, QJsonObject{{"extracted", state->extracted}});
    });
    return state;
}

} // namespace devcloud
