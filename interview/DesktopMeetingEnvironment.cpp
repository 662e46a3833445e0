/*
 * Relays the sleep and application watchers' signals as the environment's own, and passes sleep
 * holds and releases back to the sleep watcher.
 */
#include "interview/DesktopMeetingEnvironment.h"

#include "interview/MeetingAppWatcher.h"
#include "platform/SleepWatcher.h"

DesktopMeetingEnvironment::DesktopMeetingEnvironment(SleepWatcher *sleep, MeetingAppWatcher *applications,
                                                     QObject *parent)
    : MeetingEnvironment(parent)
    , m_sleep(sleep)
{
    sleep->setParent(this);
    applications->setParent(this);
    connect(sleep, &SleepWatcher::aboutToSleep, this, &MeetingEnvironment::aboutToSleep);
    connect(applications, &MeetingAppWatcher::quit, this, &MeetingEnvironment::meetingApplicationQuit);
    // Started last, so that a quit reported at once already finds its connection.
    applications->start();
}

void DesktopMeetingEnvironment::holdSleep(bool hold)
{
    m_sleep->setInhibiting(hold);
}

void DesktopMeetingEnvironment::sleepHandled()
{
    // Called once the meeting is paused and its writes have settled; releasing earlier could let
    // the machine sleep before the save.
    m_sleep->release();
}
