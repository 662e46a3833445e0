#include "transcription/PulseCaptureFactory.h"

#include "support/Clock.h"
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
    // Their callbacks lead here: end them now, even if someone else still holds one for a moment.
    if (m_capture) m_capture->shutdown();
    if (m_candidate) m_candidate->shutdown();
    if (m_control->thread() != QThread::currentThread()) m_control.release()->deleteLater();
}

bool PulseAutoCapture::rebuildPending() const
{
    if (m_lookCall || m_handOverCall) return true;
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

PulseAutoCapture::Backend PulseAutoCapture::backend() const
{
    QMutexLocker locker(&m_lock);
    return m_backend;
}

SystemAudioCapturing::PCMHandler PulseAutoCapture::deliveryOf(quint64 turn)
{
    // `this` outlives every backend's deliveries: the destructor ends the backends first.
    return [this, turn](const PCMBuffer &buffer) {
        QMutexLocker locker(&m_deliveryLock);
        if (turn != m_deliveringTurn) {
            if (turn != m_waitingTurn) return;
            // The application's streams bring their first audio: from this buffer on they are heard, the
            // whole output no longer, so nothing is heard twice and nothing goes missing between the two.
            m_deliveringTurn = turn;
            m_waitingTurn = 0;
            QMetaObject::invokeMethod(
                m_control.get(),
                [weak = weak_from_this(), turn] {
                    if (auto self = weak.lock()) self->completeHandOver(turn);
                },
                Qt::QueuedConnection);
        }
        if (m_onPCM) m_onPCM(buffer);
    };
}

bool PulseAutoCapture::isCurrent(quint64 turn) const
{
    QMutexLocker locker(&m_lock);
    return turn == m_captureTurn;
}

void PulseAutoCapture::attach(PulseCapture &capture, quint64 turn)
{
    capture.onReconnecting = [this, turn](const QString &reason) {
        if (isCurrent(turn) && onReconnecting) onReconnecting(reason);
    };
    capture.onReconnected = [this, turn] {
        if (isCurrent(turn) && onReconnected) onReconnected();
    };
    capture.onRebuildFailed = [this, turn](const CaptureError &error) {
        QMetaObject::invokeMethod(
            m_control.get(),
            [weak = weak_from_this(), turn, error] {
                if (auto self = weak.lock()) self->backendFailed(turn, error);
            },
            Qt::QueuedConnection);
    };
}

std::shared_ptr<PulseMonitorCapture> PulseAutoCapture::makeMonitor()
{
    std::shared_ptr<PulseMonitorCapture> monitor = PulseMonitorCapture::create(m_clock);
    monitor->onStreamsChanged = [this] {
        QMetaObject::invokeMethod(
            m_control.get(),
            [weak = weak_from_this()] {
                if (auto self = weak.lock()) self->scheduleLook();
            },
            Qt::QueuedConnection);
    };
    return monitor;
}

void PulseAutoCapture::backendFailed(quint64 turn, const CaptureError &error)
{
    bool current = false;
    bool candidate = false;
    {
        QMutexLocker locker(&m_lock);
        current = m_capture && turn == m_captureTurn;
        candidate = m_candidate && turn == m_candidateTurn;
    }
    if (candidate) {
        // Its streams went before they took over: the whole output goes on being heard.
        dropCandidate();
        return;
    }
    if (!current) return;
    if (error.kind == CaptureError::Kind::applicationGone || error.kind == CaptureError::Kind::applicationUnlinked) {
        // Not a failure to report: the meeting goes on being heard through the whole output.
        fallBackToMonitor(fallbackNote(error));
        return;
    }
    if (onRebuildFailed) onRebuildFailed(error);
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
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped || m_backend != Backend::application) co_return;
        application = m_capture;
    }
    co_await application->stop();
    std::shared_ptr<PulseMonitorCapture> monitor = makeMonitor();
    quint64 turn = 0;
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped) co_return;
        turn = ++m_turns;
        m_capture = monitor;
        m_captureTurn = turn;
        m_backend = Backend::monitor;
        m_fallbackNote = note;
    }
    attach(*monitor, turn);
    {
        QMutexLocker delivery(&m_deliveryLock);
        m_deliveringTurn = turn;
    }
    auto starting = monitor->start(deliveryOf(turn));
    const std::expected<void, CaptureError> started = co_await std::move(starting);
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped) co_return;
    }
    if (started) {
        if (onReconnected) onReconnected();
        scheduleLook(); // a new stream may have come before the whole output was recorded
    } else if (onRebuildFailed) {
        onRebuildFailed(started.error());
    }
}

void PulseAutoCapture::scheduleLook()
{
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped || m_backend != Backend::monitor || m_candidate || m_applications.isEmpty()) return;
    }
    if (m_lookCall) m_clock.cancel(m_lookCall);
    m_lookCall = m_clock.schedule(lookDebounceMs, m_control.get(), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->lookForApplication();
    });
}

QCoro::Task<> PulseAutoCapture::lookForApplication()
{
    const std::shared_ptr<PulseAutoCapture> self = shared_from_this();
    m_lookCall = 0;
    // Which application plays on an output is a question to the server: asked off this thread. A stream
    // linked to no output yet (PipeWire lists it so for a moment) could not be recorded.
    QFuture<std::optional<MeetingApplication>> lookup = runInPool(m_lookup, [applications = m_applications] {
        std::optional<MeetingApplication> playing;
        auto connection = PulseConnection::open();
        if (!connection) return playing;
        auto inputs = (*connection)->sinkInputs();
        if (!inputs) return playing;
        inputs->removeIf([](const PulseSinkInput &input) { return input.sink == PA_INVALID_INDEX; });
        return playingApplication(*inputs, applications);
    });
    const std::optional<MeetingApplication> playing = co_await lookup;
    if (playing) co_await handOverTo(*playing);
}

QCoro::Task<> PulseAutoCapture::handOverTo(MeetingApplication application)
{
    const std::shared_ptr<PulseAutoCapture> self = shared_from_this();
    std::shared_ptr<PulseCapture> candidate = PulseApplicationCapture::create(m_clock, application);
    quint64 turn = 0;
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped || m_backend != Backend::monitor || m_candidate) co_return;
        turn = ++m_turns;
        m_candidate = candidate;
        m_candidateTurn = turn;
        m_candidateName = application.displayName;
    }
    attach(*candidate, turn);
    {
        QMutexLocker delivery(&m_deliveryLock);
        m_waitingTurn = turn;
    }
    // Recorded beside the whole output, which is heard until the application's first audio comes.
    auto starting = candidate->start(deliveryOf(turn));
    const std::expected<void, CaptureError> started = co_await std::move(starting);
    bool waiting = false;
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped || (m_candidate != candidate && m_capture != candidate)) {
            locker.unlock();
            co_await candidate->stop();
            co_return;
        }
        waiting = m_candidate == candidate;
    }
    if (!started) {
        co_await dropCandidate();
        co_return;
    }
    // A stream that plays nothing yet brings no audio: its application is heard in place of the whole
    // output all the same once the wait is over.
    if (waiting)
        m_handOverCall = m_clock.schedule(handOverWaitMs, m_control.get(), [weak = weak_from_this(), turn] {
            if (auto self = weak.lock()) self->completeHandOver(turn);
        });
}

QCoro::Task<> PulseAutoCapture::completeHandOver(quint64 turn)
{
    const std::shared_ptr<PulseAutoCapture> self = shared_from_this();
    if (m_handOverCall) m_clock.cancel(std::exchange(m_handOverCall, 0));
    std::shared_ptr<PulseCapture> whole;
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped || !m_candidate || m_candidateTurn != turn) co_return;
        whole = std::exchange(m_capture, std::exchange(m_candidate, nullptr));
        m_captureTurn = std::exchange(m_candidateTurn, 0);
        m_backend = Backend::application;
        m_applicationName = m_candidateName;
        m_fallbackNote.clear();
    }
    {
        QMutexLocker delivery(&m_deliveryLock);
        m_deliveringTurn = turn; // the wait ran out before any audio came
        m_waitingTurn = 0;
    }
    if (m_lookCall) m_clock.cancel(std::exchange(m_lookCall, 0));
    if (onReconnected) onReconnected();
    co_await whole->stop();
}

QCoro::Task<> PulseAutoCapture::dropCandidate()
{
    const std::shared_ptr<PulseAutoCapture> self = shared_from_this();
    if (m_handOverCall) m_clock.cancel(std::exchange(m_handOverCall, 0));
    std::shared_ptr<PulseCapture> candidate;
    quint64 current = 0;
    {
        QMutexLocker locker(&m_lock);
        candidate = std::exchange(m_candidate, nullptr);
        m_candidateTurn = 0;
        current = m_captureTurn;
    }
    {
        QMutexLocker delivery(&m_deliveryLock);
        m_waitingTurn = 0;
        m_deliveringTurn = current;
    }
    if (candidate) co_await candidate->stop();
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
        capture = makeMonitor();
    quint64 turn = 0;
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped) co_return std::unexpected(PulseCapture::cancelled());
        turn = ++m_turns;
        m_capture = capture;
        m_captureTurn = turn;
        m_backend = playing ? Backend::application : Backend::monitor;
        m_applicationName = playing ? playing->displayName : QString();
        m_fallbackNote.clear();
    }
    attach(*capture, turn);
    {
        QMutexLocker delivery(&m_deliveryLock);
        m_onPCM = std::move(onPCM);
        m_deliveringTurn = turn;
    }
    auto started = capture->start(deliveryOf(turn));
    const std::expected<void, CaptureError> result = co_await std::move(started);
    if (result && !playing) scheduleLook(); // it may have begun to play meanwhile
    if (result || !playing || result.error().kind == CaptureError::Kind::serverLost) co_return result;

    // The application's own stream cannot be recorded (on PipeWire, one linked to no output fails so):
    // the meeting is heard through the whole output instead, and the heard source says why.
    const QString note = fallbackNote(result.error());
    std::shared_ptr<PulseMonitorCapture> monitor = makeMonitor();
    {
        QMutexLocker locker(&m_lock);
        if (m_stopped) co_return std::unexpected(PulseCapture::cancelled());
        turn = ++m_turns;
        m_capture = monitor;
        m_captureTurn = turn;
        m_backend = Backend::monitor;
        m_fallbackNote = note;
    }
    attach(*monitor, turn);
    {
        QMutexLocker delivery(&m_deliveryLock);
        m_deliveringTurn = turn;
    }
    auto fallback = monitor->start(deliveryOf(turn));
    const std::expected<void, CaptureError> heard = co_await std::move(fallback);
    if (heard) scheduleLook(); // once its stream is on an output, the application is heard alone
    co_return heard;
}

QCoro::Task<> PulseAutoCapture::stop()
{
    std::shared_ptr<PulseCapture> capture;
    std::shared_ptr<PulseCapture> candidate;
    {
        QMutexLocker locker(&m_lock);
        m_stopped = true;
        capture = m_capture;
        candidate = std::exchange(m_candidate, nullptr);
        m_candidateTurn = 0;
    }
    if (m_lookCall) m_clock.cancel(std::exchange(m_lookCall, 0));
    if (m_handOverCall) m_clock.cancel(std::exchange(m_handOverCall, 0));
    if (candidate) co_await candidate->stop();
    if (capture) co_await capture->stop();
}

SystemAudioCaptureFactory PulseCaptureFactory::make(Clock &clock, QList<MeetingApplication> applications)
{
    return [&clock, applications = std::move(applications)]() -> std::shared_ptr<SystemAudioCapturing> {
        return std::make_shared<PulseAutoCapture>(clock, applications);
    };
}

SystemAudioCaptureFactory PulseCaptureFactory::meetingOutput(Clock &clock, QList<MeetingApplication> applications)
{
    return [&clock, applications = std::move(applications)]() -> std::shared_ptr<SystemAudioCapturing> {
        return PulseMonitorCapture::create(clock, applications);
    };
}
