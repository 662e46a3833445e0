#pragma once

#include <QObject>

#include <functional>

class Clock;
class PermissionDiagnosticsService;

// What the meeting home reaches outside the meeting state: the app's clock, this machine's permission
// facts and the permission setup window. Made once by the app; without it the home runs on the system clock,
// shows no facts and opens nothing.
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

private:
    Clock &m_clock;
    PermissionDiagnosticsService *m_diagnostics;
    std::function<void()> m_openPermissionSetup;
};
