/*
 * Supplies the functions for picking a screen region, cancelling, taking the picture, recognising
 * its text and reporting unavailability, through either the desktop portal or the application's
 * own capture.
 */
#include "app/CaptureSolveServices.h"

#include "screen/PortalRegionCapture.h"

#include <QGuiApplication>

#include <memory>

CaptureSolveServices CaptureSolveServices::system(const ScreenCaptureService &capture)
{
    // Where no client may read the screen (Wayland), the desktop's screenshot portal picks and captures.
    const bool viaPortal =
        ScreenCaptureService::unavailability(QGuiApplication::platformName(), qEnvironmentVariable("XDG_SESSION_TYPE"))
            .has_value();
    if (viaPortal) {
        // The functions share one portal object and keep it alive. The picture comes from the
        // selection made earlier, so the rectangle and display are ignored.
        auto portal = std::make_shared<PortalRegionCapture>();
        return {[portal] { return portal->selectRegion(); }, [portal] { portal->cancel(); },
                [portal](QRect, ScreenCaptureService::DisplayGeometry)
                    -> QCoro::Task<std::expected<QImage, ScreenCaptureError>> { co_return portal->takePicture(); },
                [](QImage image) { return OCRService::recognizeStructured(std::move(image)); },
                [portal] { return portal->unavailability(); }};
    }
    // The capture service is held by reference and must outlive the returned functions.
    return {[] { return RegionSelectionController::selectRegion(); }, [] { RegionSelectionController::cancelActive(); },
            [&capture](QRect rect, ScreenCaptureService::DisplayGeometry display) {
                return capture.captureRegion(rect, display);
            },
            [](QImage image) { return OCRService::recognizeStructured(std::move(image)); },
            [] { return std::optional<ScreenCaptureError>(); }};
}
