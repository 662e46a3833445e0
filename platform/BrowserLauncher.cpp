#include "platform/BrowserLauncher.h"

#include <QDesktopServices>

bool DesktopBrowserLauncher::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
