/*
 * Keeps scheduled calls in a list and runs them only from advance(), which steps the time from one
 * due call to the next.
 */
#include "support/VirtualClock.h"

#include <algorithm>

VirtualClock::VirtualClock(QDateTime start)
    : m_start(std::move(start))
{
}

Clock::CallId VirtualClock::schedule(qint64 delayMs, QObject *context, std::function<void()> action)
{
    const CallId id = ++m_nextId;
    m_calls.append({id, m_elapsedMs + std::max<qint64>(delayMs, 0), context, std::move(action)});
    return id;
}

void VirtualClock::cancel(CallId id)
{
    m_calls.removeIf([id](const Call &call) { return call.id == id; });
}

void VirtualClock::advance(qint64 ms)
{
    const qint64 target = m_elapsedMs + ms;
    for (;;) {
        // Earliest due first; among equal due times, the one scheduled first.
        auto next = std::min_element(m_calls.begin(), m_calls.end(), [](const Call &a, const Call &b) {
            return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.id < b.id;
        });
        // The list is searched afresh each round, so a call scheduled by an action still runs in
        // this advance() if it falls due by `target`.
        if (next == m_calls.end() || next->dueMs > target) break;
        Call call = std::move(*next);
        // Removed before it runs, since the action may itself change the list.
        m_calls.erase(next);
        m_elapsedMs = std::max(m_elapsedMs, call.dueMs);
        if (call.context) call.action();
    }
    m_elapsedMs = target;
}
