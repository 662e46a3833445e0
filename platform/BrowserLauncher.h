#pragma once

#include <QUrl>

// Opens a page in the user's web browser.
class BrowserLauncher {
public:
    virtual ~BrowserLauncher() = default;
    // False when no browser could be started.
    virtual bool open(const QUrl &url) = 0;
};

// The desktop's default browser (xdg-open behind QDesktopServices).
class DesktopBrowserLauncher final : public BrowserLauncher {
public:
    bool open(const QUrl &url) override;
};
