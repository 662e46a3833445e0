#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

class InterviewCoordinator;

// A meeting the user asked for from the New meeting control (to start now or to schedule) before the
// onboarding was done: the coordinator shows the onboarding instead, and the setup asked for opens as soon
// as the onboarding is complete. Made once by the app, so the request outlives the control's view.
class PendingMeetingStart : public QObject {
    Q_OBJECT
public:
    explicit PendingMeetingStart(InterviewCoordinator &interviews, QObject *parent = nullptr);

    // Opens the setup for a new meeting, or brings up the onboarding and keeps the request until it is done.
    void request(bool schedule);

private:
    void resume();

    QPointer<InterviewCoordinator> m_interviews;
    std::optional<bool> m_schedule; // the pending request's schedule flag
};
