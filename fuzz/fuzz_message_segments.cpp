// An answer's text, cut into prose and code at once and as it streams in two or three deltas.
#include "FuzzCheck.h"

#include "rendering/MessageMarkdownParser.h"

namespace {

// A cut that never splits a surrogate pair: the service's deltas are whole strings.
qsizetype cutAt(const QString &text, qsizetype at)
{
    at = std::clamp<qsizetype>(at, 0, text.size());
    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate()) --at;
    return at;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    // The first two bytes say where the deltas end; the rest is the text.
    const QString text = QString::fromUtf8(fuzzBytes(data + 2, size - 2));
    const qsizetype first = cutAt(text, text.size() * data[0] / 255);
    const qsizetype second = cutAt(text, first + (text.size() - first) * data[1] / 255);

    const MessageSegments whole = MessageMarkdownParser::segments(text);
    fuzzCheck(!whole.isEmpty(), "there is always a segment");
    qsizetype length = 0;
    for (const MessageSegment &segment : whole)
        length += segment.text.size() + segment.language.size() + segment.body.size();
    fuzzCheck(length <= text.size() + 1, "the segments hold no more than the text");

    auto grown = MessageMarkdownParser::segmentsAfter(text.left(first), {});
    grown = MessageMarkdownParser::segmentsAfter(text.left(second), std::move(grown));
    grown = MessageMarkdownParser::segmentsAfter(text, std::move(grown));
    fuzzCheck(grown.parsedLength == text.size(), "the streamed segments are of the whole text");
    fuzzCheck(grown.segments == whole, "streamed text gives the segments the whole text gives");

    (void)MessageMarkdownParser::segmentsCodeFirst(text);
    return 0;
}
