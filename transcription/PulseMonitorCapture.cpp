#include "transcription/PulseMonitorCapture.h"

std::shared_ptr<PulseMonitorCapture> PulseMonitorCapture::create(Clock &clock)
{
    return std::shared_ptr<PulseMonitorCapture>(new PulseMonitorCapture(clock));
}

PulseMonitorCapture::PulseMonitorCapture(Clock &clock)
    : PulseCapture(clock, debounceMs)
{
}

PulseMonitorCapture::~PulseMonitorCapture()
{
    shutdown();
}

std::expected<PulseCapture::Route, CaptureError> PulseMonitorCapture::locate(PulseConnection &connection)
{
    const auto sink = connection.defaultSinkName();
    if (!sink) return std::unexpected(queryFailed(sink.error()));
    if (sink->isEmpty()) return std::unexpected(noOutputDevice());
    // PipeWire names the default so for a few milliseconds after the default output went, until it has
    // chosen the next one; a server event follows that choice. A connection that saw the output go may be
    // told so for good: the capture asks a new connection again.
    if (*sink == u"@DEFAULT_SINK@") {
        CaptureError settling = noOutputDevice();
        settling.kind = CaptureError::Kind::routeSettling;
        return std::unexpected(settling);
    }
    const auto source = monitorSource(connection, *sink);
    if (!source) return std::unexpected(source.error());
    return Route{{Monitor{*source, PA_INVALID_INDEX, source->sourceName}}};
}

std::optional<QString> PulseMonitorCapture::rebuildReason(pa_subscription_event_type_t type, quint32)
{
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // The server changes when its default output does; outputs come and go as devices do.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
        (facility == PA_SUBSCRIPTION_EVENT_SINK && kind != PA_SUBSCRIPTION_EVENT_CHANGE))
        return QStringLiteral("output device changed");
    return std::nullopt;
}
