/*
 * Builds the product menu and hands its ownership to the caller. Each entry carries its action as
 * data and passes it to the supplied callback, either directly or through the event loop. The
 * clear entry also follows the meeting hub's state for as long as both the menu and the hub exist.
 */
#include "app/AppMenuCommands.h"

#include "interview/InterviewCoordinator.h"
#include "overlay/AppShortcutAction.h"

#include <QMenu>

namespace AppMenuCommands {

std::unique_ptr<QMenu> build(const std::function<void(AppShortcutAction)> &perform,
                             const InterviewCoordinator &interviews)
{
    auto menu = std::make_unique<QMenu>(QStringLiteral("Quillet"));
    QMenu *raw = menu.get();
    // Most entries run after the menu has closed; the last three act at once.
    const auto add = [raw, perform](const QString &title, AppShortcutAction action, bool queued) {
        QAction *entry = raw->addAction(title);
        entry->setData(int(action));
        // The menu is the context object, so the connection ends with it, and a queued action
        // still waiting when the menu is destroyed is dropped. The callback is copied into the
        // lambdas, since the reference given to build may be gone by the time an entry is
        // triggered.
        QObject::connect(entry, &QAction::triggered, raw, [raw, perform, action, queued] {
            if (queued)
                QMetaObject::invokeMethod(
                    raw, [perform, action] { perform(action); }, Qt::QueuedConnection);
            else
                perform(action);
        });
        return entry;
    };
    add(QStringLiteral("Assist"), AppShortcutAction::assist, true)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Return")));
    add(QStringLiteral("What should I say?"), AppShortcutAction::whatToSay, true);
    add(QStringLiteral("Follow-up questions"), AppShortcutAction::followUp, true);
    add(QStringLiteral("Recap"), AppShortcutAction::recap, true);
    raw->addSeparator();
    add(QStringLiteral("Toggle Listen"), AppShortcutAction::toggleListen, true);
    add(QStringLiteral("What’s on my screen"), AppShortcutAction::captureScreen, true);
    add(QStringLiteral("Capture & Solve"), AppShortcutAction::captureSolve, true);
    add(QStringLiteral("Toggle stealth"), AppShortcutAction::toggleStealth, true);
    add(QStringLiteral("Bring to front"), AppShortcutAction::bringToFront, false);
    raw->addSeparator();
    QAction *clear = add(QStringLiteral("Clear chat"), AppShortcutAction::clearChat, false);
    add(QStringLiteral("Export notes"), AppShortcutAction::exportNotes, false);
    raw->addSeparator();
    add(QStringLiteral("Settings…"), AppShortcutAction::openSettings, true);
    const auto sync = [clear, &interviews] { clear->setVisible(!interviews.isActive()); };
    QObject::connect(&interviews, &InterviewCoordinator::currentChanged, raw, sync);
    // The signal reports only later changes, so this direct call sets the visibility for the state
    // at build time.
    sync();
    return menu;
}

} // namespace AppMenuCommands
