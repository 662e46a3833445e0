/*
 * Picks the offset that reveals a band, then clamps it to the content.
 */
#include "overlay/OverlayScrollReveal.h"

#include <algorithm>

qreal OverlayScrollReveal::contentY(qreal contentY, qreal viewportHeight, qreal contentHeight, qreal top, qreal bottom)
{
    qreal target = contentY;
    if (bottom - top >= viewportHeight || top < contentY)
        target = top;
    else if (bottom > contentY + viewportHeight)
        target = bottom - viewportHeight;
    // The inner max keeps the upper bound at 0 when the content is shorter than the view, since
    // std::clamp needs low <= high.
    return std::clamp<qreal>(target, 0, std::max<qreal>(0, contentHeight - viewportHeight));
}
