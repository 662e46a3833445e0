/*
 * Reduces two flags of a check to one state and gives each state its wording, visible and
 * accessible.
 */
#include "meetingsetup/ReadinessRows.h"

using namespace Qt::StringLiterals;

namespace ReadinessRows {

State state(bool checking, bool passed)
{
    // Tested first, so checking and passed both true gives passed.
    if (passed) return State::passed;
    return checking ? State::checking : State::waiting;
}

QString statusText(State state)
{
    switch (state) {
    case State::checking:
        return u"Checking\u2026"_s;
    case State::passed:
        return u"Passed"_s;
    case State::waiting:
        // Leaves the switch for the shared return; without a default label, a compiler can warn
        // about a new state that has no case.
        break;
    }
    return u"Waiting"_s;
}

QString accessibleValue(State state)
{
    switch (state) {
    case State::checking:
        return u"Checking"_s;
    case State::passed:
        return u"Passed"_s;
    case State::waiting:
        break;
    }
    return u"Waiting"_s;
}

QString detectionLine(bool audioDetected)
{
    return audioDetected ? u"Audio detected"_s : u"No sound detected; audio capture can still be available."_s;
}

} // namespace ReadinessRows
