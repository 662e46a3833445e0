#include "devcloud/ScriptPlayer.h"

#include <QTimer>

#include <memory>

namespace devcloud {

namespace {

struct EventPlayback {
    QList<ScriptedEvent> events;
    std::optional<int> dropAfter;
    ResponseWriter writer;
};

// Sends the events from `next` on, those due at once in one go; an event with a delay waits for a timer on
// the connection, and the rest go on from there. `waited`: the delay of `next` is over.
void playEvents(const std::shared_ptr<const EventPlayback> &playback, qsizetype next, bool waited)
{
    const ResponseWriter &writer = playback->writer;
    for (;; ++next, waited = false) {
        if (!writer.isStreaming()) return; // the client went away
        if (playback->dropAfter && next >= *playback->dropAfter) {
            writer.drop();
            return;
        }
        if (next >= playback->events.size()) {
            writer.finish();
            return;
        }
        const ScriptedEvent &event = playback->events.at(next);
        if (event.delayMs > 0 && !waited) {
            QTimer::singleShot(event.delayMs, writer.context(), [playback, next] { playEvents(playback, next, true); });
            return;
        }
        if (event.raw)
            writer.writeRaw(event.data);
        else
            writer.writeEvent(event.data);
    }
}

} // namespace

void playScriptedReply(const ScriptedReply &reply, ResponseWriter writer)
{
    const int status = reply.status.value_or(200);
    if (reply.closeBeforeHead) {
        writer.close();
    } else if (reply.isStream()) {
        writer.startEvents(status, reply.headers);
        // "drop" on a stream closes it after the last event instead of finishing it.
        const std::optional<int> dropAfter =
            reply.drop && !reply.dropAfterEvents ? std::optional<int>(int(reply.events.size())) : reply.dropAfterEvents;
        playEvents(std::make_shared<const EventPlayback>(reply.events, dropAfter, writer), 0, false);
    } else if (reply.drop) {
        writer.drop(status, reply.headers);
    } else {
        writer.send(status, reply.body, reply.headers);
    }
}

} // namespace devcloud
