#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One usage-session mark: a small timestamped event of the signed-in user's use of the app.
struct UsageMark {
    QString sessionID;
    QString kind;
    std::optional<QString> modeID;
    QString clientAt; // ISO 8601 with milliseconds
    QString deviceID;
    QString clientEventID;
    qint64 seq = 0;
    std::optional<qint64> latencyFirstDeltaMs;
    std::optional<qint64> latencyTotalMs;
    std::optional<QString> latencySource;
    std::optional<QString> latencyOutcome;
    // The account the mark was recorded for; kept in the queue only, never sent. Marks of one account
    // are uploaded only with that account's token.
    std::optional<QString> ownerID;

    bool isTelemetry() const { return kind == QLatin1String("chat_latency"); }
    bool operator==(const UsageMark &) const = default;

    QJsonObject toStoredJson() const;
    QJsonObject toWireJson() const;
    static std::optional<UsageMark> fromStoredJson(const QJsonObject &object);
};

namespace UsageMarks {

// Drops the oldest "chat_latency" marks first, then the oldest marks, until at most `max` remain.
QList<UsageMark> trimmed(QList<UsageMark> marks, int max);
// The next upload: up to `size` marks of the class (latency or not) of the oldest mark.
QList<UsageMark> nextBatch(const QList<UsageMark> &marks, int size);

} // namespace UsageMarks
