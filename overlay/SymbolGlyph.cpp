/*
 * Paints a named symbol, tinted and square, straight from its SVG data. A changed name or colour
 * schedules a repaint.
 */
#include "overlay/SymbolGlyph.h"

#include "overlay/SymbolIcons.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

SymbolGlyph::SymbolGlyph(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SymbolGlyph::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol) return;
    m_symbol = symbol;
    emit symbolChanged();
    update();
}

void SymbolGlyph::setColor(const QColor &color)
{
    if (color == m_color) return;
    m_color = color;
    emit colorChanged();
    update();
}

void SymbolGlyph::paint(QPainter *painter)
{
    QSvgRenderer renderer(SymbolIcons::tintedSvg(m_symbol, m_color));
    // Artwork that could not be read arrives as empty data, and nothing is drawn.
    if (!renderer.isValid()) return;
    // Kept square and centred, as the artwork is drawn.
    const qreal side = std::min(width(), height());
    // An item of 24 by 16 gets a 16 by 16 square at x 4, y 0.
    renderer.render(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}
