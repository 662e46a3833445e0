#pragma once

#include <QUuid>

#include <optional>

// When the meeting setup the user asks for opens: at once, after the onboarding that the meetings workspace
// shows first, or not at all (only the workspace comes up). What the user asked for before the onboarding was
// done is kept, a later ask replacing it, and is what opens once the onboarding is done.
namespace SetupRequestRules {

// A setup asked for: a saved meeting's (to resume it, to start it, or to edit it as scheduled) or a new one's.
struct Request {
    std::optional<QUuid> meeting;
    bool schedule = false;
    bool operator==(const Request &) const = default;
};

struct Gate {
    bool meetingLive = false;
    bool signedIn = false;
    bool loaded = false; // the account's meetings and profile
    bool onboardingComplete = false;
    bool transitioning = false; // a start or a save runs
};

struct Step {
    bool open = false;           // the setup asked for opens now
    std::optional<Request> kept; // what waits for the onboarding from now on
};

// A request at the gate: it opens (and nothing waits any more), waits for the onboarding in place of an older
// request, or is refused (an older request keeps waiting).
Step ask(const std::optional<Request> &kept, const Request &asked, const Gate &gate);
// The kept request that opens now that the gate has changed (the onboarding is done); none while it may not.
std::optional<Request> due(const std::optional<Request> &kept, const Gate &gate);

} // namespace SetupRequestRules
