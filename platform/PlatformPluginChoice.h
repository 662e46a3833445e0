#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <functional>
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
    // Where Qt also looks for platform plugins: -platformpluginpath, else QT_QPA_PLATFORM_PLUGIN_PATH.
    QByteArray pluginFolder;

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

// An X display named as an option of the X11 plugin ("-platform xcb:display=:99"). Qt's X11 plugin takes no
// options: it opens the display of -display, else of DISPLAY, so this one goes unread.
struct UnreadDisplay {
    QByteArray address;
    QByteArray plugin; // the plugin as it was named, with its options
    QByteArray source; // "-platform" or "QT_QPA_PLATFORM"
};
std::optional<UnreadDisplay> unreadDisplay(const Environment &environment);

// The line the app prints before it leaves, when none of `unopened` could be opened (or none is set); a display
// the user named where Qt does not read it is named too, with where it is read.
QByteArray noDisplayMessage(const QList<Display> &unopened, const std::optional<UnreadDisplay> &unread = std::nullopt);

// The line the app prints before it leaves when Qt has none of the plugins it is asked for (Qt would abort making
// the application); `listInstalled` gives the plugins there are, asked only when the user names a plugin. Nothing
// when Qt has one, when none is named, or when no plugin is known at all (Qt's to judge).
std::optional<QByteArray> missingPluginMessage(const Environment &environment,
                                               const std::function<QByteArrayList()> &listInstalled);

} // namespace PlatformPluginChoice
