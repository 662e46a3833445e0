/*
 * Computes contrast from linear light: channels are linearised, weighted into a luminance, then
 * compared as a ratio.
 */
#include "support/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace ColorContrast {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor &color)
{
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double ratio(const QColor &foreground, const QColor &background)
{
    // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21, in either
    // order.
    const double a = relativeLuminance(foreground) + 0.05;
    const double b = relativeLuminance(background) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

QColor over(const QColor &top, const QColor &below)
{
    const double alpha = top.alphaF();
    // Half-transparent white over black gives about 0.5 per channel, and the result is opaque.
    const auto mix = [alpha](double up, double down) { return up * alpha + down * (1 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), below.redF())), float(mix(top.greenF(), below.greenF())),
                            float(mix(top.blueF(), below.blueF())));
}

} // namespace ColorContrast
