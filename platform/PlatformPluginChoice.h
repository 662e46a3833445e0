#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Which Qt platform plugin the app runs on. In a Wayland session that also offers XWayland, the app runs
// as an X11 client on purpose: only there are its always-on-top level, its raise and its screen grab
// kept, and Qt's own Wayland plugin would be chosen merely because it happens to be installed. The
// user's own choice (QT_QPA_PLATFORM, or -platform on the command line) always stands.
namespace PlatformPluginChoice {

struct Environment {
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray x11Display;     // DISPLAY
    // -platform on the command line, which Qt takes in QT_QPA_PLATFORM's place.
    std::optional<QByteArray> platformArgument;
    // -display on the command line, the X display Qt's X11 plugin opens in DISPLAY's place.
    std::optional<QByteArray> displayArgument;
    QByteArray runtimeDir; // XDG_RUNTIME_DIR, where a Wayland display's socket is

    // Read as Qt reads them: each option takes the argument after it, the last one given stands, and "--"
    // counts as "-".
    static Environment fromProcess(int argc, char *argv[]);
};

// A display that one of the plugins would open.
struct Display {
    enum class Kind { x11, wayland } kind;
    QByteArray address;        // an X display name, or the path of a Wayland display's socket
    bool fromArgument = false; // named by -display rather than by the environment
    bool operator==(const Display &) const = default;
};

// The plugin to force, or nothing to leave Qt's own choice.
std::optional<QByteArray> forced(const Environment &environment);

// The displays of the plugins Qt will try (after `forced`), in turn: Qt aborts making the application when it
// can open none of them, so the app makes sure of one first. Empty when none is set; nothing when a plugin
// needs no display (offscreen, vnc…), which is Qt's to judge.
std::optional<QList<Display>> displays(const Environment &environment);

// The line the app prints before it leaves, when none of `unopened` could be opened (or none is set).
QByteArray noDisplayMessage(const QList<Display> &unopened);

} // namespace PlatformPluginChoice
