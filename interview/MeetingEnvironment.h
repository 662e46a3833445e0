#pragma once

#include <QObject>
#include <QString>

// What the desktop tells a live meeting: the machine is about to sleep, or a meeting application quit.
class MeetingEnvironment : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // While held, the machine's sleep waits (for a bounded time) after aboutToSleep() until sleepHandled().
    virtual void holdSleep(bool hold) = 0;
    // The meeting was paused and saved for the announced sleep: the machine may sleep now.
    virtual void sleepHandled() = 0;

signals:
    void aboutToSleep();
    // A watched meeting application quit; `name` is its display name.
    void meetingApplicationQuit(const QString &name);
};
