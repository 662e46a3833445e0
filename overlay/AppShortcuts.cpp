/*
 * Turns actions into calls on the target, some made at once inside perform and others queued
 * through later. In the other direction, actionFor turns a key press into an action without
 * touching the target, and HotKeyManager hands its result to perform.
 */
#include "overlay/AppShortcuts.h"

#include "overlay/ShortcutActionTarget.h"

AppShortcuts::AppShortcuts(ShortcutActionTarget &target, QObject *parent)
    : QObject(parent)
    , m_target(target)
{
}

bool AppShortcuts::isWorkspaceShown() const
{
    return m_target.isWorkspaceShown();
}

void AppShortcuts::later(void (ShortcutActionTarget::*operation)())
{
    // With this as the context object, Qt drops the queued call if the dispatcher is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this, operation] { (m_target.*operation)(); }, Qt::QueuedConnection);
}

void AppShortcuts::perform(AppShortcutAction action)
{
    switch (action) {
    case AppShortcutAction::bringToFront:
        m_target.bringOverlayToFront();
        break;
    case AppShortcutAction::toggleStealth:
        m_target.toggleStealthFromScreenShare();
        break;
    case AppShortcutAction::assist:
        // Checked at the moment of acting: HotKeyManager queues its calls, so the workspace may
        // have opened since the key press, and its system-wide path does not check for it.
        if (!m_target.isWorkspaceShown()) m_target.submitDisplayedQuestion();
        break;
    case AppShortcutAction::whatToSay:
    case AppShortcutAction::followUp:
    case AppShortcutAction::recap:
        later(&ShortcutActionTarget::submitDisplayedQuestion);
        break;
    case AppShortcutAction::toggleListen:
        later(&ShortcutActionTarget::toggleListenMode);
        break;
    case AppShortcutAction::toggleUsesScreen:
        m_target.toggleUsesScreen();
        break;
    case AppShortcutAction::captureScreen:
    case AppShortcutAction::captureSolve:
        later(&ShortcutActionTarget::startCaptureSolve);
        break;
    case AppShortcutAction::exportNotes:
        m_target.exportMeetingNotes();
        break;
    case AppShortcutAction::clearChat:
        m_target.clearChat();
        break;
    case AppShortcutAction::openSettings:
        later(&ShortcutActionTarget::openSettings);
        break;
    }
}

std::optional<AppShortcutAction> AppShortcuts::actionFor(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Masking leaves four modifiers to compare, so Ctrl+Shift+Return fails the equality test. The
    // keypad's Enter is Key_Enter in Qt and does not match either.
    const auto held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (qtKey != Qt::Key_Return || held != Qt::ControlModifier) return std::nullopt;
    return AppShortcutAction::assist;
}
