// The answer stream's bytes: cut into lines in network-sized pieces, then read as events.
#include "assist/AssistEventLineReader.h"
#include "assist/AssistStreamReader.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Lines {
    QList<QByteArray> lines;
    bool overlong = false; // a line went past the bound
    bool operator==(const Lines &) const = default;
};

Lines linesOf(QByteArrayView body, qsizetype pieceSize,
              qsizetype maxLineBytes = AssistEventLineReader::defaultMaxLineBytes)
{
    AssistEventLineReader reader(maxLineBytes);
    Lines read;
    for (qsizetype at = 0; at < body.size(); at += pieceSize)
        read.lines += reader.feed(body.sliced(at, std::min(pieceSize, body.size() - at)));
    read.lines += reader.finish();
    read.overlong = reader.isOverlong();
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    // The first byte picks the piece size the network delivers; the rest is the body.
    const qsizetype pieceSize = 1 + data[0] % 7;
    const QByteArrayView body(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);

    const QList<QByteArray> lines = linesOf(body, body.size() + 1).lines;
    // Where the pieces are cut must never change the lines.
    if (linesOf(body, pieceSize).lines != lines) std::abort();
    // Nor, with a small bound, the lines and the verdict; no line handed out is past the bound.
    const Lines bounded = linesOf(body, body.size() + 1, 16);
    if (linesOf(body, pieceSize, 16) != bounded) std::abort();
    for (const QByteArray &line : bounded.lines)
        if (line.size() > 16) std::abort();
    qsizetype lineBytes = 0;
    for (const QByteArray &line : lines) {
        if (line.contains('\n') || line.contains('\r')) std::abort();
        lineBytes += line.size();
    }
    if (lineBytes > body.size()) std::abort();

    AssistStreamReader reader(0);
    qsizetype deltaLength = 0;
    for (const QByteArray &line : lines) {
        const auto outcome = reader.readLine(line, 1);
        for (const AssistStreamDelta &delta : outcome.deltas) {
            if (delta.text.isEmpty()) std::abort();
            deltaLength += delta.text.size();
        }
        if (outcome.stop) break;
    }
    // Decoded text is never longer (in UTF-16 units) than the bytes it came from.
    if (reader.fullText().size() > body.size() || deltaLength > body.size()) std::abort();
    const auto result = reader.finish(2, std::nullopt);
    if (result && result->clientCompleteMs != 2) std::abort();
    (void)reader.readFailure(QStringLiteral("reset"));
    return 0;
}
