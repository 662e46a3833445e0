#pragma once

#include "AccountFixture.h"

#include "interview/InterviewCoordinator.h"

#include <functional>

// Starts a meeting the way a user does: the setup sheet, its readiness check and Start, after finishing the
// account's onboarding (the text-only way) where it is not finished yet. The check runs with the meeting's
// audio off, so no capture test is needed; with `listen` the listen toggle then resumes the audio, which asks
// for the recording consent, or is refused, as any first listen is. `until` waits for a condition.
// False when a step did not come about.
inline bool startMeetingThroughSetup(InterviewCoordinator &interviews,
                                     const std::function<bool(const std::function<bool()> &)> &until,
                                     bool listen = true)
{
    if (!until([&] { return interviews.loaded(); })) return false;
    if (!interviews.onboardingComplete()) {
        interviews.completeTextOnlySetup();
        if (!until([&] { return interviews.onboardingComplete(); })) return false;
    }
    interviews.requestSetup(std::nullopt, false);
    if (!interviews.showSetup()) return false;
    InterviewSetup setup = interviews.setup();
    setup.audioEnabled = false;
    interviews.setSetup(setup);
    interviews.runReadiness(false);
    if (!until([&] { return interviews.canStart(); })) return false;
    interviews.start();
    if (!until([&] { return interviews.isActive() && !interviews.transitioning(); })) return false;
    if (!listen) return true;
    interviews.toggleAudio();
    return until([&] { return !interviews.transitioning(); });
}

inline bool startMeetingThroughSetup(InterviewCoordinator &interviews, AccountFixture &account, bool listen = true)
{
    return startMeetingThroughSetup(
        interviews, [&account](const std::function<bool()> &done) { return account.advanceUntil(done); }, listen);
}
