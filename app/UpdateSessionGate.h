#pragma once

#include "platform/UpdateController.h"

#include <QObject>

#include <functional>

class Clock;
class ClockTimer;

// Keeps update prompts out of meetings: while a session is live a scheduled prompt is held back and
// retried every five minutes until the session is over. While any update prompt shows, the overlay
// leaves the always-on-top level so that it does not cover the prompt.
class UpdateSessionGate : public QObject, public UpdateUserDriver {
    Q_OBJECT
public:
    static constexpr qint64 idleRetryMs = 300'000;

    struct Hooks {
        std::function<bool()> sessionActive;                    // an interview, listening, or an answer under way
        std::function<void(bool)> setUpdaterPresentationActive; // the overlay's level
        std::function<void()> checkForUpdates;                  // a user-visible check
    };

    UpdateSessionGate(Clock &clock, Hooks hooks, QObject *parent = nullptr);

    bool shouldShowScheduledUpdate() override { return !m_hooks.sessionActive(); }
    void willShowUpdate(bool handleShowing) override;
    void willShowModalAlert() override;
    void didShowModalAlert() override;
    void updateSessionWillFinish() override;
    // Before a check the user started: the overlay steps down before the prompt opens.
    void prepareForManualCheck();

    bool presenting() const { return m_updateWindowPresented || m_modalAlertPresented; }
    bool waitingForIdle() const { return m_idleRetryTimer != nullptr; }

private:
    void refreshPresentation();
    void scheduleIdleRetry();

    Clock &m_clock;
    Hooks m_hooks;
    ClockTimer *m_idleRetryTimer = nullptr;
    bool m_updateWindowPresented = false;
    bool m_modalAlertPresented = false;
};
