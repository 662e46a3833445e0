#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

enum class STTTraceReason { sendError, receiveError, serverError, wsClosed };
enum class STTTraceInfoCode { dualDegraded, providerNotice, unknown };
// The recognition provider behind the cloud speech-to-text service.
enum class STTTraceProvider { deepgram, assemblyai, dual, other };
// What ended a final result.
enum class STTTraceBoundary { speechFinal, utteranceEnd, endOfTurn, windowFlush, fallbackFlush, stopFlush };
enum class STTTraceAudioSource { mic, system };

// One speech-to-text event. Absent fields are left out of the JSON form; reading it back needs "seq",
// "ts_ms" and "kind", and fails on an unknown name or a value of the wrong type.
struct STTTraceEvent {
    enum class Kind {
        sttConnected,
        reconnectStarted,
        reconnectAttempt,
        reconnectSucceeded,
        reconnectFailed,
        spoolDuration,
        spoolOverflow,
        replayStarted,
        replayFinished,
        recoveryLag,
        finalReceived,
        gateOpen,
        gateClose,
        captureRebuildGap,
        infoEvent,
        laneFailed,
    };

    quint64 seq = 0;
    quint64 tsMs = 0;
    Kind kind = Kind::sttConnected;
    std::optional<int> streamEpoch;
    std::optional<STTTraceReason> reasonCode;
    std::optional<int> attempt;
    std::optional<quint64> backoffMs;
    std::optional<quint64> downtimeMs;
    std::optional<quint64> valueMs;
    std::optional<quint64> replayedMs;
    std::optional<quint64> latencySinceLastAudioMs;
    std::optional<int> charLen;
    std::optional<STTTraceProvider> provider;
    std::optional<STTTraceBoundary> boundary;
    std::optional<QString> segmentId;
    std::optional<quint64> durationMs;
    std::optional<STTTraceAudioSource> source;
    std::optional<STTTraceInfoCode> infoCode;
    std::optional<int> closeCode;

    bool operator==(const STTTraceEvent &) const = default;
    QJsonObject toJson() const;
    static std::optional<STTTraceEvent> fromJson(const QJsonObject &object);
};

// Process-wide record of speech-to-text events. Recording is off in the shipped app: the shared trace is
// created disabled, so every record call returns at once and nothing contends for the lock.
class STTTrace {
public:
    static constexpr bool defaultEnabled = false;

    STTTrace(int capacity, bool enabled);
    static STTTrace &shared();

    bool enabled() const { return m_enabled; }
    int capacity() const { return m_capacity; }
    QList<STTTraceEvent> events() const;

    void record(STTTraceEvent::Kind kind, const std::function<void(STTTraceEvent &)> &fill = {});
    void recordConnected(int streamEpoch);
    void recordInfo(STTTraceInfoCode code);
    void recordLaneFailed(STTTraceReason reason, std::optional<int> closeCode);

    // A ULID (26 characters of Crockford's alphabet, first digit 0-7) or a UUID, unchanged; else absent.
    static std::optional<QString> sanitizedSegmentId(const std::optional<QString> &id);

private:
    const bool m_enabled;
    const int m_capacity;
    mutable QMutex m_lock;
    QList<STTTraceEvent> m_events;
    quint64 m_nextSeq = 0;
};
