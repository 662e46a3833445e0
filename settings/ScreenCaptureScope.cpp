/*
 * Lists the capture scopes and converts them to stored text and back, with one switch as the
 * source for both directions.
 */
#include "settings/ScreenCaptureScope.h"

namespace ScreenCaptureScopes {

const QList<ScreenCaptureScope> &allCases()
{
    static const QList<ScreenCaptureScope> cases{ScreenCaptureScope::activeWindow, ScreenCaptureScope::codingRegion,
                                                 ScreenCaptureScope::fullDisplay};
    return cases;
}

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

// Compares the text with rawValue() of each listed scope, so a new scope needs both a case in that
// switch and a place in allCases() to be read back.
std::optional<ScreenCaptureScope> fromRawValue(const QString &raw)
{
    for (const ScreenCaptureScope scope : allCases()) {
        if (rawValue(scope) == raw) return scope;
    }
    return std::nullopt;
}

} // namespace ScreenCaptureScopes
