#include "devcloud/ScriptPlayer.h"

#include <QTimer>

namespace devcloud {

namespace {

void playEvents(QList<ScriptedEvent> events, qsizetype next, std::optional<int> dropAfter, ResponseWriter writer)
{
    if (!writer.isStreaming()) return; // the client went away
    if (dropAfter && next >= *dropAfter) {
        writer.drop();
        return;
    }
    if (next >= events.size()) {
        writer.finish();
        return;
    }
    const int delayMs = events[next].delayMs;
    auto send = [events = std::move(events), next, dropAfter, writer] {
        if (events[next].raw)
            writer.writeRaw(events[next].data);
        else
            writer.writeEvent(events[next].data);
        playEvents(events, next + 1, dropAfter, writer);
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, writer.context(), std::move(send));
    else
        send();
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
        playEvents(reply.events, 0, dropAfter, writer);
    } else if (reply.drop) {
        writer.drop(status, reply.headers);
    } else {
        writer.send(status, reply.body, reply.headers);
    }
}

} // namespace devcloud
