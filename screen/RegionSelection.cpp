/*
 * Turns the two global points of a drag into a rectangle clipped to one screen: classify settles
 * the finished drag, while visiblePart gives each layer its share during the drag, moved into that
 * screen's coordinates.
 */
#include "screen/RegionSelection.h"

#include <algorithm>
#include <cstdlib>

namespace RegionSelection {
namespace {

// The rectangle between two points with its edges kept inside `bounds` (right and bottom exclusive).
QRect clippedSpan(QPoint a, QPoint b, QRect bounds)
{
    // QRect::right() is left + width - 1, so the exclusive edge is written out: on a screen from 0
    // to 1920, a drag from 2000 to 1800 gives 1800 to 1920, width 120.
    const int left = std::clamp(std::min(a.x(), b.x()), bounds.left(), bounds.left() + bounds.width());
    const int right = std::clamp(std::max(a.x(), b.x()), bounds.left(), bounds.left() + bounds.width());
    const int top = std::clamp(std::min(a.y(), b.y()), bounds.top(), bounds.top() + bounds.height());
    const int bottom = std::clamp(std::max(a.y(), b.y()), bounds.top(), bounds.top() + bounds.height());
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

Drag classify(QPoint press, QPoint release, QRect screenGeometry)
{
    const QPoint moved = release - press;
    // A move of (5, 5) is a click; (6, 0) is a region of zero height.
    if (std::abs(moved.x()) < clickLimit && std::abs(moved.y()) < clickLimit)
        return {RegionSelectionResult::Kind::click, QRect()};
    return {RegionSelectionResult::Kind::region, clippedSpan(press, release, screenGeometry)};
}

QRect visiblePart(QPoint press, QPoint current, QRect screenGeometry)
{
    const QRect part = clippedSpan(press, current, screenGeometry);
    // A span off the screen collapses onto its edge; QRect() gives such cases one value, which
    // setSelection recognises as unchanged.
    if (part.width() <= 0 || part.height() <= 0) return QRect();
    return part.translated(-screenGeometry.topLeft());
}

} // namespace RegionSelection
