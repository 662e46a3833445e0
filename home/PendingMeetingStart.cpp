/*
 * Holds at most one setup request until the coordinator reports a loaded account with its
 * onboarding complete, then replays it once.
 */
#include "home/PendingMeetingStart.h"

#include "interview/InterviewCoordinator.h"

PendingMeetingStart::PendingMeetingStart(InterviewCoordinator &interviews, QObject *parent)
    : QObject(parent)
    , m_interviews(&interviews)
{
    // The finished onboarding is published as a change of the loaded state.
    connect(&interviews, &InterviewCoordinator::loadedChanged, this, &PendingMeetingStart::resume);
}

void PendingMeetingStart::request(bool schedule)
{
    if (!m_interviews) return;
    // A later request replaces the pending one, and one made after the onboarding clears it.
    m_schedule = m_interviews->onboardingComplete() ? std::nullopt : std::optional(schedule);
    m_interviews->requestSetup(std::nullopt, schedule);
}

void PendingMeetingStart::resume()
{
    // This tests whether a request is pending, not its value: a stored false is still a request to
    // start now.
    if (!m_schedule || !m_interviews || !m_interviews->onboardingComplete()) return;
    // Emptied before the call, so a further loadedChanged cannot open the setup twice.
    const bool schedule = *std::exchange(m_schedule, std::nullopt);
    m_interviews->requestSetup(std::nullopt, schedule);
}
