#pragma once

#include "transcription/MeetingApplication.h"
#include "transcription/PulseCapture.h"

// Records what the user hears: the monitor of the server's default output, looked up by name (the
// default-monitor alias is not honoured everywhere and may silently record a microphone), or, given
// meeting applications, of the output the first of them that plays is heard on (the default output when
// none plays). Follows a change of that output, or the loss of it, with a rebuild 0.4 s after the last
// change.
class PulseMonitorCapture final : public PulseCapture {
public:
    static constexpr qint64 debounceMs = 400;

    ~PulseMonitorCapture() override;

    static std::shared_ptr<PulseMonitorCapture> create(Clock &clock, QList<MeetingApplication> applications = {});

    // Called on the capture's mainloop thread when a stream begins to play on the server or changes (is
    // linked to an output, moves), for an owner that watches what plays. Set before start().
    std::function<void()> onStreamsChanged;

    // The server's name of the output recorded, once the capture has found it.
    QString outputName() const override;

private:
    PulseMonitorCapture(Clock &clock, QList<MeetingApplication> applications);

    std::expected<Route, CaptureError> locate(PulseConnection &connection) override;
    std::optional<QString> rebuildReason(pa_subscription_event_type_t type, quint32 index) override;
    // The output the first playing application is heard on, by name; empty when none plays on an output.
    std::expected<QString, CaptureError> applicationOutput(PulseConnection &connection) const;

    const QList<MeetingApplication> m_applications;
    mutable QMutex m_lock; // guards the field below
    QString m_outputName;
};
