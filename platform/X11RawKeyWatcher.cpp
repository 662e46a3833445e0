#include "platform/X11RawKeyWatcher.h"

#include "support/Logging.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

X11RawKeyWatcher::X11RawKeyWatcher(QObject *parent)
    : QObject(parent)
{
}

X11RawKeyWatcher::~X11RawKeyWatcher()
{
    stop();
}

bool X11RawKeyWatcher::start()
{
    if (m_display) return true;
    // A connection of our own, so the raw events never mix with the toolkit's event stream.
    Display *display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &m_xiOpcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        qCWarning(lcOverlay) << "XInput2 is unavailable: the answer shortcut works only inside the app";
        XCloseDisplay(display);
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);
    m_display = display;
    m_notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11RawKeyWatcher::drain);
    return true;
}

void X11RawKeyWatcher::stop()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_display) XCloseDisplay(m_display);
    m_display = nullptr;
}

void X11RawKeyWatcher::drain()
{
    while (m_display && XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode || !XGetEventData(m_display, cookie))
            continue;
        if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
            const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
            const KeySym keysym = XkbKeycodeToKeysym(m_display, KeyCode(raw->detail), 0, 0);
            const bool pressed = cookie->evtype == XI_RawKeyPress;
            XFreeEventData(m_display, cookie);
            emit keyEvent(quint32(keysym), pressed);
            continue;
        }
        XFreeEventData(m_display, cookie);
    }
}
