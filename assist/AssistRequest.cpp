/*
 * Builds the JSON body of an answer request from the fields the app filled in. build writes the
 * direct fields, then merges in what contextFields and revisionFields return. Optional values that
 * are unset are left out instead of being sent as null. The capability flags come from the caller
 * and affect only the grounding part.
 */
#include "assist/AssistRequest.h"

#include "support/JsonCoding.h"
#include "support/Text.h"

QString AssistRequest::newRequestID()
{
    return JsonCoding::newUuidText();
}

namespace AssistRequestBody {

QJsonObject build(const AssistRequest &request, bool streamed, bool supportsEvidence, bool supportsFullDocuments)
{
    QJsonObject body{{"message", request.message},
                     {"stream", streamed},
                     {"use_cloud_kb", request.useCloudKB},
                     {"uses_screen", request.usesScreen},
                     {"speed_mode", request.speedMode}};
    // The request ID is sent only together with an input source; without one, the requestID the
    // caller set stays out of the body.
    if (request.inputSource) {
        body.insert(QStringLiteral("input_source"), *request.inputSource);
        body.insert(QStringLiteral("request_id"), request.requestID);
    }
    if (request.modeID) body.insert(QStringLiteral("mode_id"), *request.modeID);
    // An empty text is left out here, as it is for the image, session ID and screen context, while
    // mode_id, transcript_tail and screen_text are sent even when empty.
    if (request.answerPreferences && !request.answerPreferences->isEmpty())
        body.insert(QStringLiteral("answer_preferences"), *request.answerPreferences);
    if (request.transcriptTail) body.insert(QStringLiteral("transcript_tail"), *request.transcriptTail);
    if (request.screenText) body.insert(QStringLiteral("screen_text"), *request.screenText);
    if (request.screenImageBase64 && !request.screenImageBase64->isEmpty())
        body.insert(QStringLiteral("screen_image_base64"), *request.screenImageBase64);
    if (request.clientSessionID && !request.clientSessionID->isEmpty())
        body.insert(QStringLiteral("client_session_id"), *request.clientSessionID);
    if (request.screenContext && !request.screenContext->isEmpty())
        body.insert(QStringLiteral("screen_context"), *request.screenContext);
    const QString profile = Text::lowercased(Text::trimmed(request.profile, Text::Trim::whitespacesAndNewlines));
    // "fast" is expressed by leaving the key out, and the comparison uses the trimmed lower-case
    // form, so " Fast " sends no profile.
    if (!profile.isEmpty() && profile != QLatin1String("fast")) body.insert(QStringLiteral("profile"), profile);
    const QJsonObject context = contextFields(request, supportsEvidence, supportsFullDocuments);
    // insert replaces an existing key, so a field added to either helper under a name used above
    // would silently win.
    for (auto it = context.begin(); it != context.end(); ++it)
        body.insert(it.key(), it.value());
    const QJsonObject revision = revisionFields(request);
    for (auto it = revision.begin(); it != revision.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

QJsonObject contextFields(const AssistRequest &request, bool supportsEvidence, bool supportsFullDocuments)
{
    // The request's own context is used only when there is no evidence to send; otherwise evidence
    // takes its place and request.context is not sent at all.
    if (!request.evidence || request.evidence->isEmpty()) return {{"context", request.context}};
    if (supportsEvidence)
        return {{"context", QString()}, {"evidence", request.evidence->payload(supportsFullDocuments)}};
    return {{"context", request.evidence->legacyContext(12000)}};
}

QJsonObject revisionFields(const AssistRequest &request)
{
    // A previous answer without a revision is dropped, since it is only sent as the text to
    // revise.
    if (!request.revision) return {};
    QJsonObject fields{{"revision", *request.revision}};
    const QString previous =
        Text::trimmed(request.previousAnswer.value_or(QString()), Text::Trim::whitespacesAndNewlines);
    if (!previous.isEmpty()) fields.insert(QStringLiteral("previous_answer"), Text::graphemePrefix(previous, 8000));
    return fields;
}

} // namespace AssistRequestBody
