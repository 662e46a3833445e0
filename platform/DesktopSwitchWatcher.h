#pragma once

#include <QObject>

class QSocketNotifier;
struct xcb_connection_t;

// Tells when the X11 desktop (workspace) changes: the window manager rewrites _NET_CURRENT_DESKTOP on the
// root window. Nothing is reported without an X server.
class DesktopSwitchWatcher : public QObject {
    Q_OBJECT
public:
    explicit DesktopSwitchWatcher(QObject *parent = nullptr);
    ~DesktopSwitchWatcher() override;

    // False when there is no X server to watch.
    bool start();

signals:
    void desktopSwitched();

private:
    void drain();

    xcb_connection_t *m_connection = nullptr;
    quint32 m_currentDesktopAtom = 0;
    QSocketNotifier *m_notifier = nullptr;
};
