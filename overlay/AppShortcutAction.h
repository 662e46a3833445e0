#pragma once

#include <QList>
#include <QString>

// Every command that can be given from more than one place (tray menu, buttons, the keyboard).
enum class AppShortcutAction {
    bringToFront,
    toggleStealth,
    assist,
    whatToSay,
    followUp,
    recap,
    toggleListen,
    toggleUsesScreen,
    captureScreen,
    captureSolve,
    exportNotes,
    clearChat,
    openSettings,
};

namespace AppShortcutActions {

QList<AppShortcutAction> all();
QString title(AppShortcutAction action);
// The keys shown for the action, empty when it has none.
QString displayKeys(AppShortcutAction action);
QString menuTitle(AppShortcutAction action);
// Observed system-wide, and taken even while a text field has focus.
bool isGlobal(AppShortcutAction action);
bool allowedWhileTyping(AppShortcutAction action);

} // namespace AppShortcutActions
