#pragma once

#include "assist/AssistResult.h"
#include "assist/CloudAssistError.h"

#include <QJsonObject>

#include <expected>
#include <optional>
#include <utility>

// Readers of the answer service's final event and of its single (non-streamed) answer: the same keys
// mean the same things in both. A value of another JSON type than expected counts as absent.
namespace AssistAnswerParsing {

inline const QString interruptedText =
    QStringLiteral("Answer interrupted. Partial text is preserved; use Retry answer to try again.");
inline const QString noResponseText = QStringLiteral("Stream ended before any response");

std::optional<qint64> integer(const QJsonObject &object, const QString &key);
std::optional<QString> string(const QJsonObject &object, const QString &key);

// The answer text: the streamed text, or the service's final text when its own copy of the answer
// differs from what was streamed; a context note goes in front of a text the service confirmed.
QString finalText(const QString &streamed, const std::optional<QString> &responseText,
                  const std::optional<QString> &contextNote, const std::optional<QString> &textFinal,
                  bool serverGuaranteesEquality);
// Fails when the stream ended without its final event: interrupted after some text, else no response.
std::expected<void, CloudAssistError> validateStreamCompletion(bool receivedDone, bool hasText);
// The text of a provider failure announced by a final event ("error" present, "done" true).
std::optional<QString> providerFailureMessage(const QJsonObject &event);
std::pair<bool, std::optional<QString>> incompleteInfo(const std::optional<QJsonObject> &object);
bool repairAvailable(const std::optional<QJsonObject> &object);
std::optional<QMap<QString, bool>> validationFlags(const std::optional<QJsonObject> &promptLayer);
std::optional<CodingPayload> codingPayload(const QJsonObject &event, const std::optional<QString> &fallbackText);

// The metrics every final answer object carries ("model", tokens, times, "cached", prompt layer,
// repair and incomplete flags) copied into `result`; the prompt layer's values stay when it is missing.
void applyFinalMetrics(const QJsonObject &object, AssistResult &result);

// The Result of a single answer object (non-streamed); `object` empty when the body was no JSON object.
AssistResult singleResponseResult(const std::optional<QJsonObject> &object, qint64 clientMs,
                                  const std::optional<QString> &flyRegion);

} // namespace AssistAnswerParsing
