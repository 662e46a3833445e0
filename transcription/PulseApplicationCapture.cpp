/*
 * Works out which output monitors carry one application's streams, and which server events make
 * that answer stale. Each lookup builds its route from the server's current stream list, so
 * nothing from an earlier lookup lingers. Streams that cannot be recorded are passed over as long
 * as another one can; an error is returned only when none is left.
 */
#include "transcription/PulseApplicationCapture.h"

std::shared_ptr<PulseApplicationCapture> PulseApplicationCapture::create(Clock &clock, MeetingApplication application)
{
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<PulseApplicationCapture>(new PulseApplicationCapture(clock, std::move(application)));
}

PulseApplicationCapture::PulseApplicationCapture(Clock &clock, MeetingApplication application)
    : PulseCapture(clock, debounceMs, Delivery::mixed)
    , m_application(std::move(application))
{
}

CaptureError PulseApplicationCapture::notPlaying(const QString &application)
{
    return {QStringLiteral("%1 is not playing audio.").arg(application), CaptureError::Kind::applicationGone};
}

CaptureError PulseApplicationCapture::notLinked(const QString &application)
{
    return {QStringLiteral("%1 plays to no output.").arg(application), CaptureError::Kind::applicationUnlinked};
}

PulseApplicationCapture::~PulseApplicationCapture()
{
    // Called here because this class's overrides and `m_application` are gone once the base
    // destructor runs.
    shutdown();
}

std::expected<PulseCapture::Route, CaptureError> PulseApplicationCapture::locate(PulseConnection &connection)
{
    const auto inputs = connection.sinkInputs();
    if (!inputs) return std::unexpected(queryFailed(inputs.error()));
    const QList<PulseSinkInput> streams = applicationStreams(*inputs, m_application);
    if (streams.isEmpty()) return std::unexpected(notPlaying(m_application.displayName));
    Route route;
    std::optional<CaptureError> failure;
    for (const PulseSinkInput &stream : streams) {
        // PipeWire lists a stream before its session manager has linked it to an output (and keeps one that
        // the application asked to be left alone): there is no output whose share of it could be recorded.
        if (stream.sink == PA_INVALID_INDEX) {
            // Marks the route as partial while the linked streams are still recorded.
            route.incomplete = true;
            continue;
        }
        const auto source = monitorSource(connection, {}, stream.sink);
        if (!source) {
            // Only the first lookup error is kept, and it matters only if no monitor is found.
            if (!failure) failure = source.error();
            continue;
        }
        // The key joins stream and source, as in "42@name", so a stream moved to another output
        // gets a new key.
        route.monitors.append({*source, stream.index, QString::number(stream.index) + u'@' + source->sourceName});
    }
    // A lookup error takes precedence over "plays to no output", which is left for when every
    // stream was unlinked.
    if (route.monitors.isEmpty()) return std::unexpected(failure.value_or(notLinked(m_application.displayName)));
    return route;
}

std::optional<QString> PulseApplicationCapture::rebuildReason(pa_subscription_event_type_t type, quint32)
{
    // The event type packs the kind of object and the operation into one value, hence the two
    // masks.
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // Any stream event counts, even another application's, since the index is not looked at; for
    // outputs only removal does.
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) return QStringLiteral("application stream changed");
    if (facility == PA_SUBSCRIPTION_EVENT_SINK &&
        (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE)
        return QStringLiteral("output device changed");
    return std::nullopt;
}
