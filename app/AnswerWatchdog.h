#pragma once

#include <QtGlobal>

// When an answer in progress has stalled or run too long, and when a loading state is stale.
namespace AnswerWatchdog {

constexpr qint64 pollIntervalMs = 2'000;
constexpr qint64 idleBeforeFirstDeltaMs = 90'000;
constexpr qint64 idleAfterFirstDeltaMs = 30'000;
constexpr qint64 totalLimitMs = 150'000;
constexpr qint64 staleLoadingMs = 180'000;

inline bool shouldCancel(qint64 idleMs, qint64 totalMs, bool firstDeltaSeen)
{
    return idleMs >= (firstDeltaSeen ? idleAfterFirstDeltaMs : idleBeforeFirstDeltaMs) || totalMs >= totalLimitMs;
}

// Strictly more than the limit: at exactly 180 s a loading state is not yet stale.
inline bool isStale(qint64 loadingMs)
{
    return loadingMs > staleLoadingMs;
}

} // namespace AnswerWatchdog
