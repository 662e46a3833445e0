/*
 * Maps capture scopes to their text form and back; reading searches through the writer's own
 * output, so each spelling stands in one place.
 */
#include "screen/ScreenCaptureScope.h"

namespace ScreenCaptureScopes {

QString rawValue(ScreenCaptureScope scope)
{
    switch (scope) {
    case ScreenCaptureScope::activeWindow:
        return QStringLiteral("activeWindow");
    case ScreenCaptureScope::codingRegion:
        return QStringLiteral("codingRegion");
    case ScreenCaptureScope::fullDisplay:
        return QStringLiteral("fullDisplay");
    }
    return {};
}

std::optional<ScreenCaptureScope> fromRawValue(const QString &raw)
{
    // A scope left out of this list could still be written by rawValue but would not be read back.
    for (auto scope :
         {ScreenCaptureScope::activeWindow, ScreenCaptureScope::codingRegion, ScreenCaptureScope::fullDisplay}) {
        if (rawValue(scope) == raw) return scope;
    }
    return std::nullopt;
}

} // namespace ScreenCaptureScopes
