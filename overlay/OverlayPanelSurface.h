#pragma once

#include <QColor>

// How a glass panel's background is drawn: a translucent dark tint over the desktop, or a solid fill
// where translucency is unwanted (reduce transparency) or impossible (no compositor on X11).
namespace OverlayPanelSurface {

constexpr qreal minimumTint = 0.25;
constexpr qreal maximumTint = 0.65;

struct Background {
    bool solid = false;    // solid: brandOnyxDark at full opacity, the tint is not used
    qreal tintOpacity = 0; // opacity of brandOnyxDark over the glass
    QColor color;          // the colour to fill the panel shape with
};

// No desktop here blurs what lies under a translucent window: the tint alone must keep text legible over a
// white window beneath, so the setting's range is drawn within this darker one.
constexpr qreal unblurredMinimumTint = 0.85;
constexpr qreal unblurredMaximumTint = 0.95;

// The tint drawn for the user's window-opacity setting.
qreal tintOpacity(double windowOpacitySetting);
// The same setting on an unblurred surface.
qreal unblurredTintOpacity(double windowOpacitySetting);
Background background(double windowOpacitySetting, bool reduceTransparency, bool compositorActive);
// The lightest the panel can look: its fill over a white window beneath.
QColor lightestBackdrop(const Background &background);
// How far a viewport border is drawn inside the panel edge.
qreal borderInset(qreal borderWidth, bool dashed);

} // namespace OverlayPanelSurface
