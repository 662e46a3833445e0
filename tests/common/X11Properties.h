#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>

// A window's properties as the X server holds them, for the tests that read back what the window manager
// was told or did (link Quillet::x11).
namespace X11Properties {

inline xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The property's 32-bit values, whatever their type; none when the window has no such property.
inline QList<quint32> values(quint32 window, const QByteArray &name)
{
    xcb_connection_t *c = connection();
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(name.size()), name.constData()), nullptr);
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c,
                               xcb_get_property(c, false, window, atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE),
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                               nullptr);
    QList<quint32> result;
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            result << data[i];
    }
    std::free(reply);
    std::free(atom);
    return result;
}

inline QString atomName(quint32 atom)
{
    xcb_connection_t *c = connection();
    xcb_get_atom_name_reply_t *reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
    const QString name =
        reply ? QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply)) : QString();
    std::free(reply);
    return name;
}

// A property of atoms (a window type, the allowed actions), by name.
inline QStringList atomNames(quint32 window, const QByteArray &name)
{
    QStringList names;
    for (const quint32 atom : values(window, name))
        names << atomName(atom);
    return names;
}

} // namespace X11Properties
