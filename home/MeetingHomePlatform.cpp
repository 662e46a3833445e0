/*
 * An instance built while none is published becomes the one shared() returns; one built later is
 * known only to its holder.
 */
#include "home/MeetingHomePlatform.h"

namespace {
MeetingHomePlatform *sharedPlatform = nullptr;
}

MeetingHomePlatform::MeetingHomePlatform(Clock &clock, PermissionDiagnosticsService *diagnostics,
                                         std::function<void()> openPermissionSetup, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_diagnostics(diagnostics)
    , m_openPermissionSetup(std::move(openPermissionSetup))
{
    if (!sharedPlatform) sharedPlatform = this;
}

MeetingHomePlatform::~MeetingHomePlatform()
{
    // Destroying an instance that was not published must leave the shared one in place.
    if (sharedPlatform == this) sharedPlatform = nullptr;
}

MeetingHomePlatform *MeetingHomePlatform::shared()
{
    return sharedPlatform;
}
