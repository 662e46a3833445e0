#pragma once

#include "platform/Clipboard.h"

// Keeps what was copied; `failing` makes every write refused, as a clipboard without an owner does.
class FakeClipboard final : public Clipboard {
public:
    bool writeText(const QString &text) override
    {
        if (failing) return false;
        contents = text;
        ++writes;
        return true;
    }
    QString contents;
    int writes = 0;
    bool failing = false;
};
