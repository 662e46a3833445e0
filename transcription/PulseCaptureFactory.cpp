#include "transcription/PulseCaptureFactory.h"

#include "support/PoolJob.h"
#include "transcription/PulseApplicationCapture.h"
#include "transcription/PulseMonitorCapture.h"

#include <QCoroFuture>

PulseAutoCapture::PulseAutoCapture(Clock &clock, QList<MeetingApplication> applications)
    : m_clock(clock)
    , m_applications(std::move(applications))
{
    m_lookup.setMaxThreadCount(1);
}

PulseAutoCapture::~PulseAutoCapture()
{
    m_lookup.waitForDone();
    // Its callbacks lead here: end it now, even if someone else still holds it for a moment.
    if (m_capture) m_capture->shutdown();
}

PulseAutoCapture::Backend PulseAutoCapture::backend() const
{
    QMutexLocker locker(&m_lock);
    return m_backend;
}

QCoro::Task<std::expected<void, CaptureError>> PulseAutoCapture::start(PCMHandler onPCM)
{
    {
        QMutexLocker locker(&m_lock);
        m_stopped = false;
    }
    // Which application plays is a question to the server: asked off this thread.
    QFuture<std::optional<MeetingApplication>> lookup = runInPool(m_lookup, [applications = m_applications] {
        std::optional<MeetingApplication> playing;
        if (applications.isEmpty()) return playing;
        auto connection = PulseConnection::open();
        if (!connection) return playing; // the default-output capture reports why
        const auto inputs = (*connection)->sinkInputs();
        if (!inputs) return playing;
        if (const auto stream = meetingStream(*inputs, applications))
            for (const MeetingApplication &application : applications)
                if (application.matches(*stream)) return std::optional(application);
        return playing;
    });
    const std::optional<MeetingApplication> playing = co_await lookup;

    std::shared_ptr<PulseCapture> capture;
    if (playing)
        capture = PulseApplicationCapture::create(m_clock, *playing);
    else
        capture = PulseMonitorCapture::create(m_clock);
    capture->onReconnecting = [this](const QString &reason) {
        if (onReconnecting) onReconnecting(reason);
    };
    capture->onReconnected = [this] {
        if (onReconnected) onReconnected();
    };
    capture->onRebuildFailed = [this](const CaptureError &error) {
        if (onRebuildFailed) onRebuildFailed(error);
    };
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped) co_return std::unexpected(PulseCapture::cancelled());
        m_capture = capture;
        m_backend = playing ? Backend::application : Backend::monitor;
    }
    auto started = capture->start(std::move(onPCM));
    const std::expected<void, CaptureError> result = co_await std::move(started);
    co_return result;
}

QCoro::Task<> PulseAutoCapture::stop()
{
    std::shared_ptr<PulseCapture> capture;
    {
        QMutexLocker locker(&m_lock);
        m_stopped = true;
        capture = m_capture;
    }
    if (capture) co_await capture->stop();
}

SystemAudioCaptureFactory PulseCaptureFactory::make(Clock &clock, QList<MeetingApplication> applications)
{
    return [&clock, applications = std::move(applications)]() -> std::shared_ptr<SystemAudioCapturing> {
        return std::make_shared<PulseAutoCapture>(clock, applications);
    };
}
