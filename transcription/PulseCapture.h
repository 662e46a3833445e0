#pragma once

#include "support/Clock.h"
#include "transcription/PulseConnection.h"
#include "transcription/SystemAudioCapturing.h"

#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <memory>
#include <optional>

// What the two libpulse captures share: a connection of their own, a record stream on a monitor source
// (float samples in the source's own channels and rate, which the converter downmixes the same way on
// every server, small fragments for low latency, handed on two speech-gate windows at a time, never moved by
// the server to another source), start,
// stop and rebuild run one at a time on an operation thread, and a
// debounced rebuild when a server event may have changed the route; a rebuild that fails (the server
// went away, the output or the application is gone) is tried again with growing delays until one works
// or the capture stops, so a restarted audio server is found again. Buffers are delivered on the
// connection's mainloop thread. start() and stop() are called on the thread that created the capture,
// which needs an event loop; the debounce runs there too, on the given clock. Subclasses say where to
// record and which events may change that. Made only as shared objects (create()).
class PulseCapture : public SystemAudioCapturing, public std::enable_shared_from_this<PulseCapture> {
public:
    ~PulseCapture() override;

    QCoro::Task<std::expected<void, CaptureError>> start(PCMHandler onPCM) override;
    QCoro::Task<> stop() override;

    // Ends everything at once, waiting for an operation under way; no callback comes after it. Each
    // subclass calls it first thing in its destructor: operations and server events call into the
    // subclass, which must still be whole then.
    void shutdown();

    // Waits between the tries of a failed rebuild: the last one repeats.
    static constexpr qint64 retryDelaysMs[] = {500, 1000, 2000, 4000, 8000};
    // Quiet looks again, a debounce apart, while the server is between two routes.
    static constexpr int maxSettlingLooks = 5;

    // A debounced rebuild or a retry is waiting for its time (read on the creating thread).
    bool rebuildPending() const { return m_pendingRebuild != 0; }

    // The texts of the failures, with the audio server's own reason where it gave one.
    static CaptureError connectFailed(const QString &reason);
    static CaptureError queryFailed(const QString &reason);
    static CaptureError streamFailed(const QString &reason);
    static CaptureError startFailed(const QString &reason);
    static CaptureError noOutputDevice();
    static CaptureError noMonitor();
    static CaptureError unsupportedFormat();
    static CaptureError cancelled();

protected:
    // Where to record: a monitor source, optionally only one sink input's share of it. Two routes with
    // the same key record the same thing.
    struct Route {
        PulseSourceFormat source;
        quint32 monitorStream = PA_INVALID_INDEX;
        QString key;
    };

    PulseCapture(Clock &clock, qint64 debounceMs);

    // The monitor source of an output (by name, or by index when the name is empty) with its format.
    static std::expected<PulseSourceFormat, CaptureError>
    monitorSource(PulseConnection &connection, const QString &sinkName, quint32 sinkIndex = PA_INVALID_INDEX);

    // On the operation thread.
    virtual std::expected<Route, CaptureError> locate(PulseConnection &connection) = 0;
    // On the mainloop thread: the reason to pass on when this event may have changed the route.
    virtual std::optional<QString> rebuildReason(pa_subscription_event_type_t type, quint32 index) = 0;

private:
    bool isStopped() const;
    bool streamAlive() const;
    std::expected<Route, CaptureError> connectAndLocate();
    std::expected<Route, CaptureError> locateOnConnection(); // on the connection there is, or a new one
    std::expected<void, CaptureError> openStream(const Route &route);
    void dropStream(); // with the mainloop lock held
    void closeStream();
    void closeConnection();
    void rebuild(const QString &reason);
    void postRebuild(const QString &reason, std::optional<qint64> delayMs = {}); // from other threads
    void retryLater();                                                           // operation thread
    void scheduleRebuild(const QString &reason, qint64 delayMs);
    void requestRebuild(const QString &reason);

    static void streamStateChanged(pa_stream *stream, void *userdata);
    static void streamReadable(pa_stream *stream, size_t bytes, void *userdata);

    Clock &m_clock;
    const qint64 m_debounceMs;
    std::unique_ptr<QObject> m_control; // context of the debounce, on the creating thread
    Clock::CallId m_pendingRebuild = 0; // creating thread only
    QThreadPool m_operations;           // one thread: the serial chain of start, stop and rebuild

    // Operation thread; the mainloop thread reads the stream fields under the mainloop lock.
    std::unique_ptr<PulseConnection> m_connection;
    pa_stream *m_stream = nullptr;
    pa_threaded_mainloop *m_mainloop = nullptr; // the stream's
    bool m_streamReady = false;
    int m_rate = 0;
    int m_channels = 0;
    qsizetype m_deliveryBytes = 0; // what the consumer gets at once: one gate window
    QByteArray m_pending;          // received, not yet delivered (mainloop thread)
    PCMHandler m_onPCM;
    std::optional<QString> m_lastRebuildFailure;
    int m_retries = 0;       // failed rebuilds in a row
    int m_settlingLooks = 0; // rebuilds in a row that found the server between two routes

    mutable QMutex m_lock; // guards the fields below
    bool m_stopped = false;
    bool m_streamAlive = false;
    QString m_capturedKey;
};
