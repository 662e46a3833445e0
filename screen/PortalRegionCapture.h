#pragma once

#include "platform/ScreenshotPortal.h"
#include "screen/RegionSelection.h"
#include "screen/ScreenCaptureService.h"

#include <QImage>

#include <QCoroTask>

#include <expected>
#include <optional>

// Capture & Solve where no client may read the screen (Wayland): the desktop's screenshot portal shows
// its own area picker and hands back the picked pixels, so picking and capturing are one step. The
// picture is kept from the pick until the capture that follows takes it.
class PortalRegionCapture {
public:
    // Our windows leave the screen while the desktop's picker is up, so that the picture never shows them.
    explicit PortalRegionCapture(
        ScreenshotPortal portal = ScreenshotPortal(),
        ScreenCaptureService::HideOwnWindows hideOwnWindows = ScreenCaptureService::hideVisibleWindows);

    // Why Capture & Solve cannot run here, or nothing when a portal answers.
    std::optional<ScreenCaptureError> unavailability() const;

    // The portal's picker. A picked area is a region on the primary screen (the portal does not say
    // where the area was); the user's cancel, a newer pick or cancel() give `cancelled`. A portal that
    // fails still gives a region, whose capture then fails, so the user hears that it did not work.
    QCoro::Task<RegionSelectionResult> selectRegion();
    void cancel();
    // The picture of the last pick, once; `rect` and `display` are those of the pick's result.
    std::expected<QImage, ScreenCaptureError> takePicture();

private:
    ScreenshotPortal m_portal;
    ScreenCaptureService::HideOwnWindows m_hideOwnWindows;
    CancelToken m_pick;
    std::optional<std::expected<QImage, ScreenCaptureError>> m_picture;
};
