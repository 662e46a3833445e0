/*
 * Tests a display by opening a connection and dropping it at once: opens() picks the X11 or the
 * Wayland probe by the display's kind, and neither keeps anything open.
 */
#include "platform/DisplayProbe.h"

#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace DisplayProbe {

namespace {

bool x11Opens(const QByteArray &name)
{
    // xcb_connect returns a connection object even when it fails, so the error has to be asked for
    // and the object released either way.
    xcb_connection_t *connection = xcb_connect(name.constData(), nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

bool waylandOpens(const QByteArray &socketPath)
{
    // A socket the compositor handed over is the Wayland client library's to use, and only once.
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET")) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that address{} supplies: a 108-byte
    // sun_path takes at most 107 bytes.
    if (!socketPath.startsWith('/') || size_t(socketPath.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return false;
    const bool opened = ::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(descriptor);
    return opened;
}

} // namespace

bool opens(const PlatformPluginChoice::Display &display)
{
    return display.kind == PlatformPluginChoice::Display::Kind::x11 ? x11Opens(display.address)
                                                                    : waylandOpens(display.address);
}

} // namespace DisplayProbe
