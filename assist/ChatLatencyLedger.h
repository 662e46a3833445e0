#pragma once

#include "support/Clock.h"

#include <QString>

#include <functional>
#include <optional>

// Where the time of one answer request went, from submit to the first text on screen. Created per request
// by the app state, stamped as the request moves along (main thread), closed once with close(): one log
// line "chat_latency …" and one usage mark. Times are absolute seconds (since 2001) from the clock.
class ChatLatencyLedger {
public:
    enum class Outcome { completed, failed, cancelled, superseded };

    // The answer's own timings, as the answer client reports them.
    struct ResultTimings {
        std::optional<qint64> clientFirstTokenMs;
        std::optional<qint64> preLlmMs;
        std::optional<qint64> llmTtftMs;
        std::optional<qint64> clientCompleteMs;
    };

    // The usage reporter's noteChatLatency(firstDeltaMs, totalMs, source, outcome, mode).
    using UsageNote = std::function<void(std::optional<qint64> firstDeltaMs, qint64 totalMs, const QString &source,
                                         const QString &outcome, const QString &mode)>;

    ChatLatencyLedger(Clock &clock, UsageNote noteUsage, QString cloudAction, QString modeID, QString source,
                      double submitAt, std::optional<double> guardAcceptedAt);

    static QString word(Outcome outcome);

    bool usedLocalSearch = false;
    bool liveSearchTimedOut = false;
    bool searchBypassed = false;
    bool usedLocalKB = false;
    bool embeddingTimedOut = false;
    bool cancelledPrevious = false;

    // Each stores the current time once; later calls change nothing.
    void markLocalContextStart() { stamp(m_localContextStartAt); }
    void markLocalContextEnd() { stamp(m_localContextEndAt); }
    void markRequestSend() { stamp(m_requestSendAt); }
    void markFirstDelta() { stamp(m_firstDeltaAt); }
    void markFirstUIFlush() { stamp(m_firstUIFlushAt); }

    std::optional<qint64> preSendMs() const;

    // The first call closes the ledger; later calls do nothing.
    void close(Outcome outcome, const std::optional<ResultTimings> &result = std::nullopt);

private:
    double now() const;
    void stamp(std::optional<double> &field) const;

    Clock &m_clock;
    UsageNote m_noteUsage;
    QString m_cloudAction;
    QString m_modeID;
    QString m_source;
    double m_submitAt;
    std::optional<double> m_guardAcceptedAt;
    std::optional<double> m_localContextStartAt;
    std::optional<double> m_localContextEndAt;
    std::optional<double> m_requestSendAt;
    std::optional<double> m_firstDeltaAt;
    std::optional<double> m_firstUIFlushAt;
    bool m_emitted = false;
};
