#pragma once

#include <initializer_list>

class QWindow;

// Window-manager state of our windows on X11 (EWMH): kept above others, on every desktop, out of the
// taskbar and pager. Changes go to the window manager as requests, so the window is never re-created.
// Every call is a no-op off X11 (offscreen tests, Wayland without XWayland).
namespace X11WindowHints {

enum class State { above, sticky, skipTaskbar, skipPager };

bool available();
void setStates(QWindow *window, std::initializer_list<State> states, bool on);
bool hasState(QWindow *window, State state);
// Whether a compositing manager runs, without which translucent pixels show black.
bool compositorActive();

} // namespace X11WindowHints
