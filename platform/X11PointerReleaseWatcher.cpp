#include "platform/X11PointerReleaseWatcher.h"

#include <X11/extensions/XInput2.h>

X11PointerReleaseWatcher::X11PointerReleaseWatcher(QObject *parent)
    : QObject(parent)
{
    connect(&m_source, &X11RawEventSource::rawEvent, this, [this](int type, int button) {
        // Wheel steps (buttons 4 to 7) come as press-release pairs and end nothing.
        if (type != XI_RawButtonRelease || (button >= 4 && button <= 7)) return;
        stop();
        emit released();
    });
}

bool X11PointerReleaseWatcher::start()
{
    // Raw events reach the root window during another client's grab only from XInput 2.1 on.
    return m_source.open({XI_RawButtonRelease}, 1);
}
