/*
 * Static entry points that let QML ask for the button look, the corner radius and the interface
 * font. Button arguments are packed into a ButtonState and handed to QuilletButtonStyle, which
 * picks the values.
 */
#include "overlay/QuilletDesign.h"

#include "overlay/OverlayTheme.h"

#include <QGuiApplication>
#include <QScreen>

QuilletButtonStyle::ButtonLook QuilletDesign::buttonLook(Kind kind, bool destructive, bool pressed, bool hovering,
                                                         bool enabled, bool focused, ControlSize size,
                                                         bool increasedContrast)
{
    // Both enums are converted by number, so their enumerators must stay in the same order as
    // those in QuilletButtonStyle. Hover is filtered here because look() does not check it against
    // enabled.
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

QFont QuilletDesign::font(qreal size, int weight)
{
    // Sizes are logical pixels; a point size is what carries a fraction, at the screen's logical density.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96;
    QFont font = QGuiApplication::font();
    // A point is 1/72 inch: size 13 at 96 dots per inch becomes 9.75 points. Without a screen, 96
    // is assumed.
    font.setPointSizeF(size * 72 / dpi);
    font.setWeight(QFont::Weight(weight));
    return font;
}
