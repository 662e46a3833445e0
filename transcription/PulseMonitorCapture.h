#pragma once

#include "transcription/PulseCapture.h"

// Records what the user hears: the monitor of the server's default output, looked up by name (the
// default-monitor alias is not honoured everywhere and may silently record a microphone). Follows a
// change of default output, or the loss of it, with a rebuild 0.4 s after the last change.
class PulseMonitorCapture final : public PulseCapture {
public:
    static constexpr qint64 debounceMs = 400;

    ~PulseMonitorCapture() override;

    static std::shared_ptr<PulseMonitorCapture> create(Clock &clock);

private:
    explicit PulseMonitorCapture(Clock &clock);

    std::expected<Route, CaptureError> locate(PulseConnection &connection) override;
    std::optional<QString> rebuildReason(pa_subscription_event_type_t type, quint32 index) override;
};
