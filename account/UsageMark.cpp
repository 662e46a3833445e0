/*
 * Converts usage marks to and from JSON and picks which queued marks to drop or upload. The stored
 * form is the wire form plus what the server is not sent, and fromStoredJson() reads it back. The
 * list helpers are pure functions that keep the order of the marks they return.
 */
#include "account/UsageMark.h"

QJsonObject UsageMark::toWireJson() const
{
    QJsonObject object{
        {"session_id", sessionID},          {"kind", kind}, {"client_at", clientAt}, {"device_id", deviceID},
        {"client_event_id", clientEventID}, {"seq", seq}};
    // An absent optional leaves its key out; no null is written.
    if (modeID) object.insert("mode_id", *modeID);
    if (isTelemetry()) {
        if (latencyFirstDeltaMs) object.insert("latency_first_delta_ms", *latencyFirstDeltaMs);
        if (latencyTotalMs) object.insert("latency_total_ms", *latencyTotalMs);
        if (latencySource) object.insert("latency_source", *latencySource);
        if (latencyOutcome) object.insert("latency_outcome", *latencyOutcome);
    }
    return object;
}

QJsonObject UsageMark::toStoredJson() const
{
    QJsonObject object = toWireJson();
    // The wire form carries latency values for telemetry marks only; adding them here for the
    // other kinds lets a mark come back from storage unchanged.
    if (!isTelemetry()) {
        if (latencyFirstDeltaMs) object.insert("latency_first_delta_ms", *latencyFirstDeltaMs);
        if (latencyTotalMs) object.insert("latency_total_ms", *latencyTotalMs);
        if (latencySource) object.insert("latency_source", *latencySource);
        if (latencyOutcome) object.insert("latency_outcome", *latencyOutcome);
    }
    if (ownerID) object.insert("owner_id", *ownerID);
    return object;
}

std::optional<UsageMark> UsageMark::fromStoredJson(const QJsonObject &object)
{
    // These fields and seq are required: one missing or of another type rejects the mark. An
    // optional field of the wrong type just counts as absent.
    for (const char *key : {"session_id", "kind", "client_at", "device_id", "client_event_id"})
        if (!object.value(QLatin1String(key)).isString()) return std::nullopt;
    if (!object.value("seq").isDouble()) return std::nullopt;
    const auto text = [&object](const char *key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    const auto number = [&object](const char *key) -> std::optional<qint64> {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isDouble() ? std::optional<qint64>(qint64(value.toDouble())) : std::nullopt;
    };
    return UsageMark{object.value("session_id").toString(),
                     object.value("kind").toString(),
                     text("mode_id"),
                     object.value("client_at").toString(),
                     object.value("device_id").toString(),
                     object.value("client_event_id").toString(),
                     qint64(object.value("seq").toDouble()),
                     number("latency_first_delta_ms"),
                     number("latency_total_ms"),
                     text("latency_source"),
                     text("latency_outcome"),
                     text("owner_id")};
}

namespace UsageMarks {

QList<UsageMark> trimmed(QList<UsageMark> marks, int max)
{
    // With max 3, the marks start, chat_latency, text_input, chat_latency, end lose both latency
    // marks and keep start, text_input, end. Only when no latency mark is left does the front one
    // go.
    while (marks.size() > max) {
        const auto telemetry =
            std::find_if(marks.begin(), marks.end(), [](const UsageMark &mark) { return mark.isTelemetry(); });
        marks.erase(telemetry != marks.end() ? telemetry : marks.begin());
    }
    return marks;
}

QList<UsageMark> nextBatch(const QList<UsageMark> &marks, int size)
{
    QList<UsageMark> batch;
    if (marks.isEmpty()) return batch;
    const bool telemetry = marks.first().isTelemetry();
    for (const UsageMark &mark : marks) {
        // Marks of the other class are passed over, not a stop: from chat_latency, start,
        // chat_latency the batch is both latency marks, and start waits for a later one.
        if (mark.isTelemetry() != telemetry) continue;
        batch.append(mark);
        if (batch.size() == size) break;
    }
    return batch;
}

} // namespace UsageMarks
