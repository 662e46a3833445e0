#pragma once

#include "transcription/MeetingApplication.h"
#include "transcription/SystemAudioCapturing.h"

#include <QMutex>
#include <QThreadPool>

class Clock;
class PulseCapture;

// A capture that chooses its backend when it starts: the meeting application's own stream when one of
// the applications is playing, else everything the default output plays. When the application's stream
// cannot be recorded at the start, or ends and it plays no other, or plays to no output, the capture falls
// back to everything the default output plays (reported as a rebuild once it ran), so the meeting is still
// heard. Created and started on a thread with an event loop.
class PulseAutoCapture final : public SystemAudioCapturing, public std::enable_shared_from_this<PulseAutoCapture> {
public:
    enum class Backend { undecided, application, monitor };

    static inline const QString allSystemAudio = QStringLiteral("all system audio");

    PulseAutoCapture(Clock &clock, QList<MeetingApplication> applications);
    ~PulseAutoCapture() override;

    QCoro::Task<std::expected<void, CaptureError>> start(PCMHandler onPCM) override;
    QCoro::Task<> stop() override;
    QString heardSource() const override;

    Backend backend() const;
    // A rebuild or retry of the current backend waits for its time (read on the creating thread).
    bool rebuildPending() const;

private:
    void attach(PulseCapture &capture);
    // Why the whole output is heard in place of the application's stream, in words for the heard
    // source; empty when it needs no word (the application stopped playing).
    QString fallbackNote(const CaptureError &error) const;
    QCoro::Task<> fallBackToMonitor(QString note);

    Clock &m_clock;
    const QList<MeetingApplication> m_applications;
    QThreadPool m_lookup;
    std::unique_ptr<QObject> m_control; // where the fallback runs: the creating thread

    mutable QMutex m_lock; // guards the fields below
    bool m_stopped = false;
    Backend m_backend = Backend::undecided;
    QString m_applicationName;
    QString m_fallbackNote;
    std::shared_ptr<PulseCapture> m_capture;
    PCMHandler m_onPCM;
};

namespace PulseCaptureFactory {
// The factory of meeting-audio captures for the transcription service and the readiness check.
SystemAudioCaptureFactory make(Clock &clock, QList<MeetingApplication> applications = MeetingApplication::watched());
} // namespace PulseCaptureFactory
