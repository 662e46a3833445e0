#pragma once

#include "permissions/PermissionsHelper.h"

#include <QThreadPool>

#include <QCoroTask>

class Clock;

// The facts of this machine that can take a while to learn: whether the sound server answers with a
// monitor of the default output, and how the screen can be grabbed.
struct PermissionFacts {
    PermissionsHelper::AudioCapture audio = PermissionsHelper::AudioCapture::unknown;
    PermissionsHelper::ScreenGrab screen = PermissionsHelper::ScreenGrab::unknown;
};

class PermissionProbe {
public:
    virtual ~PermissionProbe() = default;
    // Never blocks the calling (main) thread; gives an answer within a few seconds whatever the server does.
    virtual QCoro::Task<PermissionFacts> collect() = 0;
};

// Asks the audio server through libpulse on a worker thread, and, in a Wayland session, the desktop portal
// over D-Bus. A server that accepts the connection and then never answers counts as unreachable.
class SystemPermissionProbe final : public PermissionProbe {
public:
    static constexpr qint64 audioTimeoutMs = 3000;
    static constexpr int portalTimeoutMs = 2000;

    explicit SystemPermissionProbe(Clock &clock);
    ~SystemPermissionProbe() override;

    QCoro::Task<PermissionFacts> collect() override;

    // Where a grab comes from in this session, before asking the portal: x11, or unknown when only the
    // portal can tell (Wayland).
    static PermissionsHelper::ScreenGrab sessionScreenGrab(const QString &platformName, const QString &sessionType);

private:
    QCoro::Task<PermissionsHelper::AudioCapture> audio();
    static QCoro::Task<PermissionsHelper::ScreenGrab> screen();

    Clock &m_clock;
    QThreadPool *m_pool; // left behind at exit while a hung server still holds a thread
};
