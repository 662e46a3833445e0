/*
 * Has the desktop portal take an interactive screenshot and keeps the picture, or the reason there
 * is none, in m_picture until takePicture hands it out. selectRegion ends the previous pick, hides
 * the application's windows, awaits the portal and restores the windows before it looks at the
 * outcome. Success and failure both return the primary screen's geometry as a region, so a failure
 * surfaces in takePicture.
 */
#include "screen/PortalRegionCapture.h"

#include "support/Logging.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

PortalRegionCapture::PortalRegionCapture(ScreenshotPortal portal, ScreenCaptureService::HideOwnWindows hideOwnWindows)
    : m_portal(std::move(portal))
    , m_hideOwnWindows(std::move(hideOwnWindows))
{
}

std::optional<ScreenCaptureError> PortalRegionCapture::unavailability() const
{
    if (m_portal.isAvailable()) return std::nullopt;
    return ScreenCaptureError{ScreenCaptureError::Kind::permission};
}

QCoro::Task<RegionSelectionResult> PortalRegionCapture::selectRegion()
{
    cancel(); // as with our own picker, a newer pick ends the one open
    m_picture.reset();
    // This pick checks its own token after the await, because m_pick may by then belong to a newer
    // pick.
    const CancelToken token;
    m_pick = token;
    const std::function<void()> restore = m_hideOwnWindows ? m_hideOwnWindows() : std::function<void()>();
    // Named before the await: GCC 12 frees the temporaries of a co_await expression twice.
    QCoro::Task<std::expected<QUrl, ScreenshotPortal::Error>> shot = m_portal.interactiveScreenshot(token);
    const auto file = co_await shot;
    // Runs before any outcome is examined, so the early returns below also bring the windows back.
    if (restore) restore();
    // A cancelled pick must leave m_picture alone: a newer one may have filled it.
    if (token.isCancelled()) co_return RegionSelectionResult{};
    if (!file && file.error().kind == ScreenshotPortal::Error::Kind::cancelled) co_return RegionSelectionResult{};

    if (!file && file.error().kind == ScreenshotPortal::Error::Kind::unavailable) {
        qCWarning(lcCaptureSolve) << "screenshot portal offers no screenshot service:" << file.error().detail;
        m_picture = std::unexpected(ScreenCaptureError{ScreenCaptureError::Kind::noScreenshotService});
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen) co_return RegionSelectionResult{};
        co_return RegionSelectionResult{RegionSelectionResult::Kind::region, screen, screen->geometry()};
    }
    QImage picture;
    if (file) picture.load(file->toLocalFile());
    // A failed portal call and a file that does not load both end here, with a null image.
    if (picture.isNull()) {
        qCWarning(lcCaptureSolve) << "screenshot portal gave no picture";
        m_picture = std::unexpected(ScreenCaptureError{ScreenCaptureError::Kind::noImage});
    } else {
        m_picture = picture;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) co_return RegionSelectionResult{};
    co_return RegionSelectionResult{RegionSelectionResult::Kind::region, screen, screen->geometry()};
}

void PortalRegionCapture::cancel()
{
    m_pick.cancel();
}

std::expected<QImage, ScreenCaptureError> PortalRegionCapture::takePicture()
{
    // With nothing kept, as before a pick or on a second call, the answer is noImage.
    auto picture = m_picture.value_or(std::unexpected(ScreenCaptureError{ScreenCaptureError::Kind::noImage}));
    m_picture.reset();
    return picture;
}
