/*
 * Fits the menu's size to the host before placing it, because the choice of side and the final
 * clamping both need the reduced height.
 */
#include "overlay/OverlayDropdownLayout.h"

#include <algorithm>

namespace OverlayDropdownLayout {

QRectF frame(const QRectF &anchor, const QSizeF &menuSize, const QSizeF &bounds)
{
    constexpr qreal gap = 8;
    const qreal width = bounds.width();
    const qreal height = bounds.height();
    const qreal margin = std::min(std::max(std::min(width, height) / 2, 0.0), 8.0);
    const qreal h = std::min(std::max(height - 2 * margin, 0.0), menuSize.height());
    // In a host 300 high, a 100 high menu under an anchor ending at 250 would reach 358, past 292,
    // so it goes above.
    qreal y = anchor.bottom() + gap + h <= height - margin ? anchor.bottom() + gap : anchor.top() - h - gap;
    const qreal w = std::min(std::max(width - 2 * margin, 0.0), menuSize.width());
    const qreal x = std::min(std::max(margin, width - w - margin), std::max(margin, anchor.right() - w));
    y = std::min(std::max(margin, height - h - margin), std::max(margin, y));
    return QRectF(x, y, w, h);
}

} // namespace OverlayDropdownLayout
