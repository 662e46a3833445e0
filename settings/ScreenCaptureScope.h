#pragma once

#include <QList>
#include <QString>

#include <optional>

// Which part of the screen a screen-context capture takes; kept as a setting under its raw value.
enum class ScreenCaptureScope { activeWindow, codingRegion, fullDisplay };

namespace ScreenCaptureScopes {

// Every scope, in declaration order.
const QList<ScreenCaptureScope> &allCases();
// The case name ("fullDisplay"), which is also the scope's identifier.
QString rawValue(ScreenCaptureScope scope);
inline QString id(ScreenCaptureScope scope)
{
    return rawValue(scope);
}
// Exact match of a raw value; anything else gives nothing.
std::optional<ScreenCaptureScope> fromRawValue(const QString &raw);

} // namespace ScreenCaptureScopes
