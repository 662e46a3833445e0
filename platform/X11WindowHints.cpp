#include "platform/X11WindowHints.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace X11WindowHints {

namespace {

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

QByteArray atomName(State state)
{
    switch (state) {
    case State::above:
        return "_NET_WM_STATE_ABOVE";
    case State::sticky:
        return "_NET_WM_STATE_STICKY";
    case State::skipTaskbar:
        return "_NET_WM_STATE_SKIP_TASKBAR";
    case State::skipPager:
        return "_NET_WM_STATE_SKIP_PAGER";
    }
    return {};
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

std::vector<xcb_atom_t> currentStates(xcb_connection_t *c, xcb_window_t window, xcb_atom_t netWmState)
{
    std::vector<xcb_atom_t> result;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, false, window, netWmState, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        result.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return result;
}

void sendToRoot(xcb_connection_t *c, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(c, false, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

constexpr uint32_t allDesktops = 0xFFFFFFFF;

// Some window managers (openbox) keep a window on every desktop through its desktop number rather than
// the sticky state; ask for both.
void setOnAllDesktops(xcb_connection_t *c, QWindow *window, bool on)
{
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    if (window->isVisible()) {
        sendToRoot(c, id, desktop, {on ? allDesktops : 0, 1, 0, 0, 0});
    } else if (on) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    }
}

uint32_t desktopOf(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, false, window, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    uint32_t result = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        result = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return result;
}

} // namespace

bool available()
{
    return connection() != nullptr;
}

void setStates(QWindow *window, std::initializer_list<State> states, bool on)
{
    xcb_connection_t *c = connection();
    if (!c || !window) return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    if (window->isVisible()) {
        // A mapped window's state belongs to the window manager: ask it.
        // Source indication 1: a normal application asks.
        for (const State state : states)
            sendToRoot(c, id, netWmState, {on ? 1u : 0u, atom(c, atomName(state)), 0, 1, 0});
    } else {
        // Before mapping, the property itself is the request; Qt keeps atoms it does not manage.
        std::vector<xcb_atom_t> atoms = currentStates(c, id, netWmState);
        for (const State state : states) {
            const xcb_atom_t a = atom(c, atomName(state));
            std::erase(atoms, a);
            if (on) atoms.push_back(a);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                            atoms.data());
    }
    if (std::find(states.begin(), states.end(), State::sticky) != states.end()) setOnAllDesktops(c, window, on);
    xcb_flush(c);
}

bool hasState(QWindow *window, State state)
{
    xcb_connection_t *c = connection();
    if (!c || !window) return false;
    const auto id = xcb_window_t(window->winId());
    if (state == State::sticky && desktopOf(c, id) == allDesktops) return true;
    const auto atoms = currentStates(c, id, atom(c, "_NET_WM_STATE"));
    return std::find(atoms.begin(), atoms.end(), atom(c, atomName(state))) != atoms.end();
}

bool compositorActive()
{
    xcb_connection_t *c = connection();
    if (!c) return false;
    // The app runs on the display's default screen; X11 multi-screen setups are one screen under RandR.
    const xcb_atom_t selection = atom(c, "_NET_WM_CM_S0");
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

} // namespace X11WindowHints
