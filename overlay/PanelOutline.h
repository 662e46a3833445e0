#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A panel's border as a painted item: the rounded outline `inset` inside the item's edge, `lineWidth`
// wide, dashed 5 pixels on and 4 off when `dashed`. The software scene graph repaints a Shape's
// whole area on every frame it draws, whatever changed; this is painted again only when it changes.
class PanelOutline : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal inset READ inset WRITE setInset NOTIFY changed)
    Q_PROPERTY(bool dashed READ dashed WRITE setDashed NOTIFY changed)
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
    bool dashed() const { return m_dashed; }
    void setDashed(bool dashed);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    template <typename T> void assign(T &member, const T &value);

    QColor m_color = Qt::white;
    qreal m_lineWidth = 1;
    qreal m_radius = 0;
    qreal m_inset = 0;
    bool m_dashed = false;
};
