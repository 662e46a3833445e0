#pragma once

#include <functional>
#include <memory>

class InterviewCoordinator;
class QMenu;
enum class AppShortcutAction;

// The product menu: the overlay's actions in one place, each only dispatching to the shortcut
// dispatcher, so a menu entry, a button and the hot key do exactly the same thing. "Clear chat" is
// offered only while no meeting is live.
namespace AppMenuCommands {

std::unique_ptr<QMenu> build(const std::function<void(AppShortcutAction)> &perform,
                             const InterviewCoordinator &interviews);

} // namespace AppMenuCommands
