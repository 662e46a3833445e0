/*
 * Presents the coordinator's readiness to QML without keeping a copy. Getters read the coordinator
 * when called, and two of its signals are passed on as changed, which makes bindings read again.
 * The state and both status texts go through rowState, so they follow the same rule.
 */
#include "meetingsetup/ReadinessRowsState.h"

#include "interview/InterviewCoordinator.h"
#include "meetingsetup/ReadinessRows.h"

namespace {

ReadinessRows::State rowState(const InterviewCoordinator &interviews)
{
    // The pass depends on audioWorks alone; the row can read Passed while detectionLine says no
    // sound was detected.
    return ReadinessRows::state(interviews.checking(), interviews.readiness().audioWorks);
}

} // namespace

ReadinessRowsState::ReadinessRowsState(InterviewCoordinator &interviews, QObject *parent)
    : QObject(parent)
    , m_interviews(interviews)
{
    // The setup matters as well because showsAudioRow is read from it.
    connect(&interviews, &InterviewCoordinator::setupChanged, this, &ReadinessRowsState::changed);
    connect(&interviews, &InterviewCoordinator::readinessChanged, this, &ReadinessRowsState::changed);
}

bool ReadinessRowsState::showsAudioRow() const
{
    return m_interviews.setup().listensToAudio();
}

ReadinessRowsState::RowState ReadinessRowsState::audioState() const
{
    // Mapped name by name, so the two enums need not keep the same order.
    switch (rowState(m_interviews)) {
    case ReadinessRows::State::checking:
        return RowState::Checking;
    case ReadinessRows::State::passed:
        return RowState::Passed;
    case ReadinessRows::State::waiting:
        break;
    }
    return RowState::Waiting;
}

QString ReadinessRowsState::audioStatus() const
{
    return ReadinessRows::statusText(rowState(m_interviews));
}

QString ReadinessRowsState::audioAccessibleValue() const
{
    return ReadinessRows::accessibleValue(rowState(m_interviews));
}

QString ReadinessRowsState::detectionLine() const
{
    return ReadinessRows::detectionLine(m_interviews.readiness().audioDetected);
}

QString ReadinessRowsState::errorText() const
{
    return m_interviews.readinessError();
}
