#pragma once

// Decides whether a pointer movement is the user moving into a view: only after the pointer was seen
// outside it. Showing, moving or resizing the view under a resting pointer resets instead of firing.
struct OverlayHoverIntent {
    bool armed = false; // the pointer was outside since the last firing or reset

    void reset(bool pointerInside) { armed = !pointerInside; }
    void exited() { armed = true; }
    // True when the action should run now.
    bool moved(bool pointerInside)
    {
        if (!pointerInside) {
            armed = true;
            return false;
        }
        if (!armed) return false;
        armed = false;
        return true;
    }
};
