/*
 * Decides both prompts from the given state and time alone, keeping nothing between calls.
 */
#include "interview/MeetingPromptRules.h"

namespace MeetingPromptRules {

bool silenceWarning(const State &state, const QDateTime &now)
{
    return state.live && !state.paused && state.capturing && state.lastAudibleAt.msecsTo(now) >= silenceWarningMs;
}

bool suggestEnd(const State &state, const QDateTime &now)
{
    if (state.dismissed) return false;
    // A closed application is enough by itself, without silence or capture.
    if (state.meetingAppClosed) return true;
    return silenceWarning(state, now) && state.lastAudibleAt.msecsTo(now) >= suggestEndMs;
}

} // namespace MeetingPromptRules
