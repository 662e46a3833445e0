/*
 * Turns a button's state into the colours and metrics a view draws, with no state kept between
 * calls. look() takes the fill from the kind and the pointer state, then the label, border, focus
 * ring and sizes. The destructive flag overrides the kind for fill, label and border.
 */
#include "overlay/QuilletButtonStyle.h"

#include "overlay/OverlayTheme.h"

namespace QuilletButtonStyle {

namespace {

// Scales the alpha the colour already has instead of replacing it: an alpha of 0.5 with opacity
// 0.9 gives 0.45.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// The desktop's red, as the destructive role's base colour.
QColor destructiveRed()
{
    return QColor(255, 69, 58);
}

// Large and extra large share one height; regular leaves the switch for the 32 at the end.
qreal minimumHeight(ControlSize size)
{
    switch (size) {
    case ControlSize::mini:
        return 22;
    case ControlSize::small:
        return 24;
    case ControlSize::large:
    case ControlSize::extraLarge:
        return 36;
    case ControlSize::regular:
        break;
    }
    return 32;
}

QColor fill(const ButtonState &state)
{
    // Indexes the three-value tables below as rest, hover, pressed. Pressed wins when both flags
    // are set, so a pressed destructive button gets 0.30 even under the pointer.
    const int step = state.pressed ? 2 : state.hovering ? 1 : 0;
    if (state.destructive) return withOpacity(destructiveRed(), std::array{0.18, 0.24, 0.30}[step]);
    switch (state.kind) {
    case Kind::primary:
        return withOpacity(OverlayTheme::brandMist(), std::array{1.0, 0.90, 0.78}[step]);
    case Kind::accent:
        return withOpacity(OverlayTheme::brandCoral(), std::array{1.0, 0.90, 0.78}[step]);
    case Kind::secondary:
        break;
    }
    return OverlayTheme::white(std::array{0.07, 0.11, 0.14}[step]);
}

} // namespace

QColor destructiveLabel()
{
    return QColor::fromRgbF(1.0f, 0.48f, 0.48f);
}

bool isSmall(ControlSize size)
{
    return size == ControlSize::small || size == ControlSize::mini;
}

ButtonLook look(const ButtonState &state)
{
    const bool small = isSmall(state.size);
    ButtonLook result;
    result.fill = fill(state);
    if (state.destructive)
        result.label = destructiveLabel();
    else
        result.label = state.kind == Kind::secondary ? OverlayTheme::textPrimary() : OverlayTheme::brandOnyxDark();
    // A button without a border gets a transparent colour, while borderWidth keeps its default of
    // 1, so the metrics do not vary with the kind.
    result.border =
        state.kind == Kind::secondary && !state.destructive ? OverlayTheme::white(0.10) : QColor(Qt::transparent);
    // A disabled button shows no ring even while it holds the focus. The width is set either way,
    // since the transparent colour is what hides the ring.
    result.focusRing = state.focused && state.enabled ? OverlayTheme::brandMist() : QColor(Qt::transparent);
    result.focusRingWidth = state.increasedContrast ? 2 : 1;
    result.radius = OverlayTheme::buttonRadius(small);
    result.fontSize = small ? 12 : 13;
    result.horizontalPadding = small ? 10 : 14;
    result.minimumHeight = minimumHeight(state.size);
    result.opacity = state.enabled ? 1 : 0.45;
    return result;
}

bool hoveringAfterPointerMove(bool pointerInside, bool enabled)
{
    return pointerInside && enabled;
}

} // namespace QuilletButtonStyle
