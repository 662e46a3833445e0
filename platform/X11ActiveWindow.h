#pragma once

#include <QString>

#include <optional>

// The window the window manager reports as active (EWMH `_NET_ACTIVE_WINDOW`). Nothing off X11, and
// nothing when the window manager names no active window.
namespace X11ActiveWindow {

struct Info {
    quint32 window = 0;
    QString title;  // `_NET_WM_NAME`, else `WM_NAME`; empty when it has neither
    qint64 pid = 0; // `_NET_WM_PID`, 0 when the window does not say
};

std::optional<Info> current();

} // namespace X11ActiveWindow
