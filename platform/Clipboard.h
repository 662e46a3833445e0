#pragma once

#include <QString>

// The system clipboard, as far as the app writes to it.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Replaces the clipboard's contents with `text` as plain text; false when the clipboard did not take it.
    virtual bool writeText(const QString &text) = 0;

    static Clipboard &system();
};
