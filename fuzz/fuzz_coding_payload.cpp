// A coding answer: the service's "coding_payload" object, a stored one, and one cut from plain text.
#include "FuzzCheck.h"

#include "rendering/CodingPayload.h"
#include "support/Text.h"

#include <QJsonDocument>

namespace {

// Holds for a payload from either the service's object or plain text. The input size is in bytes,
// which still bounds the decoded text: UTF-8 never decodes to more UTF-16 units than it has bytes.
void checkPayload(const CodingPayload &payload, qsizetype inputSize)
{
    fuzzCheck(!Text::isBlank(payload.code), "a coding answer has code");
    fuzzCheck(payload.code.size() <= inputSize && payload.prose.size() <= inputSize + 2,
              "a coding answer is no longer than its source");
    const auto reread = CodingPayload::decode(payload.toJson());
    fuzzCheck(reread && *reread == payload, "a coding answer's stored form reads back unchanged");
    const MessageSegments segments = payload.segments();
    // The empty test comes first because first() may not be called on an empty list.
    fuzzCheck(!segments.isEmpty() && segments.first().isCode(), "a coding answer shows its code first");
    (void)CodingPayload::sanitized(payload, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) {
        if (const auto payload = CodingPayload::fromJson(document.object())) checkPayload(*payload, bytes.size());
        // An object may also be read as a stored answer; that one is only cut into segments, with
        // no size check.
        if (const auto stored = CodingPayload::decode(document.object())) (void)stored->segments();
        return 0;
    }
    // Reached by everything that is not a JSON object, including arrays and broken JSON, which is
    // then read as Markdown.
    if (const auto payload = CodingPayload::fromMarkdown(QString::fromUtf8(bytes)))
        checkPayload(*payload, bytes.size());
    return 0;
}
