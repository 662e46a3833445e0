/*
 * Turns the window-opacity setting into a panel's fill: the setting is clamped, stretched onto the
 * darker unblurred range and used as the fill's alpha, unless a solid fill is called for.
 */
#include "overlay/OverlayPanelSurface.h"

#include "overlay/OverlayTheme.h"
#include "support/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace OverlayPanelSurface {

qreal tintOpacity(double windowOpacitySetting)
{
    // Clamping would let NaN through, because every comparison with it is false. Infinities, even
    // the negative one, also end at the maximum tint.
    if (!std::isfinite(windowOpacitySetting)) return maximumTint;
    return std::clamp<qreal>(windowOpacitySetting, minimumTint, maximumTint);
}

qreal unblurredTintOpacity(double windowOpacitySetting)
{
    // A setting of 0.45 lies halfway between 0.25 and 0.65, so the result is 0.85 + 0.5 * 0.10 =
    // 0.90.
    const qreal fraction = (tintOpacity(windowOpacitySetting) - minimumTint) / (maximumTint - minimumTint);
    return unblurredMinimumTint + fraction * (unblurredMaximumTint - unblurredMinimumTint);
}

Background background(double windowOpacitySetting, bool reduceTransparency, bool compositorActive)
{
    Background result;
    if (reduceTransparency || !compositorActive) {
        result.solid = true;
        result.tintOpacity = 1;
        result.color = OverlayTheme::brandOnyxDark();
        return result;
    }
    result.tintOpacity = unblurredTintOpacity(windowOpacitySetting);
    result.color = OverlayTheme::brandOnyxDark();
    result.color.setAlphaF(float(result.tintOpacity));
    return result;
}

QColor lightestBackdrop(const Background &background)
{
    return ColorContrast::over(background.color, Qt::white);
}

qreal borderInset(qreal borderWidth, bool dashed)
{
    return borderWidth / 2 + (dashed ? 2 : 0);
}

} // namespace OverlayPanelSurface
