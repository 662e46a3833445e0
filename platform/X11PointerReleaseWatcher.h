#pragma once

#include <QObject>

class QSocketNotifier;

// Reports the next release of a pointer button anywhere on the X display, through XInput2 raw events on the
// root window. Raw events arrive even while another client (the window manager during a move or resize) holds
// the pointer grab, which is when our own windows see nothing. Needs an X display; `start()` says whether it
// runs. It stops by itself after reporting one release.
class X11PointerReleaseWatcher : public QObject {
    Q_OBJECT
public:
    explicit X11PointerReleaseWatcher(QObject *parent = nullptr);
    ~X11PointerReleaseWatcher() override;

    bool start();
    void stop();
    bool isRunning() const { return m_display != nullptr; }

signals:
    void released();

private:
    void drain();

    struct _XDisplay *m_display = nullptr;
    int m_xiOpcode = 0;
    QSocketNotifier *m_notifier = nullptr;
};
