/*
 * Computes where the tooltip goes and how long it may stay, from rectangles alone. usableArea()
 * picks the screen, place() prefers the space above the anchor and falls back to below, and
 * keepsShowing() is the test for hiding. All rectangles must share one coordinate system.
 */
#include "overlay/OverlayTooltipPlacement.h"

#include <algorithm>

namespace OverlayTooltipPlacement {

namespace {
constexpr qreal gap = 2;         // between the anchor and the window
constexpr qreal screenInset = 4; // the window keeps this far inside the usable area
constexpr qreal pointerHeight = 5;
} // namespace

QRectF usableArea(const QRectF &anchor, const QList<QRectF> &screenAreas, const std::optional<QRectF> &primary)
{
    for (const QRectF &area : screenAreas) {
        // An anchor spanning two screens gets the first match in the list, not the one with the
        // larger overlap.
        if (area.intersects(anchor)) return area;
    }
    return primary.value_or(anchor);
}

Placement place(const QSizeF &labelSize, const QRectF &anchor, const QRectF &area)
{
    // Padding is 10 on each side and 6 above and below, matching labelOrigin. A 60 by 14 label
    // gives an 80 by 31 frame.
    const qreal width = labelSize.width() + 20;
    const qreal height = labelSize.height() + 12 + pointerHeight;
    Placement placement;
    placement.pointsDown = area.top() <= anchor.top() - gap - height;
    const qreal y = placement.pointsDown ? anchor.top() - gap - height : anchor.bottom() + gap;
    qreal x = anchor.center().x() - width / 2;
    // The outer max lets the left edge win when the frame is wider than the area.
    x = std::max(area.left() + screenInset, std::min(area.right() - width - screenInset, x));
    placement.frame = QRectF(x, y, width, height);
    // Follows the anchor after a shift: with centre 20, width 80 and area left 0, x becomes 4 and
    // pointerX 16.
    placement.pointerX = anchor.center().x() - x;
    placement.labelOrigin = QPointF(10, placement.pointsDown ? 6 : 6 + pointerHeight);
    return placement;
}

qreal pointerCentre(qreal width, qreal pointerX)
{
    // Keeps the pointer's centre at least 10.5 from both ends of the frame.
    const qreal left = 0.5 + 10;
    const qreal right = width - 0.5 - 10;
    return std::max(left, std::min(right, pointerX));
}

bool keepsShowing(const std::optional<QRectF> &ownerRect, const QPointF &pointer, bool buttonHeld)
{
    if (!ownerRect) return false;
    // A held button widens the tolerated margin from 4 to 40 sideways and 30 vertically.
    const QRectF zone = buttonHeld ? ownerRect->adjusted(-40, -30, 40, 30) : ownerRect->adjusted(-4, -4, 4, 4);
    return zone.contains(pointer);
}

} // namespace OverlayTooltipPlacement
