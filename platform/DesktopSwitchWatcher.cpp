#include "platform/DesktopSwitchWatcher.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

DesktopSwitchWatcher::DesktopSwitchWatcher(QObject *parent)
    : QObject(parent)
{
}

DesktopSwitchWatcher::~DesktopSwitchWatcher()
{
    delete m_notifier;
    if (m_connection) xcb_disconnect(m_connection);
}

bool DesktopSwitchWatcher::start()
{
    if (m_connection) return true;
    // A connection of our own: the root window's property events stay out of the toolkit's event stream.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const QByteArray name("_NET_CURRENT_DESKTOP");
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) {
        xcb_disconnect(connection);
        return false;
    }
    m_currentDesktopAtom = atom->atom;
    std::free(atom);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // A round trip: the selection is in force before start() returns, so no switch right after is missed.
    if (xcb_generic_error_t *error = xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask))) {
        std::free(error);
        xcb_disconnect(connection);
        return false;
    }
    m_connection = connection;
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DesktopSwitchWatcher::drain);
    return true;
}

void DesktopSwitchWatcher::drain()
{
    bool switched = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t *>(event)->atom == m_currentDesktopAtom)
            switched = true;
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        m_notifier->setEnabled(false); // the X server went away: nothing more to watch
        return;
    }
    if (switched) emit desktopSwitched();
}
