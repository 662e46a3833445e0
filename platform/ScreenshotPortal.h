#pragma once

#include "platform/PortalRequest.h"
#include "support/CancelToken.h"

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <expected>

// The desktop's screenshot portal (org.freedesktop.portal.Screenshot over the session bus). Where the
// window system lets no client read the screen (Wayland), the desktop itself lets the user pick an area
// and hands back the picture as a file.
class ScreenshotPortal {
public:
    struct Error {
        enum class Kind { unavailable, cancelled, failed } kind;
        QString detail; // for the log
        QString description() const;
    };

    static inline const QString serviceName = PortalRequest::serviceName;
    static inline const QString objectPath = PortalRequest::objectPath;
    static inline const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

    explicit ScreenshotPortal(QDBusConnection bus = QDBusConnection::sessionBus());

    // Whether a portal runs on the bus or the bus can start one.
    bool isAvailable() const;

    // Asks for an interactive screenshot: the desktop shows its own area picker. Gives the local file the
    // portal wrote; the user's cancel (or `token`'s) gives Kind::cancelled.
    QCoro::Task<std::expected<QUrl, Error>> interactiveScreenshot(CancelToken token = {}) const;

private:
    QDBusConnection m_bus;
};
