#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Where the tooltip window goes and when it must go away. Screen coordinates, y growing downwards.
namespace OverlayTooltipPlacement {

struct Placement {
    QRectF frame;           // the tooltip window
    bool pointsDown = true; // above the anchor, the pointer on the bubble's bottom edge
    qreal pointerX = 20;    // where the pointer aims, inside the window
    QPointF labelOrigin;    // of the text, inside the window
};

// The usable area for an anchor: the available area of the first screen it touches, else the primary
// screen's, else the anchor itself.
QRectF usableArea(const QRectF &anchor, const QList<QRectF> &screenAreas, const std::optional<QRectF> &primary);

// Above the anchor when it fits below the area's top, else below it; centred on the anchor and kept 4 px
// inside the area (the left margin wins when the area is too narrow).
Placement place(const QSizeF &labelSize, const QRectF &anchor, const QRectF &area);

// The pointer's centre inside a bubble of `width`, never closer than 10 px to either end.
qreal pointerCentre(qreal width, qreal pointerX);

// The watchdog: the tooltip stays while its view is on screen and the pointer is near it (4 px around,
// or 40 px sideways and 30 px up and down while a mouse button is held).
bool keepsShowing(const std::optional<QRectF> &ownerRect, const QPointF &pointer, bool buttonHeld);

} // namespace OverlayTooltipPlacement
