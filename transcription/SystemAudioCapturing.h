#pragma once

#include "transcription/PCMBuffer.h"

#include <QString>

#include <QCoroTask>

#include <expected>
#include <functional>
#include <memory>

// Why a capture could not start or rebuild; the text is the audio system's own.
struct CaptureError {
    enum class Kind {
        other,
        serverLost,          // the audio server cannot be reached
        applicationGone,     // the followed application plays no stream any more
        applicationUnlinked, // its stream plays to no output
        routeSettling,       // the server is choosing a new default output: look again shortly
    };

    QString message;
    Kind kind = Kind::other;
    bool retrying = false; // a failed rebuild: the capture tries again by itself
    QString description() const { return message; }
    bool operator==(const CaptureError &) const = default;
};

// A source of the meeting's system audio. start() begins delivering buffers to onPCM on the backend's
// own delivery thread; a buffer's samples may be lent for the call only, so a consumer that keeps them
// copies them. The three callbacks report a rebuild after the output device changed or the audio server
// went away.
// stop() may be called repeatedly and without a running capture.
class SystemAudioCapturing {
public:
    using PCMHandler = std::function<void(const PCMBuffer &)>;

    virtual ~SystemAudioCapturing() = default;

    std::function<void(const QString &reason)> onReconnecting;
    std::function<void()> onReconnected;
    std::function<void(const CaptureError &)> onRebuildFailed;

    virtual QCoro::Task<std::expected<void, CaptureError>> start(PCMHandler onPCM) = 0;
    virtual QCoro::Task<> stop() = 0;

    // What is being recorded, in words for the status line ("all system audio", an application's name);
    // empty when the backend does not say. Any thread.
    virtual QString heardSource() const { return {}; }
    // The audio server's name of the one output whose sound is recorded; empty when the capture records
    // no single output, or has not found it yet. Any thread.
    virtual QString outputName() const { return {}; }
};

using SystemAudioCaptureFactory = std::function<std::shared_ptr<SystemAudioCapturing>()>;
