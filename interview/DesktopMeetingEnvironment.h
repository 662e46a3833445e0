#pragma once

#include "interview/MeetingEnvironment.h"

class MeetingAppWatcher;
class SleepWatcher;

// The desktop's events for a live meeting: logind's sleep announcements (with its delay lock held while the
// meeting asks for it) and the watched meeting applications quitting.
class DesktopMeetingEnvironment final : public MeetingEnvironment {
    Q_OBJECT
public:
    // Takes both watchers as children; the application watcher starts at once.
    DesktopMeetingEnvironment(SleepWatcher *sleep, MeetingAppWatcher *applications, QObject *parent = nullptr);

    void holdSleep(bool hold) override;
    void sleepHandled() override;

private:
    SleepWatcher *m_sleep;
};
