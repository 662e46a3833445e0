#pragma once

#include <QList>
#include <QString>

#include "transcription/PulseReadPacer.h"

#include <pulse/pulseaudio.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

// One playing stream of an application, as the audio server lists it.
struct PulseSinkInput {
    quint32 index = PA_INVALID_INDEX;
    quint32 sink = PA_INVALID_INDEX;
    QString applicationName; // application.name
    QString binary;          // application.process.binary
    qint64 processId = 0;    // application.process.id, 0 when absent
};

// What a monitor source is recorded as: its own rate and channels, so the server converts nothing.
struct PulseSourceFormat {
    QString sourceName;
    quint32 rate = 0;
    quint8 channels = 0;
    pa_channel_map channelMap{};
};

// A connection to the audio server on a libpulse threaded mainloop of its own. The blocking queries
// wait for the server's answer and must not be called on the mainloop thread; everything else in
// libpulse is done while holding lock(). The error texts are libpulse's own. Once connected, the socket
// is read on the capture's delivery cadence (PulseReadPacer), except while a query waits for its answer.
class PulseConnection {
public:
    // How often the capture wakes for audio and hands it on: two speech-gate windows. The gate runs its
    // voice model on both back to back, the second with the model's code and weights still in the caches,
    // and the speech frames cross to the main thread in pairs; a frame leaves at most one window later.
    static constexpr pa_usec_t deliveryPeriodUs = 64'000;

    using EventHandler = std::function<void(pa_subscription_event_type_t type, quint32 index)>;

    // Connects without starting a server. `onEvent` runs on the mainloop thread for every server,
    // sink and sink-input event.
    static std::expected<std::unique_ptr<PulseConnection>, QString> open(EventHandler onEvent = {});
    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    pa_threaded_mainloop *mainloop() const { return m_mainloop; }
    pa_context *context() const { return m_context; }
    bool isReady() const;      // takes the lock
    QString lastError() const; // call with the lock held

    // Name of the default output; empty when the server has none.
    std::expected<QString, QString> defaultSinkName();
    // Monitor source name of a sink (by name, or by index when the name is empty); absent when there is
    // no such sink, an empty source name when the sink has no monitor.
    std::expected<std::optional<QString>, QString> monitorOfSink(const QString &name, quint32 index = PA_INVALID_INDEX);
    std::expected<std::optional<PulseSourceFormat>, QString> sourceFormat(const QString &sourceName);
    // Name of the sink with this index; empty when there is no such sink.
    std::expected<QString, QString> sinkName(quint32 index);
    std::expected<QList<PulseSinkInput>, QString> sinkInputs();

    // How long the socket is left unread once read dry (at most and by default a delivery period); call
    // with the lock held.
    void setReadPeriod(pa_usec_t periodUs) { m_pacer->setPeriod(periodUs); }
    pa_usec_t readPeriod() const { return m_pacer->period(); }

    // Waits, with the lock held, until `operation` is done; false when the connection failed meanwhile.
    bool wait(pa_operation *operation);

    class Lock {
    public:
        explicit Lock(const PulseConnection &connection)
            : m_mainloop(connection.m_mainloop)
        {
            pa_threaded_mainloop_lock(m_mainloop);
        }
        ~Lock() { pa_threaded_mainloop_unlock(m_mainloop); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_mainloop;
    };

private:
    PulseConnection() = default;

    pa_threaded_mainloop *m_mainloop = nullptr;
    std::unique_ptr<PulseReadPacer> m_pacer; // outlives the mainloop: freeing it calls back into the pacer
    pa_context *m_context = nullptr;
    EventHandler m_onEvent;
};
