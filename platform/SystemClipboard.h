#pragma once

#include "platform/Clipboard.h"

// QClipboard of the running QGuiApplication. A write counts as done only when the clipboard reads the
// text back: without a display, or when another client refuses ownership, nothing was copied.
class SystemClipboard final : public Clipboard {
public:
    bool writeText(const QString &text) override;
};
