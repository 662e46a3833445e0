/*
 * Turns the answer service's JSON into the text, metrics and coding payload of an AssistResult.
 * Small typed readers return nullopt for a missing or mistyped key, and the larger functions build
 * their fallbacks on that. A single answer runs through singleResponseResult(), which sets the
 * text, then the metrics, then the payload; finalText() and validateStreamCompletion() settle a
 * streamed one. The functions keep no state between calls.
 */
#include "assist/AssistAnswerParsing.h"

#include "support/JsonCoding.h"
#include "support/Logging.h"
#include "support/Text.h"

#include <QJsonArray>

#include <cmath>

namespace AssistAnswerParsing {

namespace {

std::optional<bool> boolean(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

std::optional<QJsonObject> objectMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject()) return std::nullopt;
    return value.toObject();
}

QString trimmed(const QString &text)
{
    return Text::trimmed(text, Text::Trim::whitespacesAndNewlines);
}

} // namespace

std::optional<qint64> integer(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // Converting a number outside qint64's range is undefined: a server's 1e75 is no count.
    constexpr double limit = 9223372036854775808.0; // 2^63
    // The range test is negated as a whole so that NaN fails it as well. -2^63 fits and 2^63 does
    // not; 12.0 passes as 12, while 12.5 counts as absent.
    if (!(number >= -limit && number < limit) || number != std::trunc(number)) return std::nullopt;
    return qint64(number);
}

std::optional<QString> string(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// Picks the text in three steps. With guaranteed equality the streamed text wins, without a note.
// Otherwise, when both texts exist, equal ones give the streamed text with the note in front, and
// different ones give `textFinal`, or the streamed text if there is none. With either missing, the
// last line decides the same way. For example, "Hi" streamed and confirmed with the note " A "
// becomes "<context_note>A</context_note>", a blank line and "Hi"; had the service sent "Hi!" and
// a final "Hello", the result would be "Hello".
QString finalText(const QString &streamed, const std::optional<QString> &responseText,
                  const std::optional<QString> &contextNote, const std::optional<QString> &textFinal,
                  bool serverGuaranteesEquality)
{
    const std::optional<QString> note = contextNote ? std::optional(trimmed(*contextNote)) : std::nullopt;
    const auto wrapped = [&](const QString &text) {
        // A note of nothing but whitespace is empty after trimming and adds no tags.
        if (!note || note->isEmpty()) return text;
        return QStringLiteral("<context_note>") + *note + QStringLiteral("</context_note>\n\n") + text;
    };
    const auto logMismatch = [&] {
        // Logs the two lengths, not the answer's words.
        qCInfo(lcAssist, "[CloudAssistClient] stream_final_mismatch streamed=%d final=%d",
               Text::graphemeCount(streamed), Text::graphemeCount(responseText.value_or(QString())));
    };
    if (serverGuaranteesEquality && !streamed.isEmpty()) {
        if (responseText && *responseText != streamed) logMismatch();
        return streamed;
    }
    if (responseText && !streamed.isEmpty()) {
        if (*responseText == streamed) return wrapped(streamed);
        logMismatch();
        return textFinal.value_or(streamed);
    }
    return textFinal.value_or(streamed);
}

std::expected<void, CloudAssistError> validateStreamCompletion(bool receivedDone, bool hasText)
{
    // The final event is enough, even when no text came with it.
    if (receivedDone) return {};
    if (hasText) return std::unexpected(CloudAssistError::interrupted(interruptedText));
    return std::unexpected(CloudAssistError::connection(noResponseText));
}

std::optional<QString> providerFailureMessage(const QJsonObject &event)
{
    // The value of "error" does not matter, just its presence, while "done" must be the boolean
    // true: an absent or mistyped one compares unequal.
    if (!event.contains(QLatin1String("error")) || boolean(event, QStringLiteral("done")) != true) return std::nullopt;
    return string(event, QStringLiteral("message"))
        .value_or(QStringLiteral("No AI provider is currently available. Please try again shortly."));
}

std::pair<bool, std::optional<QString>> incompleteInfo(const std::optional<QJsonObject> &object)
{
    if (!object) return {false, std::nullopt};
    // The reason is passed on whatever the flag says, so callers must look at the flag first.
    return {boolean(*object, QStringLiteral("incomplete")).value_or(false),
            string(*object, QStringLiteral("incomplete_reason"))};
}

bool repairAvailable(const std::optional<QJsonObject> &object)
{
    if (!object) return false;
    // A false here does not settle it: a repair deferred in prompt_layer.validation still makes
    // one available.
    if (boolean(*object, QStringLiteral("repair_available")) == true) return true;
    const auto layer = objectMember(*object, QStringLiteral("prompt_layer"));
    const auto validation = layer ? objectMember(*layer, QStringLiteral("validation")) : std::nullopt;
    return validation && boolean(*validation, QStringLiteral("repair_deferred")).value_or(false);
}

std::optional<QMap<QString, bool>> validationFlags(const std::optional<QJsonObject> &promptLayer)
{
    if (!promptLayer) return std::nullopt;
    const auto validation = objectMember(*promptLayer, QStringLiteral("validation"));
    if (!validation) return std::nullopt;
    QMap<QString, bool> flags;
    // Members that are not booleans are skipped, so {"a": true, "n": 3} gives just a. When none is
    // left the result is nullopt, not an empty map.
    for (auto it = validation->begin(); it != validation->end(); ++it)
        if (it.value().isBool()) flags.insert(it.key(), it.value().toBool());
    if (flags.isEmpty()) return std::nullopt;
    return flags;
}

std::optional<CodingPayload> codingPayload(const QJsonObject &event, const std::optional<QString> &fallbackText)
{
    if (const auto object = objectMember(event, QStringLiteral("coding_payload"))) {
        if (auto payload = CodingPayload::fromJson(*object)) return payload;
        // An object that cannot be read is no failure: after the warning, the payload is sought in
        // the answer's Markdown.
        qCWarning(lcAssist, "[CloudAssistClient] WARNING: coding_payload present but failed to parse — keys: %s",
                  qPrintable(object->keys().join(QLatin1Char(','))));
    }
    // An empty "text_final" is still a string and wins over the fallback, which is used when the
    // key is absent or mistyped.
    const std::optional<QString> text =
        string(event, QStringLiteral("text_final")).or_else([&] { return fallbackText; });
    if (!text) return std::nullopt;
    return CodingPayload::fromMarkdown(*text);
}

void applyFinalMetrics(const QJsonObject &object, AssistResult &result)
{
    // A missing model keeps the one already in `result`, unlike the token counts and times below,
    // which are overwritten with nullopt.
    if (const auto model = string(object, QStringLiteral("model"))) result.model = *model;
    result.inputTokens = integer(object, QStringLiteral("input_tokens"));
    result.outputTokens = integer(object, QStringLiteral("output_tokens"));
    result.firstTokenMs = integer(object, QStringLiteral("t_first_token_ms"));
    // "latency_ms" stands in when "t_complete_ms" is absent or no whole number.
    result.completeMs = integer(object, QStringLiteral("t_complete_ms")).or_else([&] {
        return integer(object, QStringLiteral("latency_ms"));
    });
    result.cached = boolean(object, QStringLiteral("cached")).value_or(false);
    result.preLlmMs = integer(object, QStringLiteral("t_pre_llm_ms"));
    result.llmTtftMs = integer(object, QStringLiteral("t_llm_ttft_ms"));
    // Once the layer is present its three values are replaced together, so a key missing inside it
    // clears the earlier value.
    if (const auto layer = objectMember(object, QStringLiteral("prompt_layer"))) {
        result.promptTier = string(*layer, QStringLiteral("model_tier"));
        result.promptStyle = string(*layer, QStringLiteral("answer_style"));
        result.validationFlags = validationFlags(layer);
    }
    result.repairAvailable = repairAvailable(object);
    std::tie(result.incomplete, result.incompleteReason) = incompleteInfo(object);
}

AssistResult singleResponseResult(const std::optional<QJsonObject> &object, qint64 clientMs,
                                  const std::optional<QString> &flyRegion)
{
    AssistResult result;
    if (object) {
        result.text = string(*object, QStringLiteral("text")).value_or(QString());
        applyFinalMetrics(*object, result);
        // Comes after the text is set, since that text is the Markdown fallback for the payload.
        result.codingPayload = codingPayload(*object, result.text);
    }
    // The body arrives as a whole, so the first token and the completion share one time; both are
    // set even without an object, when the text stays empty.
    result.clientFirstTokenMs = clientMs;
    result.clientCompleteMs = clientMs;
    result.flyRegion = flyRegion;
    return result;
}

} // namespace AssistAnswerParsing
