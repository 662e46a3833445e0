// A message of the speech-to-text stream, as the web socket hands it over.
#include "FuzzCheck.h"

#include "transcription/CloudSTTSession.h"

// Feeds raw fuzz bytes to the message decoder and, when a transcript comes out, checks that its
// text is trimmed, not empty and no longer than the input, and that a segment id has a known
// length and comes only with a final.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const auto message = CloudSTTSession::decodeMessage(bytes);
    if (!message || message->kind != CloudSTTSession::ServerMessage::Kind::transcript) return 0;
    fuzzCheck(!message->text.isEmpty(), "a transcript is never empty");
    fuzzCheck(message->text == message->text.trimmed(), "a transcript is trimmed");
    fuzzCheck(message->text.size() <= bytes.size(), "a transcript is no longer than its message");
    if (message->segmentId) {
        fuzzCheck(message->isFinal, "only a final carries a segment id");
        fuzzCheck(message->segmentId->size() == 26 || message->segmentId->size() == 36, "a segment id is well formed");
    }
    return 0;
}
