/*
 * Supplies the overlay's colours as fixed values and computes the contrast between two colours.
 * Some roles call another colour and follow its changes, while others repeat the same numbers and
 * have to be edited on their own. The plain translucent whites go through white(), which varies
 * only the alpha. No state is kept, so calls may come in any order.
 */
#include "overlay/OverlayTheme.h"

#include <algorithm>
#include <cmath>

QColor OverlayTheme::synKeyword()
{
    return QColor(86, 156, 214);
}

QColor OverlayTheme::synControl()
{
    return QColor(197, 134, 192);
}

QColor OverlayTheme::synString()
{
    return QColor(206, 145, 120);
}

QColor OverlayTheme::synComment()
{
    return QColor(106, 153, 85);
}

QColor OverlayTheme::synMethod()
{
    return QColor(220, 220, 170);
}

QColor OverlayTheme::synNumber()
{
    return QColor(181, 206, 168);
}

QColor OverlayTheme::synVariable()
{
    return QColor(156, 220, 254);
}

QColor OverlayTheme::synDefault()
{
    return QColor(212, 212, 212);
}

QColor OverlayTheme::synType()
{
    return QColor(78, 201, 176);
}

QColor OverlayTheme::textPrimary()
{
    return QColor(253, 253, 254);
}

QColor OverlayTheme::textSecondary()
{
    return QColor(184, 190, 198);
}

QColor OverlayTheme::textMuted()
{
    return QColor(152, 159, 169);
}

QColor OverlayTheme::controlOutline()
{
    // About 3.8:1 against field(), so darkening this colour or lightening that one eats into the
    // margin above 3:1.
    return QColor(118, 126, 136);
}

qreal OverlayTheme::contrastRatio(const QColor &a, const QColor &b)
{
    // Alpha is ignored here, so a translucent colour such as border() has to be blended over its
    // backdrop before it is measured.
    const auto luminance = [](const QColor &c) {
        // Undoes the sRGB encoding, linear near black and a power curve above, because the
        // luminance weights apply to linear light.
        const auto linear = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    // Dividing the lighter by the darker makes the argument order irrelevant. White and black give
    // 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor OverlayTheme::brandOnyxDark()
{
    return QColor(16, 18, 21);
}

QColor OverlayTheme::codingPanelBackground()
{
    return brandOnyxDark();
}

QColor OverlayTheme::codeBlockBackground()
{
    // The same numbers as brandOnyxDark, but written out: a change there reaches
    // codingPanelBackground and not this.
    return QColor(16, 18, 21);
}

QColor OverlayTheme::inlineCodeBackground()
{
    return QColor(28, 30, 34);
}

QColor OverlayTheme::chatBody()
{
    return white(0.92);
}

QColor OverlayTheme::chatLineNumber()
{
    return white(0.30);
}

QColor OverlayTheme::success()
{
    return QColor::fromRgbF(48 / 255.0f, 209 / 255.0f, 88 / 255.0f, 0.9f);
}

QColor OverlayTheme::white(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

QColor OverlayTheme::brandOnyx()
{
    return QColor(23, 25, 28);
}

QColor OverlayTheme::brandOnyxLight()
{
    return QColor(34, 37, 38);
}

QColor OverlayTheme::brandOnyxMuted()
{
    return QColor(42, 46, 51);
}

QColor OverlayTheme::brandMist()
{
    return QColor(204, 220, 239);
}

QColor OverlayTheme::brandCoral()
{
    return QColor(255, 101, 116);
}

QColor OverlayTheme::brandChalk()
{
    return QColor(242, 241, 238);
}

QColor OverlayTheme::brandBorder()
{
    return QColor(65, 71, 77);
}

QColor OverlayTheme::field()
{
    return brandOnyxLight();
}

QColor OverlayTheme::accentBlue()
{
    // toolbar focus rings use brandMist directly, so changing only this alias leaves them as they
    // are.
    return brandMist();
}

QColor OverlayTheme::chipPrimaryLabel()
{
    return brandOnyxDark();
}

QColor OverlayTheme::textBody()
{
    // Equal to brandChalk but not linked to it.
    return QColor(242, 241, 238);
}

QColor OverlayTheme::border()
{
    return white(0.10);
}

QColor OverlayTheme::pillUser()
{
    return white(0.18);
}

QColor OverlayTheme::glassSurfaceStrong()
{
    return white(0.12);
}

QColor OverlayTheme::glassSurfaceBorder()
{
    return white(0.08);
}
