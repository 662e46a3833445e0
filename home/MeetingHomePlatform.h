#pragma once

#include <QObject>

#include <functional>

class Clock;
class PendingMeetingStart;
class PermissionDiagnosticsService;

// What the meeting home reaches outside the meeting state: the app's clock, this machine's permission
// facts, the permission setup window and the meeting asked for before the onboarding was done. Made once by
// the app; without it the home runs on the system clock, shows no facts, opens nothing and keeps no request.
class MeetingHomePlatform : public QObject {
    Q_OBJECT
public:
    MeetingHomePlatform(Clock &clock, PermissionDiagnosticsService *diagnostics,
                        std::function<void()> openPermissionSetup, QObject *parent = nullptr);
    ~MeetingHomePlatform() override;

    static MeetingHomePlatform *shared();

    Clock &clock() const { return m_clock; }
    PermissionDiagnosticsService *diagnostics() const { return m_diagnostics; }
    void openPermissionSetup() const
    {
        if (m_openPermissionSetup) m_openPermissionSetup();
    }
    PendingMeetingStart *pendingStart() const { return m_pendingStart; }
    void setPendingStart(PendingMeetingStart *pending) { m_pendingStart = pending; }

private:
    Clock &m_clock;
    PermissionDiagnosticsService *m_diagnostics;
    std::function<void()> m_openPermissionSetup;
    PendingMeetingStart *m_pendingStart = nullptr;
};
