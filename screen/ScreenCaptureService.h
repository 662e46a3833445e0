#pragma once

#include "support/Clock.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <QCoroTask>

#include <expected>
#include <functional>

class QScreen;

struct ScreenCaptureError {
    enum class Kind { noImage, permission, encodeFailed, noScreenshotService } kind;
    QString description() const;
};

// Screen pixels and their JPEG form. On X11 the pixels come from the root window after the app's own
// windows have been taken off the screen; a Wayland session without a screenshot portal gives `permission`.
class ScreenCaptureService {
public:
    // One screen as the capture sees it, taken when the region was picked.
    struct DisplayGeometry {
        QString name;      // QScreen::name(), to find the screen again at capture time
        QRect frame;       // global logical coordinates
        qreal scale = 1.0; // device pixels per logical pixel
        static DisplayGeometry of(const QScreen &screen);
    };

    // Takes the app's windows off the screen and returns what puts them back. The default hides every
    // visible, not minimised top-level window of this process and shows the same ones again afterwards;
    // a window that sets window-manager states after it is shown (keep above, sticky) must set them again,
    // so its owner may pass a hook of its own.
    using HideOwnWindows = std::function<std::function<void()>()>;
    static std::function<void()> hideVisibleWindows();

    // Time the window system gets to repaint what our hidden windows covered before the grab.
    static constexpr qint64 settleMs = 100;

    explicit ScreenCaptureService(HideOwnWindows hideOwnWindows = hideVisibleWindows, Clock &clock = Clock::system());

    // The pixels of `rect` (global logical coordinates, clipped to the display) at the display's scale,
    // with the app's own windows left out.
    QCoro::Task<std::expected<QImage, ScreenCaptureError>> captureRegion(QRect rect, DisplayGeometry display) const;

    // Scales by min(maxPixelWidth / width, 1), each side truncated and at least one pixel, and encodes as
    // JPEG at `quality` (0 to 1).
    static std::expected<QByteArray, ScreenCaptureError> jpegData(const QImage &image, int maxPixelWidth,
                                                                  double quality);

    // The title of the window the window manager reports as active when it is another application's, else
    // "" (one of ours, none, or no X11).
    static QString frontmostWindowTitle();

    // The part of `rect` (global) on the display at `frame`, in the display's own coordinates, which is what
    // a grab of the display takes; empty when they do not meet.
    static QRect grabArea(QRect rect, QRect frame);

    // Why this session cannot grab the screen, or nothing when it can: a native Wayland platform, or an
    // X11 client inside a Wayland session, where the root window holds only the X11 clients' pixels.
    static std::optional<ScreenCaptureError> unavailability(const QString &platformName, const QString &sessionType);

private:
    HideOwnWindows m_hideOwnWindows;
    Clock &m_clock;
};
