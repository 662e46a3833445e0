#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A rounded outline as a painted item (a panel's border, a picture's selection box): `inset` inside the
// item's edge, `lineWidth` wide, dashed by `dashPattern` (pixels drawn, then skipped; none: solid) with
// `capStyle` ends. The software scene graph repaints a Shape's whole area on every frame it draws,
// whatever changed, and draws one scrolled wholly out of its clip over what lies there; this is painted
// again only when it changes, and clipped like any item.
class PanelOutline : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal inset READ inset WRITE setInset NOTIFY changed)
    Q_PROPERTY(QList<qreal> dashPattern READ dashPattern WRITE setDashPattern NOTIFY changed)
    Q_PROPERTY(Qt::PenCapStyle capStyle READ capStyle WRITE setCapStyle NOTIFY changed)
public:
    explicit PanelOutline(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal inset() const { return m_inset; }
    void setInset(qreal inset);
    QList<qreal> dashPattern() const { return m_dashPattern; }
    void setDashPattern(const QList<qreal> &pattern);
    Qt::PenCapStyle capStyle() const { return m_capStyle; }
    void setCapStyle(Qt::PenCapStyle style);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    template <typename T> void assign(T &member, const T &value);

    QColor m_color = Qt::white;
    qreal m_lineWidth = 1;
    qreal m_radius = 0;
    qreal m_inset = 0;
    QList<qreal> m_dashPattern;
    Qt::PenCapStyle m_capStyle = Qt::RoundCap;
};
