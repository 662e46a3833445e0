#pragma once

#include <QList>
#include <Qt>

#include <optional>

// Keyboard rules of the action menus shown in dropdowns: which keys the menu takes, how the highlighted
// row moves (wrapping at both ends) and which row a key runs.
namespace OverlayActionMenuKeys {

enum class MenuKey { returnKey, space, keypadEnter, escape, home, end, down, up, tab, other };

// What a key event means to an open menu; none when it must pass on untouched (Ctrl, Alt or Meta held,
// so application shortcuts such as Ctrl+Return keep working while a menu is open). Shift does not count.
std::optional<MenuKey> menuKey(int qtKey, Qt::KeyboardModifiers modifiers);

std::optional<int> movedIndex(int current, int step, int count);

struct KeyStep {
    bool consumed = false;
    int activeIndex = 0;
    bool dismiss = false;          // close the menu (always before any row runs)
    std::optional<int> activate;   // the row whose action runs after the menu closed
    std::optional<bool> focusNext; // Tab: move keyboard focus on (true) or back (false, Shift held)
};

KeyStep handleKey(MenuKey key, int activeIndex, int count, bool shiftHeld = false);

// The highlighted row when a menu opens: the first selected one, else the first.
int initialActiveIndex(const QList<bool> &selected);
// The highlighted row after the list changed.
int activeIndexAfterItemsChanged(int activeIndex, int count);

} // namespace OverlayActionMenuKeys
