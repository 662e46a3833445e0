/*
 * Keeps a bounded in-memory log of stream events and converts each event to and from JSON. The
 * record functions all go through record(), which stamps the event, lets the caller fill in its
 * fields and appends it under the lock, dropping the oldest beyond the capacity. toJson() and
 * fromJson() share the name tables, whose positions are the enumeration values, so a table and its
 * enumeration must change together.
 */
#include "transcription/STTTrace.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QUuid>

#include <cmath>
#include <limits>

namespace {

using Kind = STTTraceEvent::Kind;

// The raw names of each enumeration, in the order of its cases.
const QStringList kindNames{"stt_connected",    "reconnect_started",      "reconnect_attempt", "reconnect_succeeded",
                            "reconnect_failed", "spool_duration_ms",      "spool_overflow_ms", "replay_started",
                            "replay_finished",  "recovery_lag_ms",        "final_received",    "gate_open",
                            "gate_close",       "capture_rebuild_gap_ms", "info_event",        "lane_failed"};
// These spellings are the stored form: after one is renamed, readName() rejects events written
// with the old name, and with them the whole event.
const QStringList reasonNames{"send_error", "receive_error", "server_error", "ws_closed"};
const QStringList providerNames{"deepgram", "assemblyai", "dual", "other"};
const QStringList boundaryNames{"speech_final", "utterance_end",  "end_of_turn",
                                "window_flush", "fallback_flush", "stop_flush"};
const QStringList sourceNames{"mic", "system"};
const QStringList infoNames{"dual_degraded", "provider_notice", "unknown"};

template <typename E> QString nameOf(const QStringList &names, E value)
{
    // The value is used as an index unchecked, so each case needs its name in the table.
    return names.at(qsizetype(value));
}

// Reading fails (false) on a member of the wrong type or an unknown name; a missing member is left absent.
template <typename E>
bool readName(const QJsonObject &o, const char *key, const QStringList &names, std::optional<E> &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Only a missing member is accepted as absent; an explicit null is no string and fails below.
    if (v.isUndefined()) return true;
    const qsizetype index = v.isString() ? names.indexOf(v.toString()) : -1;
    if (index < 0) return false;
    out = E(index);
    return true;
}

// JSON numbers are doubles: whole numbers up to 2^53 are exact.
constexpr double largestExactInteger = 9007199254740992.0;

template <typename T> bool readInteger(const QJsonObject &o, const char *key, std::optional<T> &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return true;
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    // Checked before the cast, since converting a double outside the range of T is undefined.
    // Fractions such as 1.5 fail the floor test, and -1 fails for an unsigned T. The 2^53 bound
    // matters for 64-bit types, whose maximum is itself rounded when turned into a double.
    if (d != std::floor(d) || d < double(std::numeric_limits<T>::min()) || d > largestExactInteger ||
        d > double(std::numeric_limits<T>::max()))
        return false;
    out = T(d);
    return true;
}

quint64 uptimeMs()
{
    // Started by the first call, so times count from the first recorded event of the process and
    // do not jump when the system clock is set.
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
    // The 64-bit values are cast because QJsonValue has no unsigned 64-bit form; they stay exact
    // up to 2^53.
    QJsonObject o{{"seq", double(seq)}, {"ts_ms", double(tsMs)}, {"kind", nameOf(kindNames, kind)}};
    // From here on an absent field is left out, not written as null, which fromJson() would
    // refuse.
    if (streamEpoch) o.insert("stream_epoch", *streamEpoch);
    if (reasonCode) o.insert("reason_code", nameOf(reasonNames, *reasonCode));
    if (attempt) o.insert("n", *attempt);
    if (backoffMs) o.insert("backoff_ms", double(*backoffMs));
    if (downtimeMs) o.insert("downtime_ms", double(*downtimeMs));
    if (valueMs) o.insert("value_ms", double(*valueMs));
    if (replayedMs) o.insert("replayed_ms", double(*replayedMs));
    if (latencySinceLastAudioMs) o.insert("latency_since_last_audio_ms", double(*latencySinceLastAudioMs));
    if (charLen) o.insert("char_len", *charLen);
    if (provider) o.insert("provider", nameOf(providerNames, *provider));
    if (boundary) o.insert("boundary", nameOf(boundaryNames, *boundary));
    if (segmentId) o.insert("segment_id", *segmentId);
    if (durationMs) o.insert("duration_ms", double(*durationMs));
    if (source) o.insert("source", nameOf(sourceNames, *source));
    if (infoCode) o.insert("code", nameOf(infoNames, *infoCode));
    if (closeCode) o.insert("close_code", *closeCode);
    return o;
}

std::optional<STTTraceEvent> STTTraceEvent::fromJson(const QJsonObject &o)
{
    STTTraceEvent e;
    // The required members are read into optionals first, because the plain fields of the event
    // could not show that one was missing.
    std::optional<quint64> seq;
    std::optional<quint64> tsMs;
    std::optional<Kind> kind;
    const QJsonValue segment = o.value(QLatin1String("segment_id"));
    // Read directly, since the helpers handle only numbers and names from a table.
    if (!segment.isUndefined() && !segment.isString()) return std::nullopt;
    if (segment.isString()) e.segmentId = segment.toString();
    // Stops at the first member that fails; the partly filled event is then discarded.
    const bool read = readInteger(o, "seq", seq) && readInteger(o, "ts_ms", tsMs) &&
                      readName(o, "kind", kindNames, kind) && readInteger(o, "stream_epoch", e.streamEpoch) &&
                      readName(o, "reason_code", reasonNames, e.reasonCode) && readInteger(o, "n", e.attempt) &&
                      readInteger(o, "backoff_ms", e.backoffMs) && readInteger(o, "downtime_ms", e.downtimeMs) &&
                      readInteger(o, "value_ms", e.valueMs) && readInteger(o, "replayed_ms", e.replayedMs) &&
                      readInteger(o, "latency_since_last_audio_ms", e.latencySinceLastAudioMs) &&
                      readInteger(o, "char_len", e.charLen) && readName(o, "provider", providerNames, e.provider) &&
                      readName(o, "boundary", boundaryNames, e.boundary) &&
                      readInteger(o, "duration_ms", e.durationMs) && readName(o, "source", sourceNames, e.source) &&
                      readName(o, "code", infoNames, e.infoCode) && readInteger(o, "close_code", e.closeCode);
    if (!read || !seq || !tsMs || !kind) return std::nullopt;
    e.seq = *seq;
    e.tsMs = *tsMs;
    e.kind = *kind;
    return e;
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
    // Returns a snapshot: the list is implicitly shared, and a later append detaches from it.
    return m_events;
}

void STTTrace::record(STTTraceEvent::Kind kind, const std::function<void(STTTraceEvent &)> &fill)
{
    // Leaves before `fill` runs, so a disabled trace costs the caller no work on the fields.
    if (!m_enabled) return;
    STTTraceEvent event;
    event.kind = kind;
    event.tsMs = uptimeMs();
    // Runs outside the lock, so it may itself use the trace without a deadlock. It can overwrite
    // the kind and the time, but not the sequence number, which is set afterwards.
    if (fill) fill(event);
    QMutexLocker lock(&m_lock);
    // Numbered under the same lock as the append, so list order and sequence agree. The time was
    // taken earlier, so two threads can leave neighbouring events with times slightly out of
    // order.
    event.seq = m_nextSeq++;
    m_events.append(event);
    // With a capacity of 2000, the 2001st event pushes out the first. Numbering goes on, so the
    // first number left tells how many were dropped.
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
        // Without a close code the field stays absent and toJson() leaves it out.
        e.closeCode = closeCode;
    });
}

// Lets through only identifiers in the form of a ULID or a UUID; any other text gives nothing, so
// it is dropped whole and not shortened or escaped.
std::optional<QString> STTTrace::sanitizedSegmentId(const std::optional<QString> &id)
{
    if (!id) return std::nullopt;
    static const QString ulidAlphabet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
    const QString &s = *id;
    // 26 characters of 5 bits make 130 bits, but a ULID has 128, so the first character cannot
    // exceed 7. Lower-case letters are not in the alphabet and fail.
    if (s.size() == 26 && s.at(0) >= u'0' && s.at(0) <= u'7' &&
        std::all_of(s.begin(), s.end(), [](QChar c) { return ulidAlphabet.contains(c); }))
        return s;
    // The length admits only the hyphenated form without braces; a string that does not parse
    // gives a null UUID.
    if (s.size() == 36 && !QUuid::fromString(s).isNull()) return s;
    return std::nullopt;
}
