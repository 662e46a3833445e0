#include "platform/X11ActiveWindow.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace X11ActiveWindow {

namespace {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeReply>;

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const QByteArray &name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, true, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

PropertyReply property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    if (name == XCB_ATOM_NONE) return {};
    // Titles are short; 64 kB of them is more than any window manager shows.
    return PropertyReply(xcb_get_property_reply(c, xcb_get_property(c, false, window, name, type, 0, 16384), nullptr));
}

std::optional<quint32> cardinal(const PropertyReply &reply)
{
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

QByteArray bytes(const PropertyReply &reply)
{
    if (!reply || reply->format != 8) return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

} // namespace

std::optional<Info> current()
{
    xcb_connection_t *c = connection();
    if (!c) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::optional<quint32> active = cardinal(property(c, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW));
    if (!active || *active == XCB_WINDOW_NONE) return std::nullopt;

    Info info;
    info.window = *active;
    const QByteArray utf8Name = bytes(property(c, *active, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING")));
    // WM_NAME is Latin-1 when its type is STRING.
    info.title = !utf8Name.isEmpty()
                     ? QString::fromUtf8(utf8Name)
                     : QString::fromLatin1(bytes(property(c, *active, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)));
    info.pid = cardinal(property(c, *active, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL)).value_or(0);
    return info;
}

} // namespace X11ActiveWindow
