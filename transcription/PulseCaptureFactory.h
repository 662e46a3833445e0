#pragma once

#include "transcription/MeetingApplication.h"
#include "transcription/SystemAudioCapturing.h"

#include <QMutex>
#include <QThreadPool>

class Clock;
class PulseCapture;

// A capture that chooses its backend when it starts: the meeting application's own stream when one of
// the applications is playing, else everything the default output plays.
class PulseAutoCapture final : public SystemAudioCapturing {
public:
    enum class Backend { undecided, application, monitor };

    PulseAutoCapture(Clock &clock, QList<MeetingApplication> applications);
    ~PulseAutoCapture() override;

    QCoro::Task<std::expected<void, CaptureError>> start(PCMHandler onPCM) override;
    QCoro::Task<> stop() override;

    Backend backend() const;

private:
    Clock &m_clock;
    const QList<MeetingApplication> m_applications;
    QThreadPool m_lookup;

    mutable QMutex m_lock; // guards the fields below
    bool m_stopped = false;
    Backend m_backend = Backend::undecided;
    std::shared_ptr<PulseCapture> m_capture;
};

namespace PulseCaptureFactory {
// The factory of meeting-audio captures for the transcription service and the readiness check.
SystemAudioCaptureFactory make(Clock &clock, QList<MeetingApplication> applications = MeetingApplication::watched());
} // namespace PulseCaptureFactory
