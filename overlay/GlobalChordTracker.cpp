/*
 * Remembers the held modifiers and the state of Return between calls, and tests the chord only as
 * Return goes down.
 */
#include "overlay/GlobalChordTracker.h"

#include <X11/keysym.h>

namespace {

enum class Modifier { control, other, none };

Modifier modifierOf(quint32 keysym)
{
    switch (keysym) {
    case XK_Control_L:
    case XK_Control_R:
        return Modifier::control;
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
    case XK_ISO_Level3_Shift:
        return Modifier::other;
    default:
        return Modifier::none;
    }
}

} // namespace

bool GlobalChordTracker::key(quint32 keysym, bool pressed)
{
    // Left and right keys are held separately, so releasing one Ctrl leaves the other counted.
    if (modifierOf(keysym) != Modifier::none) {
        if (pressed)
            m_heldModifiers.insert(keysym);
        else
            m_heldModifiers.remove(keysym);
        return false;
    }
    if (keysym != XK_Return) return false;
    // Recorded before the chord is tested: if Return goes down first and Ctrl follows, repeats of
    // Return do not fire.
    const bool wasDown = std::exchange(m_returnDown, pressed);
    // The empty set is refused here because the loop below would let it through.
    if (!pressed || wasDown || m_heldModifiers.isEmpty()) return false;
    for (const quint32 held : m_heldModifiers)
        if (modifierOf(held) != Modifier::control) return false;
    return true;
}
