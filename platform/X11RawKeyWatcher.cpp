#include "platform/X11RawKeyWatcher.h"

#include "support/Logging.h"

#include <X11/extensions/XInput2.h>

X11RawKeyWatcher::X11RawKeyWatcher(QObject *parent)
    : QObject(parent)
{
    connect(&m_source, &X11RawEventSource::rawEvent, this, [this](int type, int keycode) {
        if (type == XI_RawKeyPress || type == XI_RawKeyRelease)
            emit keyEvent(m_source.keysym(keycode), type == XI_RawKeyPress);
    });
}

bool X11RawKeyWatcher::start()
{
    if (m_source.open({XI_RawKeyPress, XI_RawKeyRelease}, 0)) return true;
    qCWarning(lcOverlay) << "XInput2 is unavailable: the answer shortcut works only inside the app";
    return false;
}
