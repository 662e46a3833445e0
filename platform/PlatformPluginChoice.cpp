#include "platform/PlatformPluginChoice.h"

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

} // namespace PlatformPluginChoice
