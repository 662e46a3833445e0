#pragma once

#include "support/Clock.h"
#include "transcription/PCMMixer.h"
#include "transcription/PulseConnection.h"
#include "transcription/SystemAudioCapturing.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <vector>

// What the two libpulse captures share: a connection of their own, record streams on monitor sources
// (float samples in the source's own channels and rate, which the converter downmixes the same way on
// every server, small fragments for low latency, handed on two speech-gate windows at a time, never moved
// by the server to another source), start, stop and rebuild run one at a time on an operation thread, and
// a debounced rebuild when a server event may have changed the route; a rebuild that fails (the server
// went away, the output or the application is gone) is tried again with growing delays until one works
// or the capture stops, so a restarted audio server is found again. A rebuild leaves the streams that
// still record what the route asks for as they are, and reports a reconnection only when none of them
// goes on. A capture of one stream hands its buffers on as recorded; a mixing capture converts each of its
// streams to the speech format and hands on their sum. Buffers are delivered on the connection's mainloop
// thread. start() and stop() are called on the thread that created the capture, which needs an event
// loop; the debounce runs there too, on the given clock. Subclasses say where to record and which events
// may change that. Made only as shared objects (create()).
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
    // How long the mix of a mixing capture waits for a stream that brings nothing before it goes on without
    // it: two delivery periods, so a stream on time is always waited for.
    static constexpr qint64 mixWaitMs = 2 * qint64(PulseConnection::deliveryPeriodUs) / 1000;

    // The most the server is left to send to the capture's connection while it is not read: 32 record
    // streams of 48 kHz stereo held for a delivery period (786 KB) lost a third of their audio on
    // PulseAudio, half of that lost none. With many streams the socket is read more often.
    static constexpr qint64 heldReadBytes = 192 * 1024;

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
    // What one record stream records: a monitor source, optionally only one sink input's share of it. Two
    // monitors with the same key record the same thing.
    struct Monitor {
        PulseSourceFormat source;
        quint32 sinkInput = PA_INVALID_INDEX;
        QString key;
    };
    // Where to record: one monitor, or for a mixing capture any number.
    struct Route {
        QList<Monitor> monitors;
        bool incomplete = false; // some of what belongs to it cannot be recorded yet: look again shortly
        QStringList keys() const;
    };
    // What the consumer gets: one stream's buffers as the server delivers them, or the sum of every
    // stream's, each converted to the speech format.
    enum class Delivery { asRecorded, mixed };

    PulseCapture(Clock &clock, qint64 debounceMs, Delivery delivery = Delivery::asRecorded);

    // The monitor source of an output (by name, or by index when the name is empty) with its format.
    static std::expected<PulseSourceFormat, CaptureError>
    monitorSource(PulseConnection &connection, const QString &sinkName, quint32 sinkIndex = PA_INVALID_INDEX);

    // On the operation thread.
    virtual std::expected<Route, CaptureError> locate(PulseConnection &connection) = 0;
    // On the mainloop thread: the reason to pass on when this event may have changed the route.
    virtual std::optional<QString> rebuildReason(pa_subscription_event_type_t type, quint32 index) = 0;

private:
    struct RecordStream;

    bool isStopped() const;
    bool streamAlive() const; // some stream delivers
    std::expected<Route, CaptureError> connectAndLocate();
    std::expected<Route, CaptureError> locateOnConnection(); // on the connection there is, or a new one
    std::expected<void, CaptureError> openStream(const Monitor &monitor);
    // Opens the route's monitors at these places; the first failure, when one could not be opened.
    std::optional<CaptureError> openStreams(const Route &route, const QList<qsizetype> &which);
    void dropStream(RecordStream &stream); // with the mainloop lock held
    void closeStreams(const QList<qsizetype> &which);
    void closeAllStreams();
    void paceReads(); // with the mainloop lock held
    void closeConnection();
    void deliver(RecordStream &stream); // mainloop thread
    void rebuild(const QString &reason);
    void rebuildFailed(const CaptureError &error);
    void lookAgainIfIncomplete(const Route &route, const QString &reason);
    void postRebuild(const QString &reason, std::optional<qint64> delayMs = {}); // from other threads
    void retryLater();                                                           // operation thread
    void scheduleRebuild(const QString &reason, qint64 delayMs);
    void requestRebuild(const QString &reason);

    static void streamStateChanged(pa_stream *stream, void *userdata);
    static void streamReadable(pa_stream *stream, size_t bytes, void *userdata);

    Clock &m_clock;
    const qint64 m_debounceMs;
    const Delivery m_delivery;
    std::unique_ptr<QObject> m_control; // context of the debounce, on the creating thread
    Clock::CallId m_pendingRebuild = 0; // creating thread only
    QThreadPool m_operations;           // one thread: the serial chain of start, stop and rebuild

    // Operation thread; the mainloop thread reads the streams and the mixer under the mainloop lock.
    std::unique_ptr<PulseConnection> m_connection;
    std::vector<std::unique_ptr<RecordStream>> m_streams;
    std::unique_ptr<PCMMixer> m_mixer;          // a mixing capture's, made by start()
    QElapsedTimer m_mixClock;                   // its time, started with it
    pa_threaded_mainloop *m_mainloop = nullptr; // the streams'
    PCMHandler m_onPCM;
    std::optional<QString> m_lastRebuildFailure;
    int m_retries = 0;       // failed rebuilds in a row
    int m_settlingLooks = 0; // rebuilds in a row that found the server between two routes

    mutable QMutex m_lock; // guards the field below
    bool m_stopped = false;
};
