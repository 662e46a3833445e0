#include "overlay/QuilletDesign.h"

#include "overlay/OverlayTheme.h"

QuilletButtonStyle::ButtonLook QuilletDesign::buttonLook(Kind kind, bool destructive, bool pressed, bool hovering,
                                                         bool enabled, bool focused, ControlSize size,
                                                         bool increasedContrast)
{
    return QuilletButtonStyle::look({.kind = QuilletButtonStyle::Kind(int(kind)),
                                     .destructive = destructive,
                                     .pressed = pressed,
                                     .hovering = QuilletButtonStyle::hoveringAfterPointerMove(hovering, enabled),
                                     .enabled = enabled,
                                     .focused = focused,
                                     .size = QuilletButtonStyle::ControlSize(int(size)),
                                     .increasedContrast = increasedContrast});
}

qreal QuilletDesign::buttonRadius(bool small)
{
    return OverlayTheme::buttonRadius(small);
}
