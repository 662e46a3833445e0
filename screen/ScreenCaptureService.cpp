/*
 * Grabs a rectangle of one screen as an image and, as a separate step, shrinks an image and
 * encodes it as JPEG. A capture checks the session, clips the rectangle, runs the hook that hides
 * windows, waits, grabs, then runs the function the hook returned. Failures come back as
 * ScreenCaptureError values. The screen travels as a name and a frame and is looked up after the
 * wait, since a screen can be unplugged or rearranged in the meantime.
 */
#include "screen/ScreenCaptureService.h"

#include "platform/X11ActiveWindow.h"
#include "support/Logging.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

QString ScreenCaptureError::description() const
{
    switch (kind) {
    case Kind::noImage:
        return QStringLiteral("Could not capture display");
    case Kind::permission:
        return QStringLiteral("Screen capture is not available in a Wayland session: it needs an X11 session");
    case Kind::encodeFailed:
        return QStringLiteral("Could not encode screen image");
    case Kind::noScreenshotService:
        return QStringLiteral("The desktop portal offers no screenshot service");
    }
    return {};
}

ScreenCaptureService::DisplayGeometry ScreenCaptureService::DisplayGeometry::of(const QScreen &screen)
{
    return {screen.name(), screen.geometry(), screen.devicePixelRatio()};
}

std::function<void()> ScreenCaptureService::hideVisibleWindows()
{
    // A window may be destroyed while it is hidden; its QPointer then turns null and the returned
    // function skips it.
    QList<QPointer<QWindow>> hidden;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // A minimised window is off the screen already, and showing it again would restore it.
        if (!window->isVisible() || window->windowStates().testFlag(Qt::WindowMinimized)) continue;
        hidden.append(window);
        window->hide();
    }
    return [hidden] {
        for (const QPointer<QWindow> &window : hidden)
            if (window) window->show();
    };
}

ScreenCaptureService::ScreenCaptureService(HideOwnWindows hideOwnWindows, Clock &clock)
    : m_hideOwnWindows(std::move(hideOwnWindows))
    , m_clock(clock)
{
}

std::optional<ScreenCaptureError> ScreenCaptureService::unavailability(const QString &platformName,
                                                                       const QString &sessionType)
{
    if (platformName.startsWith(QLatin1String("wayland")))
        return ScreenCaptureError{ScreenCaptureError::Kind::permission};
    // An X11 client under Wayland also reports "xcb", so only the session type tells the two
    // apart.
    if (platformName == QLatin1String("xcb") && sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0)
        return ScreenCaptureError{ScreenCaptureError::Kind::permission};
    return std::nullopt;
}

QString ScreenCaptureService::frontmostWindowTitle()
{
    const std::optional<X11ActiveWindow::Info> active = X11ActiveWindow::current();
    if (!active) return {};
    if (active->pid == QCoreApplication::applicationPid()) return {};
    // Compares window ids as a second way to recognise our own windows when the process id did not
    // match. The handle() test comes first because winId() would create a native window for one
    // that has none.
    for (const QWindow *window : QGuiApplication::topLevelWindows())
        if (window->handle() && window->winId() == active->window) return {};
    return active->title;
}

QRect ScreenCaptureService::grabArea(QRect rect, QRect frame)
{
    // With a frame at (1920, 0) of 1920 × 1080, a rectangle at (1900, 100) of 200 × 50 is clipped
    // to 180 × 50 at (1920, 100) and returned at (0, 100).
    const QRect inside = rect.intersected(frame);
    if (inside.isEmpty()) return QRect();
    return inside.translated(-frame.topLeft());
}

namespace {

// Prefers the same name and frame, then accepts the frame alone, so a renamed screen is still
// found. A screen whose geometry has changed is not found, and the capture ends with `noImage`.
QScreen *findScreen(const ScreenCaptureService::DisplayGeometry &display)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        if (screen->name() == display.name && screen->geometry() == display.frame) return screen;
    for (QScreen *screen : screens)
        if (screen->geometry() == display.frame) return screen;
    return nullptr;
}

} // namespace

QCoro::Task<std::expected<QImage, ScreenCaptureError>>
ScreenCaptureService::captureRegion(QRect rect, DisplayGeometry display) const
{
    const QString sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    if (auto refusal = unavailability(QGuiApplication::platformName(), sessionType)) {
        qCWarning(lcScreen) << "screen capture unavailable on" << QGuiApplication::platformName() << sessionType;
        co_return std::unexpected(*refusal);
    }
    // Checked before any window is hidden, so a rectangle off the display fails without making the
    // windows flicker.
    const QRect area = grabArea(rect, display.frame);
    if (area.isEmpty()) co_return std::unexpected(ScreenCaptureError{ScreenCaptureError::Kind::noImage});

    const std::function<void()> restore = m_hideOwnWindows ? m_hideOwnWindows() : std::function<void()>();
    // The arguments are taken by value because the coroutine still needs them after this
    // suspension.
    QCoro::Task<bool> settle = m_clock.sleep(settleMs, CancelToken());
    co_await settle;

    QImage image;
    if (QScreen *screen = findScreen(display)) {
        // Window 0 stands for the screen itself: the position is counted from the screen's corner.
        const QPixmap pixels = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        image = pixels.toImage();
    }
    // Runs before the null check, so the windows come back after a failed grab too.
    if (restore) restore();
    if (image.isNull()) co_return std::unexpected(ScreenCaptureError{ScreenCaptureError::Kind::noImage});
    co_return image;
}

std::expected<QByteArray, ScreenCaptureError> ScreenCaptureService::jpegData(const QImage &image, int maxPixelWidth,
                                                                             double quality)
{
    const auto failed = std::unexpected(ScreenCaptureError{ScreenCaptureError::Kind::encodeFailed});
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || maxPixelWidth <= 0) return failed;
    // Capped at 1, so a small image is never enlarged.
    const double factor = std::min(double(maxPixelWidth) / image.width(), 1.0);
    // Truncated, as the encoder's callers expect: a 3000 × 1000 capture at 1568 is 1568 × 522.
    const int width = std::max(1, int(image.width() * factor));
    // A very flat image would truncate to nothing: 5000 × 2 at 1000 has a factor of 0.2, and the
    // height of 0.4 becomes 0, then 1.
    const int height = std::max(1, int(image.height() * factor));
    QImage bitmap = image.convertToFormat(QImage::Format_RGBA8888);
    if (width != image.width() || height != image.height())
        bitmap = bitmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Qt reports a failed conversion or scaling as a null image.
    if (bitmap.isNull()) return failed;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // A quality of 0.85 becomes 85 on Qt's scale of 0 to 100.
    writer.setQuality(std::clamp(int(std::lround(quality * 100)), 0, 100));
    // JPEG has no alpha channel, so it is dropped before writing.
    if (!writer.write(bitmap.convertToFormat(QImage::Format_RGB888))) {
        qCWarning(lcScreen) << "JPEG encoding failed:" << writer.errorString();
        return failed;
    }
    return bytes;
}
