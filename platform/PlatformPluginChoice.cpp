/*
 * Works out from the environment and command line which platform plugins Qt will try, which
 * displays they would open, and what to tell the user when that cannot succeed.
 * Environment::fromProcess() takes a snapshot, and the other functions work on it without reading
 * the process again. displays() applies forced() itself, so it describes the state after the
 * forced plugin is in place, while unreadDisplay() and missingPluginMessage() look only at what
 * the user asked for.
 */
#include "platform/PlatformPluginChoice.h"

#include <QByteArrayList>
#include <QtGlobal>

#include <cstring>

namespace PlatformPluginChoice {

namespace {

bool isOption(const char *argument, const char *name)
{
    // Skipping one leading dash makes "--platform" equal to "-platform".
    return std::strcmp(argument, name) == 0 || (argument[0] == '-' && std::strcmp(argument + 1, name) == 0);
}

// The value of the last `name` option that has one after it.
std::optional<QByteArray> optionValue(int argc, char *argv[], const char *name)
{
    std::optional<QByteArray> value;
    // The value is consumed along with its option, so it is not tested as an option itself: in
    // "-platform -display :1" the platform is "-display" and no display is set. An option in last
    // place has no value and leaves an earlier one standing.
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] && isOption(argv[i], name)) value = QByteArray(argv[++i]);
    return value;
}

// Where the Wayland client library looks for a display's socket: an absolute name as it stands, else in the
// runtime folder; without one it finds none.
QByteArray waylandSocket(const Environment &environment)
{
    // With the runtime folder "/run/user/1000", "wayland-0" becomes "/run/user/1000/wayland-0".
    // Without a runtime folder the bare name is kept, and named() recognises that case by the
    // missing slash.
    if (environment.waylandDisplay.startsWith('/') || environment.runtimeDir.isEmpty())
        return environment.waylandDisplay;
    return environment.runtimeDir + '/' + environment.waylandDisplay;
}

// The plugins asked for by the user, as Qt reads them, and where: -platform over QT_QPA_PLATFORM.
struct Asked {
    QByteArrayList plugins; // each with its options ("xcb:nograb")
    QByteArray source;
};
Asked asked(const Environment &environment)
{
    if (environment.platformArgument) return {environment.platformArgument->split(';'), "-platform"};
    // Splitting an empty array gives one empty element, so the unset variable is turned into an
    // empty list here; missingPluginMessage() relies on that to see that nothing was asked for.
    return {environment.qpaPlatform.isEmpty() ? QByteArrayList() : environment.qpaPlatform.split(';'),
            "QT_QPA_PLATFORM"};
}

// A plugin's name without its options, as Qt matches it: in lower case.
QByteArray pluginName(const QByteArray &plugin)
{
    // " XCB:nograb" gives "xcb".
    return plugin.split(':').constFirst().trimmed().toLower();
}

QByteArray named(const Display &display)
{
    if (display.kind == Display::Kind::x11)
        return "the X display \"" + display.address + "\" " + (display.fromArgument ? "(-display)" : "(DISPLAY)");
    const QByteArray where = display.address.startsWith('/') ? QByteArray("(WAYLAND_DISPLAY)")
                                                             : QByteArray("(WAYLAND_DISPLAY, with no XDG_RUNTIME_DIR)");
    return "the Wayland display \"" + display.address + "\" " + where;
}

} // namespace

Environment Environment::fromProcess(int argc, char *argv[])
{
    Environment environment{qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY")};
    environment.runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    environment.platformArgument = optionValue(argc, argv, "-platform");
    environment.displayArgument = optionValue(argc, argv, "-display");
    // The option wins over the variable even when its value is empty.
    environment.pluginFolder =
        optionValue(argc, argv, "-platformpluginpath").value_or(qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH"));
    return environment;
}

std::optional<QByteArray> forced(const Environment &environment)
{
    // A -platform argument prevents forcing even when it is empty, since only its presence is
    // tested.
    if (environment.platformArgument || !environment.qpaPlatform.isEmpty()) return std::nullopt;
    // Both displays must be set: with Wayland alone xcb would have nothing to open, and with X11
    // alone there is no Wayland plugin to steer away from.
    if (environment.waylandDisplay.isEmpty() || environment.x11Display.isEmpty()) return std::nullopt;
    return QByteArrayLiteral("xcb");
}

// With WAYLAND_DISPLAY=wayland-0, DISPLAY=:0 and no plugin named, forced() gives "xcb", so the
// list holds just the X display ":0". If the user names "wayland;xcb", it holds the Wayland socket
// and then ":0".
std::optional<QList<Display>> displays(const Environment &environment)
{
    // Qt tries each plugin of a ';'-separated list in turn; none named means its own pick, Wayland or X11.
    const QByteArray chosen =
        environment.platformArgument.value_or(forced(environment).value_or(environment.qpaPlatform));
    const QByteArrayList plugins = chosen.isEmpty() ? QByteArrayList{"wayland", "xcb"} : chosen.split(';');
    QList<Display> found;
    for (const QByteArray &plugin : plugins) {
        const QByteArray name = pluginName(plugin); // without its options ("xcb:nograb")
        if (name == "xcb") {
            if (environment.displayArgument)
                found.append({Display::Kind::x11, *environment.displayArgument, true});
            else if (!environment.x11Display.isEmpty())
                found.append({Display::Kind::x11, environment.x11Display});
        } else if (name.startsWith("wayland")) {
            // The prefix test also takes in variants such as "wayland-egl".
            if (!environment.waylandDisplay.isEmpty())
                found.append({Display::Kind::wayland, waylandSocket(environment)});
        } else if (!name.isEmpty()) {
            // One plugin of another kind makes the whole answer nothing, even if displays were
            // already found. Empty names, as in "xcb;;wayland", are passed over instead.
            return std::nullopt;
        }
    }
    return found;
}

std::optional<UnreadDisplay> unreadDisplay(const Environment &environment)
{
    const Asked plugins = asked(environment);
    static const QByteArray option = ":display=";
    for (const QByteArray &plugin : plugins.plugins) {
        // Every option follows a ':'; an X display holds one of its own, so the option runs to the end.
        const qsizetype at = plugin.indexOf(option);
        // In "xcb:display=:99" the option starts at 3 and is 9 long, so the address is what
        // follows from 12, ":99". Splitting at ':' would cut it apart.
        if (at < 0 || pluginName(plugin) != "xcb") continue;
        const QByteArray address = plugin.mid(at + option.size()).trimmed();
        if (!address.isEmpty()) return UnreadDisplay{address, plugin.trimmed(), plugins.source};
    }
    return std::nullopt;
}

QByteArray noDisplayMessage(const QList<Display> &unopened, const std::optional<UnreadDisplay> &unread)
{
    const QByteArray start = "Quillet needs a display to show its windows, ";
    const QByteArray unreadText = unread ? "Qt's X11 plugin does not read the X display \"" + unread->address +
                                               "\" from " + unread->source + " (\"" + unread->plugin +
                                               "\"): give it as -display " + unread->address
                                         : QByteArray();
    // With no display tried, the unread one is the whole explanation; further down it is added
    // after the displays that failed.
    if (unopened.isEmpty() && unread) return start + "and " + unreadText;
    if (unopened.isEmpty())
        return start + "and none is set (DISPLAY, WAYLAND_DISPLAY): start it from a desktop session";
    QByteArrayList names;
    // A list such as "xcb;xcb" yields the same display twice. Dropping repeats by their wording
    // keeps the singular sentence for what is really one display.
    for (const Display &display : unopened)
        if (!names.contains(named(display))) names.append(named(display));
    const QByteArray which = names.size() == 1 ? "and " + names.constFirst() + " could not be opened"
                                               : "and neither " + names.join(" nor ") + " could be opened";
    if (unread) return start + which + "; " + unreadText;
    return start + which + ": start it from a running desktop session";
}

std::optional<QByteArray> missingPluginMessage(const Environment &environment,
                                               const std::function<QByteArrayList()> &listInstalled)
{
    const Asked plugins = asked(environment);
    if (plugins.plugins.isEmpty()) return std::nullopt;
    // Listed only once a plugin is known to be asked for, as the listing may have to search
    // folders.
    const QByteArrayList installed = listInstalled();
    QByteArrayList missing; // as the user wrote them
    for (const QByteArray &plugin : plugins.plugins) {
        const QByteArray name = pluginName(plugin);
        // One match is enough, because Qt goes through the list until a plugin works. Both sides
        // are in lower case, so "XCB" matches "xcb".
        if (installed.contains(name)) return std::nullopt;
        const QByteArray given = plugin.split(':').constFirst().trimmed();
        if (!given.isEmpty() && !missing.contains(given)) missing.append(given);
    }
    // Nothing is missing when the names given were all empty, as with an empty -platform.
    if (missing.isEmpty() || installed.isEmpty()) return std::nullopt;
    const QByteArray which = missing.size() == 1
                                 ? "Qt has no platform plugin \"" + missing.constFirst() + '"'
                                 : "Qt has none of the platform plugins \"" + missing.join("\", \"") + '"';
    return "Quillet cannot show its windows: " + which + " (" + plugins.source +
           "); the plugins there are: " + installed.join(", ");
}

} // namespace PlatformPluginChoice
