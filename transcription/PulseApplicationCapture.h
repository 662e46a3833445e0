#pragma once

#include "transcription/MeetingApplication.h"
#include "transcription/PulseCapture.h"

// Records one application's output only: a monitor stream of its playing stream (sink input) on the
// monitor of the output it plays to; other applications on the same output stay out. When the
// application ends its stream and makes a new one, or its stream moves to another output, the capture
// follows it 0.35 s after the last change.
class PulseApplicationCapture final : public PulseCapture {
public:
    static constexpr qint64 debounceMs = 350;

    ~PulseApplicationCapture() override;

    static std::shared_ptr<PulseApplicationCapture> create(Clock &clock, MeetingApplication application);

    static CaptureError notPlaying(const QString &application);
    static CaptureError notLinked(const QString &application);

private:
    PulseApplicationCapture(Clock &clock, MeetingApplication application);

    std::expected<Route, CaptureError> locate(PulseConnection &connection) override;
    std::optional<QString> rebuildReason(pa_subscription_event_type_t type, quint32 index) override;

    const MeetingApplication m_application;
    quint32 m_followed = PA_INVALID_INDEX; // operation thread
};
