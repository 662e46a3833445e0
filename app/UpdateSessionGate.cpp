/*
 * Tracks whether an update window or an alert is up and reports the two as one state to the
 * overlay hook, so closing an alert over an open update window keeps the overlay lowered. A prompt
 * that was held back starts one timer, which asks for a new check once no session is active.
 */
#include "app/UpdateSessionGate.h"

#include "support/Clock.h"

UpdateSessionGate::UpdateSessionGate(Clock &clock, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_hooks(std::move(hooks))
{
}

void UpdateSessionGate::willShowUpdate(bool handleShowing)
{
    if (!handleShowing) {
        scheduleIdleRetry();
        return;
    }
    m_updateWindowPresented = true;
    refreshPresentation();
}

void UpdateSessionGate::willShowModalAlert()
{
    m_modalAlertPresented = true;
    refreshPresentation();
}

void UpdateSessionGate::didShowModalAlert()
{
    m_modalAlertPresented = false;
    refreshPresentation();
}

void UpdateSessionGate::updateSessionWillFinish()
{
    m_updateWindowPresented = false;
    refreshPresentation();
}

void UpdateSessionGate::prepareForManualCheck()
{
    m_updateWindowPresented = true;
    refreshPresentation();
}

void UpdateSessionGate::refreshPresentation()
{
    m_hooks.setUpdaterPresentationActive(presenting());
}

void UpdateSessionGate::scheduleIdleRetry()
{
    if (m_idleRetryTimer) return;
    m_idleRetryTimer = new ClockTimer(m_clock, this);
    m_idleRetryTimer->setInterval(idleRetryMs);
    connect(m_idleRetryTimer, &ClockTimer::timeout, this, [this] {
        if (m_hooks.sessionActive()) return;
        // The timer is emitting this very signal, so it is deleted later; clearing the pointer
        // lets a prompt held back again start a new wait.
        m_idleRetryTimer->deleteLater();
        m_idleRetryTimer->stop();
        m_idleRetryTimer = nullptr;
        prepareForManualCheck();
        m_hooks.checkForUpdates();
    });
    m_idleRetryTimer->start();
}
