#include "app/CaptureSolveServices.h"

#include <QGuiApplication>

CaptureSolveServices CaptureSolveServices::system(const ScreenCaptureService &capture)
{
    return {[] { return RegionSelectionController::selectRegion(); }, [] { RegionSelectionController::cancelActive(); },
            [&capture](QRect rect, ScreenCaptureService::DisplayGeometry display) {
                return capture.captureRegion(rect, display);
            },
            [](QImage image) { return OCRService::recognizeStructured(std::move(image)); },
            [] {
                return ScreenCaptureService::unavailability(QGuiApplication::platformName(),
                                                            qEnvironmentVariable("XDG_SESSION_TYPE"));
            }};
}
