#include "platform/X11RawEventSource.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

X11RawEventSource::X11RawEventSource(QObject *parent)
    : QObject(parent)
{
}

X11RawEventSource::~X11RawEventSource()
{
    close();
}

bool X11RawEventSource::open(const QList<int> &eventTypes, int minimumMinor)
{
    if (m_display) return true;
    Display *display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &m_xiOpcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < minimumMinor)) {
        XCloseDisplay(display);
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    for (const int type : eventTypes)
        XISetMask(bits, type);
    XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);
    m_display = display;
    m_notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11RawEventSource::drain);
    return true;
}

void X11RawEventSource::close()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_display) XCloseDisplay(m_display);
    m_display = nullptr;
}

quint32 X11RawEventSource::keysym(int keycode) const
{
    return m_display ? quint32(XkbKeycodeToKeysym(m_display, KeyCode(keycode), 0, 0)) : 0;
}

void X11RawEventSource::drain()
{
    while (m_display && XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode || !XGetEventData(m_display, cookie))
            continue;
        const int type = cookie->evtype;
        const int detail = static_cast<const XIRawEvent *>(cookie->data)->detail;
        XFreeEventData(m_display, cookie);
        emit rawEvent(type, detail); // a receiver may close the source: the loop tests the display again
    }
}
