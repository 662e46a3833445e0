#include "transcription/PulseMonitorCapture.h"

std::shared_ptr<PulseMonitorCapture> PulseMonitorCapture::create(Clock &clock, QList<MeetingApplication> applications)
{
    return std::shared_ptr<PulseMonitorCapture>(new PulseMonitorCapture(clock, std::move(applications)));
}

PulseMonitorCapture::PulseMonitorCapture(Clock &clock, QList<MeetingApplication> applications)
    : PulseCapture(clock, debounceMs)
    , m_applications(std::move(applications))
{
}

PulseMonitorCapture::~PulseMonitorCapture()
{
    shutdown();
}

QString PulseMonitorCapture::outputName() const
{
    QMutexLocker locker(&m_lock);
    return m_outputName;
}

std::expected<QString, CaptureError> PulseMonitorCapture::applicationOutput(PulseConnection &connection) const
{
    if (m_applications.isEmpty()) return QString();
    const auto inputs = connection.sinkInputs();
    if (!inputs) return std::unexpected(queryFailed(inputs.error()));
    for (const MeetingApplication &application : m_applications)
        for (const PulseSinkInput &stream : applicationStreams(*inputs, application)) {
            if (stream.sink == PA_INVALID_INDEX) continue; // linked to no output yet
            const auto name = connection.sinkName(stream.sink);
            if (!name) return std::unexpected(queryFailed(name.error()));
            if (!name->isEmpty()) return *name;
        }
    return QString();
}

std::expected<PulseCapture::Route, CaptureError> PulseMonitorCapture::locate(PulseConnection &connection)
{
    auto sink = applicationOutput(connection);
    if (!sink) return std::unexpected(sink.error());
    if (sink->isEmpty()) {
        const auto defaultSink = connection.defaultSinkName();
        if (!defaultSink) return std::unexpected(queryFailed(defaultSink.error()));
        sink = *defaultSink;
    }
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
    {
        QMutexLocker locker(&m_lock);
        m_outputName = *sink;
    }
    return Route{{Monitor{*source, PA_INVALID_INDEX, source->sourceName}}};
}

std::optional<QString> PulseMonitorCapture::rebuildReason(pa_subscription_event_type_t type, quint32)
{
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
        if (kind != PA_SUBSCRIPTION_EVENT_REMOVE && onStreamsChanged) onStreamsChanged();
        // An application's stream decides the output only when applications were given.
        if (m_applications.isEmpty()) return std::nullopt;
        return QStringLiteral("application stream changed");
    }
    // The server changes when its default output does; outputs come and go as devices do.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
        (facility == PA_SUBSCRIPTION_EVENT_SINK && kind != PA_SUBSCRIPTION_EVENT_CHANGE))
        return QStringLiteral("output device changed");
    return std::nullopt;
}
