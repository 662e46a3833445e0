#pragma once

#include "platform/PlatformPluginChoice.h"

// Whether a display answers, asked as Qt's plugin will ask it: an X server accepts a connection, a Wayland
// display's socket takes one. It runs at every start, so it does no more than connect and close.
namespace DisplayProbe {

bool opens(const PlatformPluginChoice::Display &display);

} // namespace DisplayProbe
