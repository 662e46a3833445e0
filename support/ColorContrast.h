#pragma once

#include <QColor>

// Legibility of text colours: the relative-luminance contrast ratio of two opaque colours (1 to 21; body
// text wants at least 4.5), and translucent colours laid over what lies beneath them.
namespace ColorContrast {

double relativeLuminance(const QColor &color);
double ratio(const QColor &foreground, const QColor &background);
// `top` drawn at its own alpha over an opaque `below`, blended per channel as the renderer does.
QColor over(const QColor &top, const QColor &below);

} // namespace ColorContrast
