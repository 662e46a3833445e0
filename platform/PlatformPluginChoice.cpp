#include "platform/PlatformPluginChoice.h"

#include <QByteArrayList>
#include <QtGlobal>

#include <cstring>

namespace PlatformPluginChoice {

Environment Environment::fromProcess(int argc, char *argv[])
{
    Environment environment{qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY")};
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            environment.platformArgument = true;
    return environment;
}

std::optional<QByteArray> forced(const Environment &environment)
{
    if (environment.platformArgument || !environment.qpaPlatform.isEmpty()) return std::nullopt;
    if (environment.waylandDisplay.isEmpty() || environment.x11Display.isEmpty()) return std::nullopt;
    return QByteArrayLiteral("xcb");
}

bool lacksDisplay(const Environment &environment)
{
    if (environment.platformArgument) return false;
    // Qt tries each plugin of a ';'-separated list in turn; none named means its own pick, X11 or Wayland.
    const QByteArrayList plugins =
        environment.qpaPlatform.isEmpty() ? QByteArrayList{"xcb", "wayland"} : environment.qpaPlatform.split(';');
    for (const QByteArray &plugin : plugins) {
        const QByteArray name = plugin.split(':').constFirst().trimmed(); // without its options ("xcb:nograb")
        if (name == "xcb") {
            if (!environment.x11Display.isEmpty()) return false;
        } else if (name.startsWith("wayland")) {
            if (!environment.waylandDisplay.isEmpty()) return false;
        } else if (!name.isEmpty()) {
            return false;
        }
    }
    return true;
}

} // namespace PlatformPluginChoice
