#pragma once

#include "platform/X11RawEventSource.h"

#include <QObject>

// Observes every key pressed on the X display through XInput2 raw events on the root window. Nothing is
// grabbed: the focused client still gets its keys. Needs an X display; `start()` says whether it runs.
class X11RawKeyWatcher : public QObject {
    Q_OBJECT
public:
    explicit X11RawKeyWatcher(QObject *parent = nullptr);

    bool start();
    void stop() { m_source.close(); }
    bool isRunning() const { return m_source.isOpen(); }

signals:
    void keyEvent(quint32 keysym, bool pressed);

private:
    X11RawEventSource m_source;
};
