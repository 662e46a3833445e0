#include "transcription/PulseCaptureFactory.h"

#include "support/PoolJob.h"
#include "transcription/PulseApplicationCapture.h"
#include "transcription/PulseMonitorCapture.h"

#include <QThread>

#include <QCoroFuture>

PulseAutoCapture::PulseAutoCapture(Clock &clock, QList<MeetingApplication> applications)
    : m_clock(clock)
    , m_applications(std::move(applications))
    , m_control(std::make_unique<QObject>())
{
    m_lookup.setMaxThreadCount(1);
}

PulseAutoCapture::~PulseAutoCapture()
{
    m_lookup.waitForDone();
    // Its callbacks lead here: end it now, even if someone else still holds it for a moment.
    if (m_capture) m_capture->shutdown();
    if (m_control->thread() != QThread::currentThread()) m_control.release()->deleteLater();
}

bool PulseAutoCapture::rebuildPending() const
{
    QMutexLocker locker(&m_lock);
    return m_capture && m_capture->rebuildPending();
}

QString PulseAutoCapture::heardSource() const
{
    QMutexLocker locker(&m_lock);
    switch (m_backend) {
    case Backend::application:
        return m_applicationName;
    case Backend::monitor:
        return m_fallbackNote.isEmpty() ? allSystemAudio : allSystemAudio + QStringLiteral(" (%1)").arg(m_fallbackNote);
    case Backend::undecided:
        break;
    }
    return {};
}

void PulseAutoCapture::attach(PulseCapture &capture)
{
    capture.onReconnecting = [this](const QString &reason) {
        if (onReconnecting) onReconnecting(reason);
    };
    capture.onReconnected = [this] {
        if (onReconnected) onReconnected();
    };
    capture.onRebuildFailed = [this](const CaptureError &error) {
        if (error.kind == CaptureError::Kind::applicationGone ||
            error.kind == CaptureError::Kind::applicationUnlinked) {
            // Not a failure to report: the meeting goes on being heard through the whole output.
            QMetaObject::invokeMethod(
                m_control.get(),
                [weak = weak_from_this(), note = fallbackNote(error)] {
                    if (auto self = weak.lock()) self->fallBackToMonitor(note);
                },
                Qt::QueuedConnection);
            return;
        }
        if (onRebuildFailed) onRebuildFailed(error);
    };
}

QString PulseAutoCapture::fallbackNote(const CaptureError &error) const
{
    QString application;
    {
        QMutexLocker locker(&m_lock);
        application = m_applicationName;
    }
    switch (error.kind) {
    case CaptureError::Kind::applicationGone: // it simply stopped playing: nothing to explain
        return {};
    case CaptureError::Kind::applicationUnlinked:
        return QStringLiteral("%1 plays to no output").arg(application);
    default:
        return QStringLiteral("%1 could not be recorded alone").arg(application);
    }
}

QCoro::Task<> PulseAutoCapture::fallBackToMonitor(QString note)
{
    const std::shared_ptr<PulseAutoCapture> self = shared_from_this(); // kept to the end of the switch
    std::shared_ptr<PulseCapture> application;
    PCMHandler onPCM;
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped || m_backend != Backend::application) co_return;
        application = m_capture;
        onPCM = m_onPCM;
    }
    co_await application->stop();
    std::shared_ptr<PulseCapture> monitor = PulseMonitorCapture::create(m_clock);
    attach(*monitor);
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped) co_return;
        m_capture = monitor;
        m_backend = Backend::monitor;
        m_fallbackNote = note;
    }
    auto starting = monitor->start(std::move(onPCM));
    const std::expected<void, CaptureError> started = co_await std::move(starting);
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped) co_return;
    }
    if (started) {
        if (onReconnected) onReconnected();
    } else if (onRebuildFailed) {
        onRebuildFailed(started.error());
    }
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
        return playingApplication(*inputs, applications);
    });
    const std::optional<MeetingApplication> playing = co_await lookup;

    std::shared_ptr<PulseCapture> capture;
    if (playing)
        capture = PulseApplicationCapture::create(m_clock, *playing);
    else
        capture = PulseMonitorCapture::create(m_clock);
    attach(*capture);
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped) co_return std::unexpected(PulseCapture::cancelled());
        m_capture = capture;
        m_backend = playing ? Backend::application : Backend::monitor;
        m_applicationName = playing ? playing->displayName : QString();
        m_fallbackNote.clear();
        m_onPCM = onPCM;
    }
    auto started = capture->start(onPCM);
    const std::expected<void, CaptureError> result = co_await std::move(started);
    if (result || !playing || result.error().kind == CaptureError::Kind::serverLost) co_return result;

    // The application's own stream cannot be recorded (on PipeWire, one linked to no output fails so):
    // the meeting is heard through the whole output instead, and the heard source says why.
    const QString note = fallbackNote(result.error());
    std::shared_ptr<PulseCapture> monitor = PulseMonitorCapture::create(m_clock);
    attach(*monitor);
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped) co_return std::unexpected(PulseCapture::cancelled());
        m_capture = monitor;
        m_backend = Backend::monitor;
        m_fallbackNote = note;
    }
    auto fallback = monitor->start(std::move(onPCM));
    const std::expected<void, CaptureError> heard = co_await std::move(fallback);
    co_return heard;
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
