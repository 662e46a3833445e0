/*
 * Backs a QML menu whose entries and height come from MeetingHomeRules and whose enabled state is
 * worked out from the bound coordinator at each read. The coordinator's signals only announce that
 * this state should be read again; no copy of it is kept. A chosen entry comes back as its id and
 * becomes a call on the coordinator or the navigation.
 */
#include "home/NewMeetingActions.h"

#include "home/MeetingHomeRules.h"
#include "interview/InterviewCoordinator.h"
#include "overlay/OverlayNavigation.h"

void NewMeetingActions::setInterview(InterviewCoordinator *interview)
{
    if (m_interview == interview) return;
    // A replaced coordinator may live on; still connected, it would keep announcing changes to a
    // state no longer read from it.
    if (m_interview) disconnect(m_interview, nullptr, this, nullptr);
    m_interview = interview;
    if (interview)
        for (auto signal : {&InterviewCoordinator::currentChanged, &InterviewCoordinator::loadedChanged,
                            &InterviewCoordinator::transitioningChanged})
            connect(interview, signal, this, &NewMeetingActions::availableChanged);
    emit interviewChanged();
    emit availableChanged();
}

QVariantList NewMeetingActions::items() const
{
    QVariantList items;
    for (const ActionMenuItem &item : MeetingHomeRules::newMeetingActions(m_showsScheduledMeetings))
        items.append(QVariant::fromValue(item));
    return items;
}

qreal NewMeetingActions::menuHeight() const
{
    return MeetingHomeRules::newMeetingMenuHeight(m_showsScheduledMeetings);
}

bool NewMeetingActions::available() const
{
    // A destroyed coordinator reads as null through the QPointer, which makes the control
    // unavailable.
    return m_interview && MeetingHomeRules::newMeetingEnabled(m_interview->isActive(), m_interview->loaded(),
                                                              m_interview->transitioning());
}

void NewMeetingActions::choose(const QString &id)
{
    if (!m_interview) return;
    const bool startNow = id == QLatin1String("new-meeting-start-now");
    if (startNow || id == QLatin1String("new-meeting-schedule"))
        m_interview->requestSetup(std::nullopt, !startNow); // asked before the onboarding is done, it follows it
    else if (id == QLatin1String("new-meeting-upcoming") && m_navigation)
        m_navigation->show(OverlayNavigation::Destination::Meetings);
}
