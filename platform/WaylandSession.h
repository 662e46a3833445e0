#pragma once

#include <QString>

// An X11 client inside a Wayland session (through XWayland), which is how the app runs there: the X server
// it talks to holds only the X11 windows, so the keys it observes and the pixels it could grab are theirs
// alone, never those of the desktop's native windows.
namespace WaylandSession {

bool isXWaylandClient(const QString &platformName, const QString &sessionType, const QString &waylandDisplay);
// This application, from its platform plugin and its environment.
bool current();

} // namespace WaylandSession
