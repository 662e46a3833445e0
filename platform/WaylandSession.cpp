#include "platform/WaylandSession.h"

#include <QGuiApplication>

namespace WaylandSession {

bool isXWaylandClient(const QString &platformName, const QString &sessionType, const QString &waylandDisplay)
{
    if (platformName != QLatin1String("xcb")) return false;
    return sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 || !waylandDisplay.isEmpty();
}

bool current()
{
    return isXWaylandClient(QGuiApplication::platformName(), qEnvironmentVariable("XDG_SESSION_TYPE"),
                            qEnvironmentVariable("WAYLAND_DISPLAY"));
}

} // namespace WaylandSession
