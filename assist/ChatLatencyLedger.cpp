/*
 * Times one answer request and reports it once. The marks fill empty time slots through stamp(),
 * so a repeated attempt leaves the first reading in place. close() turns pairs of slots into
 * millisecond spans, writes them with the flags as one log line and then calls the usage callback.
 * Flags and marks must be set before close(), as later ones reach no report.
 */
#include "assist/ChatLatencyLedger.h"

#include "support/JsonCoding.h"
#include "support/Logging.h"

#include <QStringList>

#include <cmath>

namespace {

// Whole milliseconds between two absolute times, cut toward zero. Absolute times near 10^9 s carry
// rounding errors of about 10^-4 ms; the allowance of one microsecond keeps a difference such as 0.3 s,
// held as 0.29999…, from losing a millisecond.
qint64 millisecondsBetween(double from, double to)
{
    const double ms = (to - from) * 1000.0;
    // The allowance points away from zero, so -299.99999 becomes -300 just as 299.99999 becomes
    // 300.
    return qint64(std::trunc(ms + (ms < 0 ? -1e-3 : 1e-3)));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The clock is held by reference and must outlive the ledger. The guard time may be missing, which
// drops guard_ms from the log line.
ChatLatencyLedger::ChatLatencyLedger(Clock &clock, UsageNote noteUsage, QString cloudAction, QString modeID,
                                     QString source, double submitAt, std::optional<double> guardAcceptedAt)
    : m_clock(clock)
    , m_noteUsage(std::move(noteUsage))
    , m_cloudAction(std::move(cloudAction))
    , m_modeID(std::move(modeID))
    , m_source(std::move(source))
    , m_submitAt(submitAt)
    , m_guardAcceptedAt(guardAcceptedAt)
{
}

QString ChatLatencyLedger::word(Outcome outcome)
{
    switch (outcome) {
    case Outcome::completed:
        return QStringLiteral("completed");
    case Outcome::failed:
        return QStringLiteral("failed");
    case Outcome::cancelled:
        return QStringLiteral("cancelled");
    case Outcome::superseded:
        return QStringLiteral("superseded");
    }
    // A new Outcome value needs its own case above: running past the switch is undefined
    // behaviour.
    Q_UNREACHABLE();
}

double ChatLatencyLedger::now() const
{
    return JsonCoding::referenceSeconds(m_clock.now());
}

void ChatLatencyLedger::stamp(std::optional<double> &field) const
{
    if (!field) field = now();
}

std::optional<qint64> ChatLatencyLedger::preSendMs() const
{
    if (!m_requestSendAt) return std::nullopt;
    return millisecondsBetween(m_submitAt, *m_requestSendAt);
}

void ChatLatencyLedger::close(Outcome outcome, const std::optional<ResultTimings> &result)
{
    if (m_emitted) return;
    // Set before the reporting, so that a close() made from within the usage callback returns at
    // once.
    m_emitted = true;
    const qint64 totalMs = millisecondsBetween(m_submitAt, now());

    QStringList items;
    const auto add = [&](const char *name, const QString &value) { items << QLatin1String(name) + value; };
    const auto addMs = [&](const char *name, qint64 ms) { add(name, QString::number(ms) + QStringLiteral("ms")); };
    add("action=", m_cloudAction);
    add("mode=", m_modeID);
    add("source=", m_source);
    add("outcome=", word(outcome));
    addMs("total=", totalMs);
    // A span that lacks its start or end is left out, not logged as 0. With submit at 100.0, send
    // at 100.25 and first delta at 101.0, the line has pre_send=250ms and
    // send_to_first_delta=750ms.
    if (m_guardAcceptedAt) addMs("guard_ms=", millisecondsBetween(m_submitAt, *m_guardAcceptedAt));
    if (m_localContextStartAt && m_localContextEndAt)
        addMs("local_ctx=", millisecondsBetween(*m_localContextStartAt, *m_localContextEndAt));
    if (const auto preSend = preSendMs()) addMs("pre_send=", *preSend);
    if (m_requestSendAt && m_firstDeltaAt)
        addMs("send_to_first_delta=", millisecondsBetween(*m_requestSendAt, *m_firstDeltaAt));
    if (m_firstDeltaAt && m_firstUIFlushAt)
        addMs("delta_to_first_flush=", millisecondsBetween(*m_firstDeltaAt, *m_firstUIFlushAt));
    if (result) {
        if (result->clientFirstTokenMs) addMs("client_ttft=", *result->clientFirstTokenMs);
        if (result->preLlmMs) addMs("srv_pre_llm=", *result->preLlmMs);
        if (result->llmTtftMs) addMs("srv_llm_ttft=", *result->llmTtftMs);
        if (result->clientCompleteMs) addMs("client_complete=", *result->clientCompleteMs);
    }
    add("used_search=", boolText(usedLocalSearch));
    add("search_bypassed=", boolText(searchBypassed));
    add("search_timeout=", boolText(liveSearchTimedOut));
    add("used_kb=", boolText(usedLocalKB));
    add("embed_timeout=", boolText(embeddingTimedOut));
    add("cancelled_prev=", boolText(cancelledPrevious));
    qCInfo(lcChatLatency).noquote() << QStringLiteral("chat_latency ") + items.join(QLatin1Char(' '));

    if (!m_noteUsage) return;
    std::optional<qint64> firstDeltaMs;
    // Runs from submit, not from send: 1000 in the example above.
    if (m_firstDeltaAt) firstDeltaMs = millisecondsBetween(m_submitAt, *m_firstDeltaAt);
    m_noteUsage(firstDeltaMs, totalMs, m_source, word(outcome), m_modeID);
}
