#pragma once

#include <QByteArray>

#include <optional>

// Which Qt platform plugin the app runs on. In a Wayland session that also offers XWayland, the app runs
// as an X11 client on purpose: only there are its always-on-top level, its raise and its screen grab
// kept, and Qt's own Wayland plugin would be chosen merely because it happens to be installed. The
// user's own choice (QT_QPA_PLATFORM, or -platform on the command line) always stands.
namespace PlatformPluginChoice {

struct Environment {
    QByteArray qpaPlatform;        // QT_QPA_PLATFORM
    QByteArray waylandDisplay;     // WAYLAND_DISPLAY
    QByteArray x11Display;         // DISPLAY
    bool platformArgument = false; // -platform given on the command line

    static Environment fromProcess(int argc, char *argv[]);
};

// The plugin to force, or nothing to leave Qt's own choice.
std::optional<QByteArray> forced(const Environment &environment);

// Whether the plugins it would run on all lack their display (X11's DISPLAY, Wayland's WAYLAND_DISPLAY): Qt
// would then abort while making the application, so the app says so itself and leaves. A plugin that needs no
// display (offscreen, vnc…) or one named by -platform is left to Qt.
bool lacksDisplay(const Environment &environment);

} // namespace PlatformPluginChoice
