#pragma once

#include <QObject>

#include <functional>

class PermissionDiagnosticsService;

// What the meeting home reaches outside the meeting state: this machine's permission facts and the
// permission setup window. Made once by the app; without it the home shows no facts and opens nothing.
class MeetingHomePlatform : public QObject {
    Q_OBJECT
public:
    MeetingHomePlatform(PermissionDiagnosticsService *diagnostics, std::function<void()> openPermissionSetup,
                        QObject *parent = nullptr);
    ~MeetingHomePlatform() override;

    static MeetingHomePlatform *shared();

    PermissionDiagnosticsService *diagnostics() const { return m_diagnostics; }
    void openPermissionSetup() const
    {
        if (m_openPermissionSetup) m_openPermissionSetup();
    }

private:
    PermissionDiagnosticsService *m_diagnostics;
    std::function<void()> m_openPermissionSetup;
};
