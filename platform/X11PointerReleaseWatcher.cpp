#include "platform/X11PointerReleaseWatcher.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

X11PointerReleaseWatcher::X11PointerReleaseWatcher(QObject *parent)
    : QObject(parent)
{
}

X11PointerReleaseWatcher::~X11PointerReleaseWatcher()
{
    stop();
}

bool X11PointerReleaseWatcher::start()
{
    if (m_display) return true;
    Display *display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0;
    int error = 0;
    // Raw events reach the root window during another client's grab only from XInput 2.1 on.
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &m_xiOpcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) {
        XCloseDisplay(display);
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);
    m_display = display;
    m_notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11PointerReleaseWatcher::drain);
    return true;
}

void X11PointerReleaseWatcher::stop()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_display) XCloseDisplay(m_display);
    m_display = nullptr;
}

void X11PointerReleaseWatcher::drain()
{
    bool ended = false;
    while (m_display && XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode || !XGetEventData(m_display, cookie))
            continue;
        const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
        // Wheel steps (buttons 4 to 7) come as press-release pairs and end nothing.
        if (cookie->evtype == XI_RawButtonRelease && (raw->detail < 4 || raw->detail > 7)) ended = true;
        XFreeEventData(m_display, cookie);
    }
    if (!ended) return;
    stop();
    emit released();
}
