/*
 * Turns a key press in an open menu into a result for the caller to carry out. menuKey sorts the
 * Qt key into a MenuKey, and handleKey works out from it the next highlighted row, whether to
 * close and which row to run. No state is kept here, so the caller passes in the current index and
 * row count and stores the index it gets back.
 */
#include "overlay/OverlayActionMenuKeys.h"

#include <algorithm>

namespace OverlayActionMenuKeys {

std::optional<MenuKey> menuKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (qtKey) {
    case Qt::Key_Return:
        return MenuKey::returnKey;
    case Qt::Key_Enter:
        return keypad ? MenuKey::keypadEnter : MenuKey::returnKey;
    case Qt::Key_Space:
        return MenuKey::space;
    case Qt::Key_Escape:
        return MenuKey::escape;
    case Qt::Key_Home:
        return MenuKey::home;
    case Qt::Key_End:
        return MenuKey::end;
    case Qt::Key_Down:
        return MenuKey::down;
    case Qt::Key_Up:
        return MenuKey::up;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return MenuKey::tab;
    default:
        return MenuKey::other;
    }
}

std::optional<int> movedIndex(int current, int step, int count)
{
    if (count <= 0) return std::nullopt;
    // A stale index is pulled into range before the step, so 9 in a list of 3 moves down from row
    // 2 to row 0.
    const int clamped = std::clamp(current, 0, count - 1);
    // C++ gives % the sign of its left side, hence the added count: up from row 0 of 3 is (-1 % 3
    // + 3) % 3 = 2.
    return ((clamped + step) % count + count) % count;
}

KeyStep handleKey(MenuKey key, int activeIndex, int count, bool shiftHeld)
{
    KeyStep step{.consumed = true, .activeIndex = activeIndex};
    const auto activate = [&] {
        // With no valid row the key is still consumed, but the menu stays open.
        if (activeIndex < 0 || activeIndex >= count) return;
        step.dismiss = true;
        step.activate = activeIndex;
    };
    switch (key) {
    case MenuKey::returnKey:
    case MenuKey::space:
    case MenuKey::keypadEnter:
        activate();
        break;
    case MenuKey::escape:
        step.dismiss = true;
        break;
    case MenuKey::home:
        step.activeIndex = 0;
        break;
    case MenuKey::end:
        step.activeIndex = std::max(count - 1, 0);
        break;
    case MenuKey::down:
        step.activeIndex = movedIndex(activeIndex, 1, count).value_or(activeIndex);
        break;
    case MenuKey::up:
        step.activeIndex = movedIndex(activeIndex, -1, count).value_or(activeIndex);
        break;
    case MenuKey::tab:
        step.dismiss = true;
        step.focusNext = !shiftHeld;
        break;
    case MenuKey::other:
        step.consumed = false;
        break;
    }
    return step;
}

int initialActiveIndex(const QList<bool> &selected)
{
    const auto found = std::find(selected.begin(), selected.end(), true);
    return found == selected.end() ? 0 : int(found - selected.begin());
}

int activeIndexAfterItemsChanged(int activeIndex, int count)
{
    // With 3 rows left, index 4 becomes 2; an emptied list gives 0.
    return std::min(activeIndex, std::max(count - 1, 0));
}

} // namespace OverlayActionMenuKeys
