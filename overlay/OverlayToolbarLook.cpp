/*
 * Derives a toolbar button's look, caption and tooltip from plain state flags, keeping nothing
 * between calls.
 */
#include "overlay/OverlayToolbarLook.h"

#include "overlay/OverlayTheme.h"

namespace OverlayToolbarLook {

SurfaceLook surface(const SurfaceState &state)
{
    SurfaceLook look;
    // An open menu silences hover only; pressed and open buttons still highlight.
    const bool hoverCounts = state.hovering && !state.menuOpen;
    look.highlighted = state.enabled && (state.pressed || state.isOpen || hoverCounts);
    // The order sets the priority: a button that is both open and pressed gets 0.12, not 0.10.
    if (!state.enabled)
        look.fillOpacity = 0;
    else if (state.isOpen)
        look.fillOpacity = 0.12;
    else if (state.pressed)
        look.fillOpacity = 0.10;
    else if (hoverCounts)
        look.fillOpacity = 0.06;
    look.label = look.highlighted ? OverlayTheme::textPrimary() : OverlayTheme::textSecondary();
    look.focusRing = state.focused && state.enabled ? OverlayTheme::brandMist() : QColor(Qt::transparent);
    look.focusRingWidth = state.increasedContrast ? 2 : 1;
    look.opacity = state.enabled ? 1 : 0.4;
    return look;
}

bool showsCaption(const ButtonState &state)
{
    // iconOnly beats alwaysShowsCaption, which only overrides the compact form.
    return !state.iconOnly && (!state.compact || state.alwaysShowsCaption);
}

QString tooltip(const QString &title, const ButtonState &state)
{
    // Compact and icon-only buttons carry a tooltip even without showsTooltip. An open button
    // never does.
    const bool wanted = state.showsTooltip || state.compact || state.iconOnly;
    return !state.isOpen && wanted ? title : QString();
}

bool usesCompactForm(qreal fullWidth, qreal availableWidth)
{
    return fullWidth > availableWidth;
}

} // namespace OverlayToolbarLook
