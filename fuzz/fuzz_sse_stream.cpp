// The answer stream's bytes: cut into lines in network-sized pieces, then read as events.
#include "assist/AssistEventLineReader.h"
#include "assist/AssistStreamReader.h"

#include <cstdint>
#include <cstdlib>

namespace {

QList<QByteArray> linesOf(QByteArrayView body, qsizetype pieceSize)
{
    AssistEventLineReader reader;
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < body.size(); at += pieceSize)
        lines += reader.feed(body.sliced(at, std::min(pieceSize, body.size() - at)));
    lines += reader.finish();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    // The first byte picks the piece size the network delivers; the rest is the body.
    const qsizetype pieceSize = 1 + data[0] % 7;
    const QByteArrayView body(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);

    const QList<QByteArray> lines = linesOf(body, body.size() + 1);
    // Where the pieces are cut must never change the lines.
    if (linesOf(body, pieceSize) != lines) std::abort();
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
