#pragma once

#include "overlay/AppShortcutAction.h"

#include <QObject>
#include <Qt>

#include <optional>

class ShortcutActionTarget;

// The one dispatcher of shortcut actions. Actions that start longer work run on the next event-loop
// turn, after the key or menu event that asked for them has been handled.
class AppShortcuts : public QObject {
    Q_OBJECT
public:
    // `target` outlives the dispatcher.
    explicit AppShortcuts(ShortcutActionTarget &target, QObject *parent = nullptr);

    void perform(AppShortcutAction action);
    bool isWorkspaceShown() const;

    // Ctrl+Return gives the answer action (Caps Lock and the keypad flag aside, Ctrl alone must be held).
    static std::optional<AppShortcutAction> actionFor(int qtKey, Qt::KeyboardModifiers modifiers);

private:
    void later(void (ShortcutActionTarget::*operation)());

    ShortcutActionTarget &m_target;
};
