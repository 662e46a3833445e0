#pragma once

#include "screen/OCRService.h"
#include "screen/RegionSelectionController.h"
#include "screen/ScreenCaptureService.h"

#include <QCoroTask>

#include <expected>
#include <functional>
#include <optional>

// What Capture & Solve needs of the screen: the region picker, the capture, the text recognition and
// whether capturing is possible in this session at all. The app passes the real services; tests their own.
struct CaptureSolveServices {
    std::function<QCoro::Task<RegionSelectionResult>()> selectRegion;
    std::function<void()> cancelSelection;
    std::function<QCoro::Task<std::expected<QImage, ScreenCaptureError>>(QRect, ScreenCaptureService::DisplayGeometry)>
        captureRegion;
    std::function<QCoro::Task<std::expected<OCRStructuredResult, OCRError>>(QImage)> recognize;
    std::function<std::optional<ScreenCaptureError>()> unavailability;

    // The real services; `capture` must outlive the result.
    static CaptureSolveServices system(const ScreenCaptureService &capture);
};
