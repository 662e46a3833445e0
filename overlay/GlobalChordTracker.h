#pragma once

#include <QSet>
#include <QtGlobal>

// Follows the keyboard from raw key events (X keysyms, press and release, in order) and says when
// Ctrl+Return was pressed: Return going down while Ctrl and no other modifier is held. Caps Lock does not
// count; a held Return repeating does not fire again.
class GlobalChordTracker {
public:
    // True when this event completes the chord.
    bool key(quint32 keysym, bool pressed);

private:
    QSet<quint32> m_heldModifiers;
    bool m_returnDown = false;
};
