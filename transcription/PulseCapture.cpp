#include "transcription/PulseCapture.h"

#include "support/PoolJob.h"
#include "transcription/CaptureRouteChange.h"
#include "transcription/PCMConverter.h"

#include <QThread>

#include <QCoroFuture>

#include <cstring>

namespace {

constexpr auto streamName = "Quillet meeting audio";
// The server's transfer size and its source's latency target: small, for low latency.
constexpr pa_usec_t fragmentUs = 20'000;

} // namespace

// One record stream and what the mainloop thread keeps for it.
struct PulseCapture::RecordStream {
    PulseCapture *owner = nullptr;
    QString key;
    pa_stream *stream = nullptr;
    bool delivering = false; // its format is read and the server has not ended it
    int rate = 0;
    int channels = 0;
    qsizetype deliveryBytes = 0; // what is handed on at once: one delivery period
    QByteArray pending;          // received, not yet handed on
    PCMConverter converter;      // to the speech format, when mixed
    int mixerInput = -1;
};

CaptureError PulseCapture::connectFailed(const QString &reason)
{
    return {QStringLiteral("Could not tap system audio (%1).").arg(reason), CaptureError::Kind::serverLost};
}

CaptureError PulseCapture::queryFailed(const QString &reason)
{
    return {QStringLiteral("Could not open the audio device (%1).").arg(reason)};
}

CaptureError PulseCapture::streamFailed(const QString &reason)
{
    return {QStringLiteral("Could not read system audio (%1).").arg(reason)};
}

CaptureError PulseCapture::startFailed(const QString &reason)
{
    return {QStringLiteral("Could not start system audio (%1).").arg(reason)};
}

CaptureError PulseCapture::noOutputDevice()
{
    return {QStringLiteral("No audio output device is available.")};
}

CaptureError PulseCapture::noMonitor()
{
    return {QStringLiteral("The audio output has no monitor to record from.")};
}

std::expected<PulseSourceFormat, CaptureError> PulseCapture::monitorSource(PulseConnection &connection,
                                                                           const QString &sinkName, quint32 sinkIndex)
{
    const auto monitor = connection.monitorOfSink(sinkName, sinkIndex);
    if (!monitor) return std::unexpected(queryFailed(monitor.error()));
    if (!*monitor) return std::unexpected(noOutputDevice());
    if ((*monitor)->isEmpty()) return std::unexpected(noMonitor());
    const auto format = connection.sourceFormat(**monitor);
    if (!format) return std::unexpected(queryFailed(format.error()));
    if (!*format) return std::unexpected(noMonitor());
    return **format;
}

CaptureError PulseCapture::unsupportedFormat()
{
    return {QStringLiteral("System audio is in an unsupported format.")};
}

CaptureError PulseCapture::cancelled()
{
    return {QStringLiteral("Meeting audio capture was stopped.")};
}

PulseCapture::PulseCapture(Clock &clock, qint64 debounceMs, Delivery delivery)
    : m_clock(clock)
    , m_debounceMs(debounceMs)
    , m_delivery(delivery)
    , m_control(std::make_unique<QObject>())
{
    m_operations.setMaxThreadCount(1);
}

PulseCapture::~PulseCapture()
{
    shutdown();
    if (m_control->thread() == QThread::currentThread())
        m_control.reset();
    else
        m_control.release()->deleteLater();
}

void PulseCapture::shutdown()
{
    {
        QMutexLocker locker(&m_lock);
        m_stopped = true;
    }
    m_operations.waitForDone();
    closeConnection();
    m_onPCM = {};
}

bool PulseCapture::isStopped() const
{
    QMutexLocker locker(&m_lock);
    return m_stopped;
}

bool PulseCapture::streamAlive() const
{
    if (!m_connection) return false;
    PulseConnection::Lock lock(*m_connection);
    return std::ranges::any_of(m_streams, &RecordStream::delivering);
}

QCoro::Task<std::expected<void, CaptureError>> PulseCapture::start(PCMHandler onPCM)
{
    {
        QMutexLocker locker(&m_lock);
        m_stopped = false;
    }
    QFuture<std::expected<void, CaptureError>> started =
        runInPool(m_operations, [this, onPCM = std::move(onPCM)]() -> std::expected<void, CaptureError> {
            if (isStopped()) return std::unexpected(cancelled());
            closeAllStreams(); // a second start without a stop builds afresh
            m_onPCM = onPCM;
            if (m_delivery == Delivery::mixed) {
                m_mixer = std::make_unique<PCMMixer>(mixWaitMs);
                m_mixClock.start();
            }
            m_lastRebuildFailure.reset();
            m_retries = 0;
            m_settlingLooks = 0;
            auto route = connectAndLocate();
            if (!route) {
                closeConnection(); // a failed start leaves nothing running, no events either
                return std::unexpected(route.error());
            }
            const std::optional<CaptureError> failure =
                openStreams(*route, CaptureRouteChange::between({}, route->keys()).open);
            if (m_streams.empty()) {
                closeConnection();
                return std::unexpected(*failure);
            }
            lookAgainIfIncomplete(*route, QStringLiteral("application stream changed"));
            return {};
        });
    const std::expected<void, CaptureError> result = co_await started;
    co_return result;
}

QCoro::Task<> PulseCapture::stop()
{
    {
        QMutexLocker locker(&m_lock);
        m_stopped = true;
    }
    if (m_pendingRebuild) m_clock.cancel(std::exchange(m_pendingRebuild, 0));
    QFuture<void> stopped = runInPool(m_operations, [this] {
        closeConnection();
        m_onPCM = {}; // no mainloop runs any more: nothing can call it now
    });
    co_await stopped;
}

std::expected<PulseCapture::Route, CaptureError> PulseCapture::connectAndLocate()
{
    auto route = locateOnConnection();
    // PipeWire's pulse server may go on naming the default output by its alias, for good, to a connection
    // that saw the output go, while a new connection names the output there now: a settling answer is
    // asked again on a new connection, unless a stream still records on this one.
    if (!route && route.error().kind == CaptureError::Kind::routeSettling && !streamAlive()) {
        closeConnection();
        route = locateOnConnection();
    }
    return route;
}

std::expected<PulseCapture::Route, CaptureError> PulseCapture::locateOnConnection()
{
    if (!m_connection || !m_connection->isReady()) {
        closeConnection();
        auto opened = PulseConnection::open([this](pa_subscription_event_type_t type, quint32 index) {
            if (auto reason = rebuildReason(type, index)) postRebuild(*reason);
        });
        if (!opened) return std::unexpected(connectFailed(opened.error()));
        m_connection = std::move(*opened);
    }
    auto route = locate(*m_connection);
    if (!route) return route;
    route->monitors.removeIf([](const Monitor &m) { return m.source.rate == 0 || m.source.channels == 0; });
    if (route->monitors.isEmpty()) return std::unexpected(unsupportedFormat());
    return route;
}

std::expected<void, CaptureError> PulseCapture::openStream(const Monitor &monitor)
{
    PulseConnection::Lock lock(*m_connection);
    pa_context *context = m_connection->context();
    auto recorded = std::make_unique<RecordStream>();
    RecordStream &stream = *recorded;
    stream.owner = this;
    stream.key = monitor.key;
    // The output's own rate and channels: the converter downmixes and resamples. Servers downmix
    // differently (PipeWire's mono is 3 dB louder than PulseAudio's, and loud speech clips), and asked
    // for 16 kHz, the server's resampler costs it more than the converter costs us.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, monitor.source.rate, monitor.source.channels};
    const pa_channel_map *map =
        pa_channel_map_compatible(&monitor.source.channelMap, &spec) ? &monitor.source.channelMap : nullptr;
    stream.stream = pa_stream_new(context, streamName, &spec, map);
    if (!stream.stream) return std::unexpected(streamFailed(m_connection->lastError()));
    if (monitor.sinkInput != PA_INVALID_INDEX && pa_stream_set_monitor_stream(stream.stream, monitor.sinkInput) < 0) {
        const QString reason = m_connection->lastError();
        dropStream(stream);
        return std::unexpected(streamFailed(reason));
    }
    m_mainloop = m_connection->mainloop();
    pa_stream_set_state_callback(stream.stream, &PulseCapture::streamStateChanged, &stream);
    pa_stream_set_read_callback(stream.stream, &PulseCapture::streamReadable, &stream);

    pa_buffer_attr attributes;
    std::memset(&attributes, 0xff, sizeof attributes); // every field: the server's choice
    attributes.fragsize = quint32(pa_usec_to_bytes(fragmentUs, &spec));
    const QByteArray source = monitor.source.sourceName.toUtf8();
    // Never let the server move the stream elsewhere (it would pick a microphone when the monitor goes).
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream.stream, source.constData(), &attributes, flags) < 0) {
        const QString reason = m_connection->lastError();
        dropStream(stream);
        return std::unexpected(startFailed(reason));
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream.stream);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) {
            const QString reason = m_connection->lastError();
            dropStream(stream);
            return std::unexpected(startFailed(reason));
        }
        pa_threaded_mainloop_wait(m_connection->mainloop());
    }
    // Buffers carry the format the server delivers, whatever was asked.
    const pa_sample_spec *delivered = pa_stream_get_sample_spec(stream.stream);
    if (!delivered || delivered->format != PA_SAMPLE_FLOAT32NE) {
        dropStream(stream);
        return std::unexpected(unsupportedFormat());
    }
    stream.rate = int(delivered->rate);
    stream.channels = delivered->channels;
    stream.deliveryBytes = qsizetype(pa_usec_to_bytes(PulseConnection::deliveryPeriodUs, delivered));
    stream.pending.reserve(4 * stream.deliveryBytes);
    if (m_mixer) stream.mixerInput = m_mixer->addInput(m_mixClock.elapsed());
    stream.delivering = true;
    m_streams.push_back(std::move(recorded));
    paceReads();
    return {};
}

void PulseCapture::paceReads()
{
    qint64 bytesPerSecond = 0;
    for (const auto &stream : m_streams)
        bytesPerSecond += qint64(stream->rate) * stream->channels * qint64(sizeof(float));
    const pa_usec_t held =
        bytesPerSecond > 0 ? pa_usec_t(heldReadBytes * qint64(PA_USEC_PER_SEC) / bytesPerSecond) : PA_USEC_PER_SEC;
    m_connection->setReadPeriod(std::min(held, PulseConnection::deliveryPeriodUs));
}

std::optional<CaptureError> PulseCapture::openStreams(const Route &route, const QList<qsizetype> &which)
{
    std::optional<CaptureError> failure;
    for (qsizetype index : which)
        if (auto opened = openStream(route.monitors[index]); !opened && !failure) failure = opened.error();
    return failure;
}

QStringList PulseCapture::Route::keys() const
{
    QStringList keys;
    for (const Monitor &monitor : monitors)
        keys.append(monitor.key);
    return keys;
}

void PulseCapture::dropStream(RecordStream &stream)
{
    if (m_mixer && stream.mixerInput >= 0) m_mixer->removeInput(std::exchange(stream.mixerInput, -1));
    stream.delivering = false;
    if (!stream.stream) return;
    pa_stream_set_state_callback(stream.stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream.stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream.stream))) pa_stream_disconnect(stream.stream);
    pa_stream_unref(stream.stream);
    stream.stream = nullptr;
}

void PulseCapture::closeStreams(const QList<qsizetype> &which)
{
    if (!m_connection || which.isEmpty()) return;
    PulseConnection::Lock lock(*m_connection);
    for (qsizetype index : which)
        dropStream(*m_streams[size_t(index)]);
    std::erase_if(m_streams, [](const std::unique_ptr<RecordStream> &s) { return !s->stream; });
    paceReads();
}

void PulseCapture::closeAllStreams()
{
    if (m_connection) {
        PulseConnection::Lock lock(*m_connection);
        for (const auto &stream : m_streams)
            dropStream(*stream);
    }
    m_streams.clear();
}

void PulseCapture::closeConnection()
{
    closeAllStreams();
    m_connection.reset();
}

void PulseCapture::streamStateChanged(pa_stream *stream, void *userdata)
{
    auto &recorded = *static_cast<RecordStream *>(userdata);
    PulseCapture *self = recorded.owner;
    pa_threaded_mainloop_signal(self->m_mainloop, 0);
    if (!recorded.delivering || PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) return;
    // Ended by the server: its source or the followed stream went away ("Entity killed"), or the server did.
    // The mix goes on with the other streams meanwhile.
    recorded.delivering = false;
    if (self->m_mixer && recorded.mixerInput >= 0) self->m_mixer->removeInput(std::exchange(recorded.mixerInput, -1));
    self->postRebuild(QStringLiteral("audio stream ended"));
}

void PulseCapture::streamReadable(pa_stream *stream, size_t, void *userdata)
{
    auto &recorded = *static_cast<RecordStream *>(userdata);
    // Audio can come before the opening thread has read the stream's format (PipeWire sends at once):
    // it stays in the stream until then, and is read with what follows.
    if (!recorded.delivering) return;
    const void *data = nullptr;
    size_t bytes = 0;
    while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        // No data: a hole in the stream, nothing to deliver.
        if (data) recorded.pending.append(static_cast<const char *>(data), qsizetype(bytes));
        pa_stream_drop(stream);
    }
    // The server sends whatever its output rendered, often a few milliseconds at a time: the consumer
    // gets the audio once a delivery period's worth has gathered, in the buffer kept for it.
    if (recorded.pending.size() < recorded.deliveryBytes) return;
    recorded.owner->deliver(recorded);
    recorded.pending.resize(0);
}

void PulseCapture::deliver(RecordStream &stream)
{
    const PCMBuffer recorded{stream.rate, stream.channels, PCMBuffer::SampleType::float32,
                             QByteArray::fromRawData(stream.pending.constData(), stream.pending.size())};
    if (!m_mixer) {
        if (m_onPCM) m_onPCM(recorded);
        return;
    }
    const QList<float> *converted = stream.converter.convert(recorded);
    if (!converted) return;
    const qint64 now = m_mixClock.elapsed();
    m_mixer->push(stream.mixerInput, *converted, now);
    const std::span<const float> mix = m_mixer->take(now);
    if (mix.empty() || !m_onPCM) return;
    m_onPCM(
        PCMBuffer{PCMConverter::speechRate, 1, PCMBuffer::SampleType::float32,
                  QByteArray::fromRawData(reinterpret_cast<const char *>(mix.data()), qsizetype(mix.size_bytes()))});
}

void PulseCapture::postRebuild(const QString &reason, std::optional<qint64> delayMs)
{
    QMetaObject::invokeMethod(
        m_control.get(),
        [weak = weak_from_this(), reason, delay = delayMs.value_or(m_debounceMs)] {
            if (auto self = weak.lock()) self->scheduleRebuild(reason, delay);
        },
        Qt::QueuedConnection);
}

void PulseCapture::retryLater()
{
    const qint64 delay = retryDelaysMs[std::min<size_t>(size_t(m_retries), std::size(retryDelaysMs) - 1)];
    ++m_retries;
    postRebuild(QStringLiteral("audio unavailable"), delay);
}

void PulseCapture::scheduleRebuild(const QString &reason, qint64 delayMs)
{
    if (isStopped()) return;
    if (m_pendingRebuild) m_clock.cancel(m_pendingRebuild);
    m_pendingRebuild = m_clock.schedule(delayMs, m_control.get(), [weak = weak_from_this(), reason] {
        if (auto self = weak.lock()) self->requestRebuild(reason);
    });
}

void PulseCapture::requestRebuild(const QString &reason)
{
    m_pendingRebuild = 0;
    if (isStopped()) return;
    runInPool(m_operations, [this, reason] { rebuild(reason); });
}

void PulseCapture::rebuild(const QString &reason)
{
    if (isStopped()) return;
    auto route = connectAndLocate();
    QList<CaptureRouteChange::Recorded> recorded;
    if (m_connection) {
        PulseConnection::Lock lock(*m_connection);
        for (const auto &stream : m_streams)
            recorded.append({stream->key, stream->delivering});
    }
    const bool alive = std::ranges::any_of(recorded, &CaptureRouteChange::Recorded::delivering);
    CaptureRouteChange change;
    if (route) {
        change = CaptureRouteChange::between(recorded, route->keys());
        if (change.isNone()) { // the route did not really change
            lookAgainIfIncomplete(*route, reason);
            return;
        }
    }
    // Between two default outputs, or a new stream not yet linked to an output (PipeWire lists it a moment
    // before its session manager links it): nothing to report, and the route is looked for again after
    // the debounce, whether or not the server's event about it comes. One that never settles is a failure.
    const bool settling = !route && (route.error().kind == CaptureError::Kind::routeSettling ||
                                     route.error().kind == CaptureError::Kind::applicationUnlinked);
    if (settling && m_settlingLooks < maxSettlingLooks) {
        ++m_settlingLooks;
        postRebuild(reason);
        return;
    }
    m_settlingLooks = 0;
    // Nothing runs and the reason it cannot is the one already reported: say nothing new, try later.
    if (!route && !alive && m_lastRebuildFailure == route.error().message) {
        retryLater();
        return;
    }
    if (!route) {
        if (onReconnecting) onReconnecting(reason);
        closeAllStreams();
        if (!isStopped()) rebuildFailed(route.error());
        return;
    }

    // Streams that go on keep delivering through the change: only a capture left with none reconnects.
    if (change.interrupted && onReconnecting) onReconnecting(reason);
    closeStreams(change.close);
    if (isStopped()) return;
    const std::optional<CaptureError> failure = openStreams(*route, change.open);
    // A stream that could not be opened beside others that go on is tried again at the server's next event.
    if (m_streams.empty()) {
        rebuildFailed(*failure);
        return;
    }
    m_lastRebuildFailure.reset();
    m_retries = 0;
    if (isStopped()) {
        closeAllStreams();
        return;
    }
    if (change.interrupted && onReconnected) onReconnected();
    lookAgainIfIncomplete(*route, reason);
}

void PulseCapture::rebuildFailed(const CaptureError &error)
{
    m_lastRebuildFailure = error.message;
    CaptureError reported = error;
    reported.retrying = true;
    if (onRebuildFailed) onRebuildFailed(reported);
    retryLater();
}

void PulseCapture::lookAgainIfIncomplete(const Route &route, const QString &reason)
{
    if (route.incomplete && m_settlingLooks < maxSettlingLooks) {
        ++m_settlingLooks;
        postRebuild(reason);
    } else {
        m_settlingLooks = 0;
    }
}
