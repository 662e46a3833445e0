#pragma once

#include "support/CancelToken.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <optional>

// Holds the screen-watch task of the central state: idle (no task) or watching (one task). Nothing in
// the app starts a watch today, so the state's every decision about it ends in stop(). Main thread only.
class ScreenWatchService {
public:
    using Watch = std::function<QCoro::Task<>(CancelToken)>;

    // Stops any watch, then runs `watch` for `state` (held weakly) until stop() cancels its token.
    void start(QObject *state, const Watch &watch);
    // Cancels the running watch, if any, and forgets the state. Harmless when idle, any number of times.
    void stop();

    bool isWatching() const { return m_task.has_value(); }
    QObject *state() const { return m_state; }

private:
    std::optional<CancelToken> m_task;
    QPointer<QObject> m_state;
};
