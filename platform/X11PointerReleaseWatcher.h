#pragma once

#include "platform/X11RawEventSource.h"

#include <QObject>

// Reports the next release of a pointer button anywhere on the X display, through XInput2 raw events on the
// root window. Raw events arrive even while another client (the window manager during a move or resize) holds
// the pointer grab, which is when our own windows see nothing. Needs an X display; `start()` says whether it
// runs. It stops by itself after reporting one release.
class X11PointerReleaseWatcher : public QObject {
    Q_OBJECT
public:
    explicit X11PointerReleaseWatcher(QObject *parent = nullptr);

    bool start();
    void stop() { m_source.close(); }
    bool isRunning() const { return m_source.isOpen(); }

signals:
    void released();

private:
    X11RawEventSource m_source;
};
