#include "transcription/STTTrace.h"

#include <QElapsedTimer>
#include <QUuid>

namespace {

QString kindName(STTTraceEvent::Kind kind)
{
    using K = STTTraceEvent::Kind;
    switch (kind) {
    case K::sttConnected:
        return QStringLiteral("stt_connected");
    case K::reconnectStarted:
        return QStringLiteral("reconnect_started");
    case K::reconnectAttempt:
        return QStringLiteral("reconnect_attempt");
    case K::reconnectSucceeded:
        return QStringLiteral("reconnect_succeeded");
    case K::reconnectFailed:
        return QStringLiteral("reconnect_failed");
    case K::spoolDuration:
        return QStringLiteral("spool_duration_ms");
    case K::spoolOverflow:
        return QStringLiteral("spool_overflow_ms");
    case K::replayStarted:
        return QStringLiteral("replay_started");
    case K::replayFinished:
        return QStringLiteral("replay_finished");
    case K::recoveryLag:
        return QStringLiteral("recovery_lag_ms");
    case K::finalReceived:
        return QStringLiteral("final_received");
    case K::gateOpen:
        return QStringLiteral("gate_open");
    case K::gateClose:
        return QStringLiteral("gate_close");
    case K::captureRebuildGap:
        return QStringLiteral("capture_rebuild_gap_ms");
    case K::infoEvent:
        return QStringLiteral("info_event");
    case K::laneFailed:
        return QStringLiteral("lane_failed");
    }
    return {};
}

QString reasonName(STTTraceReason reason)
{
    switch (reason) {
    case STTTraceReason::sendError:
        return QStringLiteral("send_error");
    case STTTraceReason::receiveError:
        return QStringLiteral("receive_error");
    case STTTraceReason::serverError:
        return QStringLiteral("server_error");
    case STTTraceReason::wsClosed:
        return QStringLiteral("ws_closed");
    }
    return {};
}

QString infoName(STTTraceInfoCode code)
{
    switch (code) {
    case STTTraceInfoCode::dualDegraded:
        return QStringLiteral("dual_degraded");
    case STTTraceInfoCode::providerNotice:
        return QStringLiteral("provider_notice");
    case STTTraceInfoCode::unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

quint64 uptimeMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint64(timer.elapsed());
}

} // namespace

QJsonObject STTTraceEvent::toJson() const
{
    QJsonObject o{{"seq", qint64(seq)}, {"ts_ms", qint64(tsMs)}, {"kind", kindName(kind)}};
    if (streamEpoch) o.insert("stream_epoch", *streamEpoch);
    if (reasonCode) o.insert("reason_code", reasonName(*reasonCode));
    if (attempt) o.insert("n", *attempt);
    if (backoffMs) o.insert("backoff_ms", qint64(*backoffMs));
    if (downtimeMs) o.insert("downtime_ms", qint64(*downtimeMs));
    if (infoCode) o.insert("code", infoName(*infoCode));
    if (durationMs) o.insert("duration_ms", qint64(*durationMs));
    if (closeCode) o.insert("close_code", *closeCode);
    return o;
}

STTTrace::STTTrace(int capacity, bool enabled)
    : m_enabled(enabled)
    , m_capacity(capacity)
{
}

STTTrace &STTTrace::shared()
{
    static STTTrace trace(2000, defaultEnabled);
    return trace;
}

QList<STTTraceEvent> STTTrace::events() const
{
    QMutexLocker lock(&m_lock);
    return m_events;
}

void STTTrace::record(STTTraceEvent::Kind kind, const std::function<void(STTTraceEvent &)> &fill)
{
    if (!m_enabled) return;
    STTTraceEvent event;
    event.kind = kind;
    event.tsMs = uptimeMs();
    if (fill) fill(event);
    QMutexLocker lock(&m_lock);
    event.seq = m_nextSeq++;
    m_events.append(event);
    if (m_events.size() > m_capacity) m_events.remove(0, m_events.size() - m_capacity);
}

void STTTrace::recordConnected(int streamEpoch)
{
    record(STTTraceEvent::Kind::sttConnected, [&](STTTraceEvent &e) { e.streamEpoch = streamEpoch; });
}

void STTTrace::recordInfo(STTTraceInfoCode code)
{
    record(STTTraceEvent::Kind::infoEvent, [&](STTTraceEvent &e) { e.infoCode = code; });
}

void STTTrace::recordLaneFailed(STTTraceReason reason, std::optional<int> closeCode)
{
    record(STTTraceEvent::Kind::laneFailed, [&](STTTraceEvent &e) {
        e.reasonCode = reason;
        e.closeCode = closeCode;
    });
}

std::optional<QString> STTTrace::sanitizedSegmentId(const std::optional<QString> &id)
{
    if (!id) return std::nullopt;
    static const QString ulidAlphabet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
    const QString &s = *id;
    if (s.size() == 26 && s.at(0) >= u'0' && s.at(0) <= u'7' &&
        std::all_of(s.begin(), s.end(), [](QChar c) { return ulidAlphabet.contains(c); }))
        return s;
    if (s.size() == 36 && !QUuid::fromString(s).isNull()) return s;
    return std::nullopt;
}
