#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

// XInput2 raw events of the whole X display, on a connection of our own so they never mix with the
// toolkit's event stream. Raw events reach the root window even while another client holds a grab.
class X11RawEventSource : public QObject {
    Q_OBJECT
public:
    explicit X11RawEventSource(QObject *parent = nullptr);
    ~X11RawEventSource() override;

    // Opens the connection and selects `eventTypes` (XI_Raw… numbers); false without an X display or
    // without XInput 2.`minimumMinor`.
    bool open(const QList<int> &eventTypes, int minimumMinor);
    void close();
    bool isOpen() const { return m_display != nullptr; }
    // The key symbol of a raw key event's detail, in the display's first group and level.
    quint32 keysym(int keycode) const;

signals:
    // `detail` is the key code or the button number.
    void rawEvent(int eventType, int detail);

private:
    void drain();

    struct _XDisplay *m_display = nullptr;
    int m_xiOpcode = 0;
    QSocketNotifier *m_notifier = nullptr;
};
