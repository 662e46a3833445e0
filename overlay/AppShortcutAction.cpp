/*
 * Holds the fixed facts about the actions: titles, displayed keys, and where a key press for them
 * is taken. The functions are lookups without state, and menuTitle joins two of them. Recognising
 * the keys happens elsewhere, in AppShortcuts::actionFor and GlobalChordTracker.
 */
#include "overlay/AppShortcutAction.h"

namespace AppShortcutActions {

QList<AppShortcutAction> all()
{
    using enum AppShortcutAction;
    // Kept by hand in the order of the enum; a new action left out here goes unnoticed by the
    // compiler.
    return {bringToFront,     toggleStealth, assist,       whatToSay,   followUp,  recap,       toggleListen,
            toggleUsesScreen, captureScreen, captureSolve, exportNotes, clearChat, openSettings};
}

QString title(AppShortcutAction action)
{
    switch (action) {
    case AppShortcutAction::bringToFront:
        return QStringLiteral("Bring window to front");
    case AppShortcutAction::toggleStealth:
        return QStringLiteral("Toggle stealth");
    case AppShortcutAction::assist:
        return QStringLiteral("Get answer");
    case AppShortcutAction::whatToSay:
        return QStringLiteral("What should I say?");
    case AppShortcutAction::followUp:
        return QStringLiteral("Follow-up questions");
    case AppShortcutAction::recap:
        return QStringLiteral("Recap");
    case AppShortcutAction::toggleListen:
        return QStringLiteral("Toggle Listen");
    case AppShortcutAction::toggleUsesScreen:
        return QStringLiteral("Toggle Uses Screen");
    case AppShortcutAction::captureScreen:
        return QStringLiteral("What\u2019s on my screen");
    case AppShortcutAction::captureSolve:
        return QStringLiteral("Capture & Solve");
    case AppShortcutAction::exportNotes:
        return QStringLiteral("Export meeting notes");
    case AppShortcutAction::clearChat:
        return QStringLiteral("Clear chat");
    case AppShortcutAction::openSettings:
        return QStringLiteral("Settings");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QString displayKeys(AppShortcutAction action)
{
    // Text for display only: changing it does not change which keys trigger the action.
    return action == AppShortcutAction::assist ? QStringLiteral("Ctrl+Return") : QString();
}

QString menuTitle(AppShortcutAction action)
{
    const QString keys = displayKeys(action);
    // Both values go in with one arg call, so a percent sequence in a title is not taken for a
    // placeholder. Assist gives "Get answer (Ctrl+Return)"; recap stays "Recap".
    return keys.isEmpty() ? title(action) : QStringLiteral("%1 (%2)").arg(title(action), keys);
}

bool isGlobal(AppShortcutAction action)
{
    // Has to agree with HotKeyManager::globalKey, which performs assist by name.
    return action == AppShortcutAction::assist;
}

bool allowedWhileTyping(AppShortcutAction action)
{
    return action == AppShortcutAction::assist;
}

} // namespace AppShortcutActions
