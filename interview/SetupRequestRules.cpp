#include "interview/SetupRequestRules.h"

namespace SetupRequestRules {

namespace {

// Nothing else stands in the way: the setup opens once the onboarding is done.
bool onlyOnboardingMissing(const Gate &gate)
{
    return !gate.meetingLive && gate.signedIn && gate.loaded && !gate.transitioning;
}

} // namespace

Step ask(const std::optional<Request> &kept, const Request &asked, const Gate &gate)
{
    if (!onlyOnboardingMissing(gate)) return {false, kept};
    if (!gate.onboardingComplete) return {false, asked};
    return {true, std::nullopt};
}

std::optional<Request> due(const std::optional<Request> &kept, const Gate &gate)
{
    if (onlyOnboardingMissing(gate) && gate.onboardingComplete) return kept;
    return std::nullopt;
}

} // namespace SetupRequestRules
