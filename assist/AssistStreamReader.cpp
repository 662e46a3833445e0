/*
 * Gathers one streamed answer from its event lines and turns it into a result or an error.
 * readLine adds text to the plain or the structured buffer and returns the deltas to show, and a
 * final event goes on to readFinalEvent, which stores metrics and closing texts. After the last
 * line, finish combines these with the streamed text; if reading breaks off, readFailure picks the
 * error instead. Both are const and leave the state as it was.
 */
#include "assist/AssistStreamReader.h"

#include "assist/AssistAnswerParsing.h"
#include "support/Text.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace AssistAnswerParsing;

AssistStreamReader::LineOutcome AssistStreamReader::readLine(QByteArrayView line, qint64 nowMs)
{
    LineOutcome outcome;
    // Only "data: " with its space opens an event line; comments, event names and the rest are skipped.
    if (!line.startsWith(QByteArrayView("data: "))) return outcome;
    const QByteArrayView payload = line.sliced(6);
    if (payload == QByteArrayView("[DONE]")) {
        m_receivedDone = true;
        outcome.stop = true;
        return outcome;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toByteArray(), &error);
    // A malformed event is skipped without ending the stream, so one bad line does not lose the
    // answer.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return outcome;
    const QJsonObject event = document.object();

    if (const auto model = string(event, QStringLiteral("model")); model && !model->isEmpty()) m_final.model = *model;
    const QString delta = string(event, QStringLiteral("delta")).value_or(QString());
    const QString code = string(event, QStringLiteral("code_delta")).value_or(QString());
    const QString prose = string(event, QStringLiteral("prose_delta")).value_or(QString());
    const bool structured = !code.isEmpty() || !prose.isEmpty();
    if (!delta.isEmpty()) {
        markFirstToken(nowMs);
        // For an event with delta "x=1" and code_delta "x=1", the plain buffer gets the copy but
        // only the code delta is handed out, otherwise the caller would show the text twice.
        m_plainText += delta;
        // A structured event's plain copy stays in the plain text only.
        if (!structured) outcome.deltas.append({AssistStreamDelta::Kind::plain, delta});
    }
    if (!code.isEmpty()) {
        markFirstToken(nowMs);
        m_structuredText += code;
        // From here on fullText returns the structured buffer alone, and plain text from earlier
        // events is not carried over into it.
        m_structured = true;
        outcome.deltas.append({AssistStreamDelta::Kind::code, code});
    }
    if (!prose.isEmpty()) {
        markFirstToken(nowMs);
        m_structuredText += prose;
        m_structured = true;
        outcome.deltas.append({AssistStreamDelta::Kind::prose, prose});
    }
    // Only the JSON value true counts, not "true" or 1. The event's own deltas were added above,
    // so readFinalEvent already sees them in fullText. A final event does not set stop; reading
    // goes on to "[DONE]" or the end of the body.
    if (event.value(QLatin1String("done")) == QJsonValue(true)) {
        readFinalEvent(event);
        outcome.finalEvent = event;
    }
    return outcome;
}

void AssistStreamReader::markFirstToken(qint64 nowMs)
{
    // Only the first text sets the time: with a start at 1000 and deltas at 1250 and 1400 it stays
    // 250.
    if (!m_final.clientFirstTokenMs) m_final.clientFirstTokenMs = nowMs - m_startMs;
}

void AssistStreamReader::readFinalEvent(const QJsonObject &event)
{
    m_providerFailure = providerFailureMessage(event);
    // applyFinalMetrics writes into m_final, so the time measured by the client is saved and put
    // back around the call.
    const std::optional<qint64> firstToken = m_final.clientFirstTokenMs;
    applyFinalMetrics(event, m_final);
    m_final.clientFirstTokenMs = firstToken;
    m_textFinal = string(event, QStringLiteral("text_final"));
    m_responseText = string(event, QStringLiteral("response_text"));
    m_final.contextNote = string(event, QStringLiteral("context_note"));
    const auto capabilities = event.value(QLatin1String("capabilities"));
    // Reset first, so that a later final event without the capability clears what an earlier one
    // set.
    m_final.finalEqualsStream = false;
    if (capabilities.isArray()) {
        const QJsonArray names = capabilities.toArray();
        const bool allStrings =
            std::all_of(names.begin(), names.end(), [](const QJsonValue &v) { return v.isString(); });
        // One entry that is not a string makes the whole list count for nothing.
        m_final.finalEqualsStream = allStrings && names.contains(QJsonValue(QStringLiteral("final_equals_stream")));
    }
    m_codingPayload = codingPayload(event, m_textFinal ? m_textFinal : std::optional(fullText()));
    m_receivedDone = true;
}

std::expected<AssistResult, CloudAssistError> AssistStreamReader::finish(qint64 nowMs,
                                                                         const std::optional<QString> &flyRegion) const
{
    const QString streamed = fullText();
    // Completion is checked before the provider failure, so an error from this check is the one
    // returned when both apply.
    if (auto complete = validateStreamCompletion(m_receivedDone, !streamed.isEmpty()); !complete)
        return std::unexpected(complete.error());
    // A provider failure only counts when it left no answer at all: text the service finished with (or
    // streamed) is the answer.
    if (m_providerFailure && Text::isBlank(m_textFinal.value_or(streamed)))
        return std::unexpected(CloudAssistError::provider(*m_providerFailure));
    AssistResult result = m_final;
    result.clientCompleteMs = nowMs - m_startMs;
    result.text = finalText(streamed, m_responseText, m_final.contextNote, m_textFinal, m_final.finalEqualsStream);
    // A payload from the final event has priority; without one it is derived from the final text,
    // which is why result.text must be set first.
    result.codingPayload = m_codingPayload ? m_codingPayload : CodingPayload::fromMarkdown(result.text);
    result.flyRegion = flyRegion;
    return result;
}

CloudAssistError AssistStreamReader::readFailure(const QString &errorText) const
{
    // The split decides about a repeat: a connection error counts as transient in
    // AssistRetryPolicy, while a break after text has arrived is reported as interrupted.
    if (!fullText().isEmpty()) return CloudAssistError::interrupted(interruptedText);
    return CloudAssistError::connection(errorText);
}
