#pragma once

#include "transcription/MeetingApplication.h"
#include "transcription/PulseCapture.h"

// Records one application's output only: a monitor stream of each of its playing streams (sink inputs) on
// the monitor of the output that stream plays to, mixed into one; other applications on the same outputs
// stay out. Streams the application opens are added and those it ends are left out, 0.35 s after the last
// change, while the others go on being heard; a stream that moves to another output is followed there.
// When its last stream ends, the capture reports that the application plays no audio.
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
};
