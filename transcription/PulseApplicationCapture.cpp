#include "transcription/PulseApplicationCapture.h"

std::shared_ptr<PulseApplicationCapture> PulseApplicationCapture::create(Clock &clock, MeetingApplication application)
{
    return std::shared_ptr<PulseApplicationCapture>(new PulseApplicationCapture(clock, std::move(application)));
}

PulseApplicationCapture::PulseApplicationCapture(Clock &clock, MeetingApplication application)
    : PulseCapture(clock, debounceMs)
    , m_application(std::move(application))
{
}

CaptureError PulseApplicationCapture::notPlaying(const QString &application)
{
    return {QStringLiteral("%1 is not playing audio.").arg(application)};
}

PulseApplicationCapture::~PulseApplicationCapture()
{
    shutdown();
}

std::expected<PulseCapture::Route, CaptureError> PulseApplicationCapture::locate(PulseConnection &connection)
{
    const auto inputs = connection.sinkInputs();
    if (!inputs) return std::unexpected(queryFailed(inputs.error()));
    const auto stream = meetingStream(*inputs, {m_application}, m_followed);
    if (!stream) return std::unexpected(notPlaying(m_application.displayName));
    const auto monitor = connection.monitorOfSink({}, stream->sink);
    if (!monitor) return std::unexpected(queryFailed(monitor.error()));
    if (!*monitor) return std::unexpected(noOutputDevice());
    if ((*monitor)->isEmpty()) return std::unexpected(noMonitor());
    const auto format = connection.sourceFormat(**monitor);
    if (!format) return std::unexpected(queryFailed(format.error()));
    if (!*format) return std::unexpected(noMonitor());
    m_followed = stream->index;
    return Route{**format, stream->index, QString::number(stream->index) + u'@' + **monitor};
}

std::optional<QString> PulseApplicationCapture::rebuildReason(pa_subscription_event_type_t type, quint32)
{
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) return QStringLiteral("application stream changed");
    if (facility == PA_SUBSCRIPTION_EVENT_SINK &&
        (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE)
        return QStringLiteral("output device changed");
    return std::nullopt;
}
