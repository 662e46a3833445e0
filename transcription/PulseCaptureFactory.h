#pragma once

#include "transcription/MeetingApplication.h"
#include "transcription/SystemAudioCapturing.h"

#include <QMutex>
#include <QThreadPool>

class Clock;
class PulseCapture;
class PulseMonitorCapture;

// A capture that chooses its backend when it starts: the meeting application's own streams when one of
// the applications is playing, else everything the default output plays. When the application's streams
// cannot be recorded at the start, or end and it plays no other, or play to no output, the capture falls
// back to everything the default output plays (reported as a rebuild once it ran), so the meeting is
// still heard. While it hears the whole output it watches the server's streams: once one of the
// applications plays on an output (again, or for the first time), its streams are recorded alongside and
// take over at their first audio, after which the whole output is no longer recorded; the consumer stays
// the same and hears no gap, and the change is reported as a rebuild that worked. Created and started on
// a thread with an event loop.
class PulseAutoCapture final : public SystemAudioCapturing, public std::enable_shared_from_this<PulseAutoCapture> {
public:
    enum class Backend { undecided, application, monitor };

    static inline const QString allSystemAudio = QStringLiteral("all system audio");
    // After a change of the server's streams, how long the capture waits before it looks for an application.
    static constexpr qint64 lookDebounceMs = 350;
    // How long the application's streams may take to bring their first audio before they are heard in place
    // of the whole output all the same (a stream that plays nothing yet brings none).
    static constexpr qint64 handOverWaitMs = 2000;

    PulseAutoCapture(Clock &clock, QList<MeetingApplication> applications);
    ~PulseAutoCapture() override;

    QCoro::Task<std::expected<void, CaptureError>> start(PCMHandler onPCM) override;
    QCoro::Task<> stop() override;
    QString heardSource() const override;

    Backend backend() const;
    // A rebuild or retry of the current backend, a look for an application or a hand-over to its streams
    // waits for its time (read on the creating thread).
    bool rebuildPending() const;

private:
    // What a backend delivers goes through here, on its delivery thread: only the backend whose turn it
    // is reaches the consumer, one buffer at a time; the first buffer of a candidate makes its turn.
    PCMHandler deliveryOf(quint64 turn);
    void attach(PulseCapture &capture, quint64 turn);
    std::shared_ptr<PulseMonitorCapture> makeMonitor();
    // Why the whole output is heard in place of the application's stream, in words for the heard
    // source; empty when it needs no word (the application stopped playing).
    QString fallbackNote(const CaptureError &error) const;
    QCoro::Task<> fallBackToMonitor(QString note);
    void backendFailed(quint64 turn, const CaptureError &error);
    bool isCurrent(quint64 turn) const;
    // While the whole output is heard: a look for an application playing on an output, after the debounce.
    void scheduleLook();
    QCoro::Task<> lookForApplication();
    QCoro::Task<> handOverTo(MeetingApplication application);
    QCoro::Task<> completeHandOver(quint64 turn);
    QCoro::Task<> dropCandidate();

    Clock &m_clock;
    const QList<MeetingApplication> m_applications;
    QThreadPool m_lookup;
    std::unique_ptr<QObject> m_control; // where fallbacks, looks and hand-overs run: the creating thread
    quint64 m_lookCall = 0;             // creating thread only
    quint64 m_handOverCall = 0;         // creating thread only

    mutable QMutex m_lock; // guards the fields below
    bool m_stopped = false;
    Backend m_backend = Backend::undecided;
    QString m_applicationName;
    QString m_fallbackNote;
    quint64 m_turns = 0; // the last turn given to a backend
    std::shared_ptr<PulseCapture> m_capture;
    quint64 m_captureTurn = 0;
    // The application's capture that records beside the whole output until it takes over.
    std::shared_ptr<PulseCapture> m_candidate;
    quint64 m_candidateTurn = 0;
    QString m_candidateName;

    QMutex m_deliveryLock; // guards the fields below; held while the consumer runs
    PCMHandler m_onPCM;
    quint64 m_deliveringTurn = 0;
    quint64 m_waitingTurn = 0; // the candidate's, until its first buffer
};

namespace PulseCaptureFactory {
// The factory of meeting-audio captures for the transcription service.
SystemAudioCaptureFactory make(Clock &clock, QList<MeetingApplication> applications = MeetingApplication::watched());
// The factory of the readiness check's captures: everything the output the meeting plays to plays (the
// first playing application's, else the default output), so the test sound is heard there whatever else
// plays.
SystemAudioCaptureFactory meetingOutput(Clock &clock,
                                        QList<MeetingApplication> applications = MeetingApplication::watched());
} // namespace PulseCaptureFactory
