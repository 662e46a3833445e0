#pragma once

#include <QObject>

class QSocketNotifier;

// Observes every key pressed on the X display through XInput2 raw events on the root window. Nothing is
// grabbed: the focused client still gets its keys. Needs an X display; `start()` says whether it runs.
class X11RawKeyWatcher : public QObject {
    Q_OBJECT
public:
    explicit X11RawKeyWatcher(QObject *parent = nullptr);
    ~X11RawKeyWatcher() override;

    bool start();
    void stop();
    bool isRunning() const { return m_display != nullptr; }

signals:
    void keyEvent(quint32 keysym, bool pressed);

private:
    void drain();

    struct _XDisplay *m_display = nullptr;
    int m_xiOpcode = 0;
    QSocketNotifier *m_notifier = nullptr;
};
