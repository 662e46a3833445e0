#pragma once

#include <QString>

#include <optional>

// Which part of the screen a screen-context capture takes; kept as a setting.
enum class ScreenCaptureScope { activeWindow, codingRegion, fullDisplay };

namespace ScreenCaptureScopes {

QString rawValue(ScreenCaptureScope scope);
// Exact match of a raw value; anything else gives nothing.
std::optional<ScreenCaptureScope> fromRawValue(const QString &raw);

} // namespace ScreenCaptureScopes
