#pragma once

#include <QString>

// Whether the signed-in account may use the assistant's features.
enum class FeatureAccess { allowed, signedOut };

namespace FeatureAccessRules {
inline FeatureAccess evaluate(bool isLoggedIn)
{
    return isLoggedIn ? FeatureAccess::allowed : FeatureAccess::signedOut;
}
inline bool isAllowed(FeatureAccess access)
{
    return access == FeatureAccess::allowed;
}
inline QString message(FeatureAccess access)
{
    return access == FeatureAccess::allowed
               ? QString()
               : QStringLiteral("Sign in to Quillet Cloud (Settings → Account → Sign in with browser).");
}
} // namespace FeatureAccessRules

// The feature about to start; only answering needs a live meeting. Exporting the notes of a session that
// has ended must not: the export is offered exactly when no meeting is live any more.
enum class AppFeature { assist, screenContext, stealth, notesExport };

inline bool requiresActiveMeeting(AppFeature feature)
{
    return feature == AppFeature::assist;
}
