/*
 * Strokes a rounded rectangle from six properties. Each setter goes through assign(), which
 * announces a real change and schedules a repaint; paint() then rebuilds the path and the pen from
 * the current values, keeping nothing between calls.
 */
#include "overlay/PanelOutline.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

PanelOutline::PanelOutline(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// Setting an equal value does nothing, so a binding that evaluates to the same result costs no
// repaint.
template <typename T> void PanelOutline::assign(T &member, const T &value)
{
    if (member == value) return;
    member = value;
    emit changed();
    update();
}

void PanelOutline::setColor(const QColor &color)
{
    assign(m_color, color);
}

void PanelOutline::setLineWidth(qreal width)
{
    assign(m_lineWidth, width);
}

void PanelOutline::setRadius(qreal radius)
{
    assign(m_radius, radius);
}

void PanelOutline::setInset(qreal inset)
{
    assign(m_inset, inset);
}

void PanelOutline::setDashPattern(const QList<qreal> &pattern)
{
    assign(m_dashPattern, pattern);
}

void PanelOutline::setCapStyle(Qt::PenCapStyle style)
{
    assign(m_capStyle, style);
}

void PanelOutline::paint(QPainter *painter)
{
    // Also keeps the dash division below from dividing by zero.
    if (m_lineWidth <= 0) return;
    // The radius belongs to the item's edge, so the inset line needs a smaller one to stay
    // concentric: radius 12 with inset 2 gives 10, while radius 4 with inset 6 stops at 0.
    const qreal corner = std::max<qreal>(0, m_radius - m_inset);
    const qreal left = m_inset;
    const qreal top = m_inset;
    const qreal right = width() - m_inset;
    const qreal bottom = height() - m_inset;
    const qreal diameter = 2 * corner;
    // Clockwise from the top edge's start, so the dashes start where the Shape's do.
    QPainterPath path({left + corner, top});
    path.lineTo(right - corner, top);
    // Qt measures angles counter-clockwise from three o'clock, so a sweep of -90 turns clockwise:
    // from 90 (top) to 0 (right) at this corner. Each arc ends where the next line starts.
    path.arcTo(QRectF(right - diameter, top, diameter, diameter), 90, -90);
    path.lineTo(right, bottom - corner);
    path.arcTo(QRectF(right - diameter, bottom - diameter, diameter, diameter), 0, -90);
    path.lineTo(left + corner, bottom);
    path.arcTo(QRectF(left, bottom - diameter, diameter, diameter), 270, -90);
    path.lineTo(left, top + corner);
    path.arcTo(QRectF(left, top, diameter, diameter), 180, -90);

    QPen pen(m_color, m_lineWidth, Qt::SolidLine, m_capStyle, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (!m_dashPattern.isEmpty()) {
        // The pen counts its pattern in line widths.
        QList<qreal> pattern;
        // With a line width of 2, a pattern of 6 and 4 pixels becomes 3 and 2.
        for (const qreal length : m_dashPattern)
            pattern << length / m_lineWidth;
        pen.setDashPattern(pattern);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}
