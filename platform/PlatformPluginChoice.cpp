#include "platform/PlatformPluginChoice.h"

#include <QByteArrayList>
#include <QtGlobal>

#include <cstring>

namespace PlatformPluginChoice {

namespace {

bool isOption(const char *argument, const char *name)
{
    return std::strcmp(argument, name) == 0 || (argument[0] == '-' && std::strcmp(argument + 1, name) == 0);
}

// The value of the last `name` option that has one after it.
std::optional<QByteArray> optionValue(int argc, char *argv[], const char *name)
{
    std::optional<QByteArray> value;
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] && isOption(argv[i], name)) value = QByteArray(argv[++i]);
    return value;
}

// Where the Wayland client library looks for a display's socket: an absolute name as it stands, else in the
// runtime folder; without one it finds none.
QByteArray waylandSocket(const Environment &environment)
{
    if (environment.waylandDisplay.startsWith('/') || environment.runtimeDir.isEmpty())
        return environment.waylandDisplay;
    return environment.runtimeDir + '/' + environment.waylandDisplay;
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
    return environment;
}

std::optional<QByteArray> forced(const Environment &environment)
{
    if (environment.platformArgument || !environment.qpaPlatform.isEmpty()) return std::nullopt;
    if (environment.waylandDisplay.isEmpty() || environment.x11Display.isEmpty()) return std::nullopt;
    return QByteArrayLiteral("xcb");
}

std::optional<QList<Display>> displays(const Environment &environment)
{
    // Qt tries each plugin of a ';'-separated list in turn; none named means its own pick, Wayland or X11.
    const QByteArray chosen =
        environment.platformArgument.value_or(forced(environment).value_or(environment.qpaPlatform));
    const QByteArrayList plugins = chosen.isEmpty() ? QByteArrayList{"wayland", "xcb"} : chosen.split(';');
    QList<Display> found;
    for (const QByteArray &plugin : plugins) {
        const QByteArray name = plugin.split(':').constFirst().trimmed(); // without its options ("xcb:nograb")
        if (name == "xcb") {
            if (environment.displayArgument)
                found.append({Display::Kind::x11, *environment.displayArgument, true});
            else if (!environment.x11Display.isEmpty())
                found.append({Display::Kind::x11, environment.x11Display});
        } else if (name.startsWith("wayland")) {
            if (!environment.waylandDisplay.isEmpty())
                found.append({Display::Kind::wayland, waylandSocket(environment)});
        } else if (!name.isEmpty()) {
            return std::nullopt;
        }
    }
    return found;
}

QByteArray noDisplayMessage(const QList<Display> &unopened)
{
    const QByteArray start = "Quillet needs a display to show its windows, ";
    if (unopened.isEmpty())
        return start + "and none is set (DISPLAY, WAYLAND_DISPLAY): start it from a desktop session";
    QByteArrayList names;
    for (const Display &display : unopened)
        if (!names.contains(named(display))) names.append(named(display));
    const QByteArray which = names.size() == 1 ? "and " + names.constFirst() + " could not be opened"
                                               : "and neither " + names.join(" nor ") + " could be opened";
    return start + which + ": start it from a running desktop session";
}

} // namespace PlatformPluginChoice
